#pragma once
// Developer commands under short labels ("Reset", "ShowWin", ...), offered as buttons in the
// developer panel and runnable from tests.
#include <functional>
#include <string>
#include <vector>

namespace eng {

class Component;

class DevCommands {
public:
    // A command of a component: it disappears when the component dies.
    static void add(const std::string& label, Component* owner, std::function<void()> fn);
    static bool run(const std::string& label);
    static std::vector<std::string> labels();
    static void clear();
};

} // namespace eng
