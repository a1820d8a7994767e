/*
 * Runs a list of actions in order, each a callable added in code or a call described in JSON.
 * Decoding reads the name and argument at once, but leaves finding the object, component and
 * method to a deferred step that fills in the same entry. Invoking uses what that step stored and
 * skips entries whose target is gone.
 */
#include "eng/core/ActionList.h"

#include "eng/core/GameObject.h"

namespace eng {

void ActionList::add(std::function<void()> fn) {
    Action a;
    a.fn = std::move(fn);
    actions_.push_back(std::move(a));
}

void ActionList::invoke() const {
    // Walk by index: an action may add more (they run too) but never invalidates the walk.
    for (size_t i = 0; i < actions_.size(); ++i) {
        const Action& a = actions_[i];
        if (a.fn) {
            // Runs a copy, because the callable may add actions, and a growing vector would move
            // or destroy the original while it runs.
            auto fn = a.fn;
            fn();
            continue;
        }
        GameObject* t = a.target.get();
        if (!t) continue;
        if (a.call == "GameObject.SetActive") {
            const bool* b = std::get_if<bool>(&a.arg);
            // A missing or non-boolean argument deactivates the object.
            t->setActive(b ? *b : false);
            continue;
        }
        Component* c = a.component.get();
        if (!c || !a.method) continue;
        a.method->call(*c, a.arg);
    }
}

void FieldCodec<ActionList>::decode(ActionList& v, const JsonView& j, LoadContext& ctx) {
    v.clear();
    if (j.isNull()) return;
    if (!j.isArray()) j.fail("an array of actions");
    // Sized once before the loop: the deferred steps keep pointers to these entries, which growing
    // the vector would leave dangling.
    v.actions().resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        JsonView a = j[i];
        if (!a.isObject()) a.fail("an action {\"target\": \"@id\", \"call\": \"Type.Method\", \"arg\": ...}");
        ActionList::Action& act = v.actions()[i];
        act.call = a.get("call").asString();
        auto dot = act.call.find('.');
        if (dot == std::string::npos) a.get("call").fail("\"Type.Method\"");
        JsonView arg = a.get("arg");
        // Integers are tested before numbers, so 3 stays an integer while 3.5 becomes a float. A
        // missing or null argument leaves the default.
        if (arg.isBool()) act.arg = arg.asBool();
        else if (arg.isInteger()) act.arg = arg.asInt();
        else if (arg.isNumber()) act.arg = arg.asFloat();
        else if (arg.isString()) act.arg = arg.asString();
        else if (arg.valid() && !arg.isNull()) arg.fail("a number, boolean or string argument");
        RefText target = parseRefText(a.get("target"));
        ActionList::Action* slot = &act;
        // Splits at the first dot: "Door.Open" gives "Door" and "Open".
        std::string typeName = act.call.substr(0, dot), methodName = act.call.substr(dot + 1);
        JsonView where = a;
        // Holds the context by reference and the entry by pointer, so both must still be in place
        // when this runs.
        ctx.defer([slot, target, typeName, methodName, where, &ctx] {
            GameObject* o = ctx.resolveObject(target.id);
            if (!o) failRef(where.get("target"), "no object with id \"" + target.id + "\" in this file");
            slot->target = Ref<GameObject>(o);
            if (typeName == "GameObject") {
                if (methodName != "SetActive") where.get("call").fail("GameObject.SetActive");
                // No component or method is stored for this call, since invoke recognises it by
                // its text.
                return;
            }
            const ComponentType* type = ComponentRegistry::find(typeName);
            if (!type) where.get("call").fail("a registered component type (\"" + typeName + "\" is unknown)");
            const ComponentType::Method* m = nullptr;
            // Climbs from the named type through its bases, so inherited methods are found and the
            // nearest one wins.
            for (const ComponentType* t = type; t && !m; t = t->base) m = t->findMethod(methodName);
            if (!m) where.get("call").fail("a callable method of " + typeName + " (\"" + methodName + "\" is not one)");
            Component* comp = nullptr;
            // The first match in component order is taken, either of the named type or of one
            // directly derived from it.
            for (auto& c : o->components())
                if (c->typeName() == typeName ||
                    (ComponentRegistry::typeOf(*c) && ComponentRegistry::typeOf(*c)->base == type)) {
                    comp = c.get();
                    break;
                }
            if (!comp) failRef(where.get("target"), "object \"" + target.id + "\" has no " + typeName);
            slot->component = Ref<Component>(comp);
            slot->method = m;
        });
    }
}

} // namespace eng
