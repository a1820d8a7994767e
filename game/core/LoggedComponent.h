/*
 * PrintLog, ShowLog and ShowColorLog return before any text is built when debugger is off;
 * otherwise toText turns their arguments into strings. The finished text goes to one of two
 * private, non-template writers, so the output code stays out of this header.
 */
#pragma once
// The game's base component: a per-object debug switch and logging that writes only while it is on.
#include "game/core/EngineTypes.h"

#include <sstream>
#include <string>

namespace game {

class LoggedComponent : public eng::Component {
public:
    enum class LogType { Info = 0, Warning = 1, Exception = 2 };

    bool debugger = false;

protected:
    template <class M>
    void PrintLog(const M& message, LogType type) {
        if (!debugger) return;
        printLogText(toText(message), type);
    }
    template <class I, class O>
    void ShowLog(const I& identifier, const O& obj) {
        if (!debugger) return;
        printInfo(toText(identifier) + " : " + toText(obj));
    }
    template <class I, class O>
    void ShowColorLog(const I& identifier, const O& obj, const std::string& color) {
        if (!debugger) return;
        printInfo("<color=" + color + ">" + toText(identifier) + " : </color> " + toText(obj));
    }

    template <class T>
    static std::string toText(const T& v) {
        // Strings and literals take this branch, so a char pointer passed here must not be null.
        if constexpr (std::is_convertible_v<T, std::string>) {
            return std::string(v);
        } else if constexpr (std::is_same_v<T, bool>) {
            // Tested before the stream branch, which would print a bool as 1 or 0.
            return v ? "True" : "False";
        } else {
            std::ostringstream os;
            os << v;
            return os.str();
        }
    }

private:
    void printLogText(const std::string& text, LogType type);
    void printInfo(const std::string& text);
};

} // namespace game
