/*
 * Picks the named state an animated object shows: of the parameters now true the one of highest
 * rank wins, and with none true the default state does. Setting a bool by name finds its index in
 * a table built on first use, stores the value and runs the choice again. A change of winner
 * restarts the clock that stateTime() measures from.
 */
#include "eng/anim/Animator.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"

#include <algorithm>

namespace eng {

RS_RECORD(AnimatorParameter) {
    r.field("name", &AnimatorParameter::name);
    r.field("rank", &AnimatorParameter::rank);
}

RS_COMPONENT(Animator) {
    t.field("parameters", &Animator::parameters);
    t.field("useDefaultParameters", &Animator::useDefaultParameters);
    t.field("defaultState", &Animator::defaultState);
    t.method("setTrue", &Animator::setTrue);
    t.method("setFalse", &Animator::setFalse);
    t.method("reset", &Animator::reset);
}

static double nowSeconds() {
    Engine* e = Engine::tryGet();
    return e ? e->time() : 0.0;
}

const std::vector<AnimatorParameter>& Animator::defaultParameters() {
    static const std::vector<AnimatorParameter> list = [] {
        std::vector<AnimatorParameter> v;
        for (auto [name, rank] : {std::pair{"Dance", 100},
                                  {"Dive", 90},
                                  {"PanicRun", 80},
                                  {"Pain", 70},
                                  {"Fall", 60},
                                  {"Jump", 50},
                                  {"Run", 40}}) {
            AnimatorParameter p;
            p.name = name;
            p.rank = rank;
            v.push_back(p);
        }
        return v;
    }();
    return list;
}

// Building the table here reports nameless parameters at creation, not at the first lookup.
void Animator::onCreate() {
    table();
    stateStart_ = nowSeconds();
}

// Built once, so later edits to parameters or useDefaultParameters change nothing. Defaults go in
// first and the object's own entries after them: an own "Run" of rank 95 replaces the default 40
// in place and then beats "Dive" at 90.
std::vector<Animator::Param>& Animator::table() const {
    if (built_) return params_;
    built_ = true;
    auto add = [this](const AnimatorParameter& p) {
        if (p.name.empty()) {
            Log::error("Animator on \"" + gameObject().path() + "\": a parameter has no name");
            return;
        }
        for (Param& q : params_)
            if (q.name == p.name) {
                q.rank = p.rank;
                return;
            }
        params_.push_back({p.name, p.rank});
    };
    if (useDefaultParameters)
        for (const AnimatorParameter& p : defaultParameters()) add(p);
    for (const AnimatorParameter& p : parameters) add(p);
    return params_;
}

int Animator::parameterIndex(std::string_view name) const {
    auto& t = table();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].name == name) return static_cast<int>(i);
    return -1;
}

void Animator::warnUnknown(std::string_view name) const {
    // Each unknown name is logged once per animator; repeats end here.
    if (std::find(warned_.begin(), warned_.end(), name) != warned_.end()) return;
    warned_.emplace_back(name);
    Log::warning("Animator on \"" + gameObject().path() + "\" has no parameter \"" + std::string(name) +
                 "\"; it is ignored");
}

void Animator::setBool(std::string_view name, bool value) {
    int i = parameterIndex(name);
    if (i < 0) {
        warnUnknown(name);
        return;
    }
    setBool(i, value);
}

bool Animator::getBool(std::string_view name) const {
    int i = parameterIndex(name);
    if (i < 0) {
        warnUnknown(name);
        return false;
    }
    return getBool(i);
}

void Animator::setBool(int index, bool value) {
    auto& t = table();
    if (index < 0 || index >= static_cast<int>(t.size())) return;
    Param& p = t[static_cast<size_t>(index)];
    // Setting true what is already true ends here and does not renew setOrder, so among equal
    // ranks the parameter that turned true last wins.
    if (p.value == value) return;
    p.value = value;
    if (value) p.setOrder = ++setCounter_;
    choose();
}

bool Animator::getBool(int index) const {
    auto& t = table();
    return index >= 0 && index < static_cast<int>(t.size()) && t[static_cast<size_t>(index)].value;
}

// Reads params_ directly, so the table must exist by now; setBool sees to that. With Run (40) and
// Jump (50) both true Jump wins; once Jump turns false, Run comes back with its clock at zero.
void Animator::choose() {
    int best = -1;
    for (size_t i = 0; i < params_.size(); ++i) {
        const Param& p = params_[i];
        if (!p.value) continue;
        if (best < 0) {
            best = static_cast<int>(i);
            continue;
        }
        const Param& b = params_[static_cast<size_t>(best)];
        if (p.rank > b.rank || (p.rank == b.rank && p.setOrder > b.setOrder)) best = static_cast<int>(i);
    }
    if (best != current_) {
        current_ = best;
        stateStart_ = nowSeconds();
    }
}

// Restarts the clock even if the default state was already showing, whereas choose() leaves it
// alone when the winner stays the same.
void Animator::reset() {
    for (Param& p : table()) p.value = false;
    current_ = -1;
    stateStart_ = nowSeconds();
    ++resets_;
}

const std::string& Animator::state() const {
    return current_ < 0 ? defaultState : params_[static_cast<size_t>(current_)].name;
}

// INT32_MIN ensures that no parameter's rank is below the default state's.
int32_t Animator::stateRank() const { return current_ < 0 ? INT32_MIN : params_[static_cast<size_t>(current_)].rank; }

float Animator::stateTime() const { return static_cast<float>(nowSeconds() - stateStart_); }

} // namespace eng
