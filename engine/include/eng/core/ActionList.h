#pragma once
#include "eng/core/Reflection.h"

#include <functional>
#include <string>
#include <vector>

namespace eng {

// An ordered list of bound calls, set in a scene file or added from code.
//   JSON: [{"target": "@levelManager", "call": "LevelManager.ChooseLevel", "arg": 2},
//          {"target": "@panel", "call": "GameObject.SetActive", "arg": false}]
class ActionList {
public:
    struct Action {
        Ref<GameObject> target;
        Ref<Component> component;
        const ComponentType::Method* method = nullptr;
        std::string call; // "Type.Method", for messages
        ActionArg arg;
        std::function<void()> fn; // actions added from code
    };
    void add(std::function<void()> fn);
    void clear() { actions_.clear(); }
    size_t size() const { return actions_.size(); }
    bool empty() const { return actions_.empty(); }
    // Calls every action in order; actions whose target died are skipped.
    void invoke() const;
    std::vector<Action>& actions() { return actions_; }
    const std::vector<Action>& actions() const { return actions_; }

private:
    std::vector<Action> actions_;
};

template <>
struct FieldCodec<ActionList> {
    static void decode(ActionList& v, const JsonView& j, LoadContext& ctx);
};

} // namespace eng
