#pragma once
// A figure's pose controller: boolean parameters by name, ranked. The pose shown is the name of
// the highest-ranked parameter that is true (a tie goes to the one set last), or defaultState
// when none is. Game code sets parameters without clearing the previous ones, so the ranks are
// what make a dance win over the jump that is still set. No root motion: figures are moved by
// whoever moves them; the renderer reads state() and stateTime() for the pose and its phase.
//
// Built-in ranks (useDefaultParameters): Dance 100, Dive 90, PanicRun 80, Pain 70, Fall 60,
// Jump 50, Run 40. Free-form idle poses ("Idle1", "Sit", "Wave") are listed in `parameters`
// and rank 0 unless given a rank; a listed built-in name takes the listed rank.
#include "eng/core/Component.h"
#include "eng/core/Reflection.h"

#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct AnimatorParameter : Record {
    std::string name;
    int32_t rank = 0;
};

class Animator : public Component {
public:
    std::vector<AnimatorParameter> parameters;
    bool useDefaultParameters = true;
    std::string defaultState = "Idle";

    // An unknown name is ignored and logged once per animator.
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    // Index of a parameter for repeated use, -1 when unknown (not logged).
    int parameterIndex(std::string_view name) const;
    void setBool(int index, bool value);
    bool getBool(int index) const;

    // Clears every parameter and starts over in the default state (after a new model is attached);
    // resetCount() tells a renderer to bind the model again.
    void reset();
    uint32_t resetCount() const { return resets_; }

    // The pose shown now and the scaled seconds since it began.
    const std::string& state() const;
    int32_t stateRank() const;
    float stateTime() const;

    static const std::vector<AnimatorParameter>& defaultParameters();

    void onCreate() override;

    void setTrue(const std::string& name) { setBool(name, true); }
    void setFalse(const std::string& name) { setBool(name, false); }

private:
    struct Param {
        std::string name;
        int32_t rank;
        bool value = false;
        uint64_t setOrder = 0;
    };
    std::vector<Param>& table() const;
    void warnUnknown(std::string_view name) const;
    void choose();

    mutable std::vector<Param> params_;
    mutable bool built_ = false;
    mutable std::vector<std::string> warned_;
    int current_ = -1; // index into params_, -1 for the default state
    double stateStart_ = 0;
    uint64_t setCounter_ = 0;
    uint32_t resets_ = 0;
};

} // namespace eng
