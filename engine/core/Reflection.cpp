/*
 * Holds the process-wide table of component types, which the scene loader searches by name and
 * which also answers by C++ type. The name map owns each entry and the type map only points at it,
 * so a pointer handed out lasts as long as its entry stays registered.
 */
#include "eng/core/Reflection.h"

#include <map>
#include <unordered_map>

namespace eng {

namespace {
struct Registry {
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName;
    std::unordered_map<std::type_index, const ComponentType*> byType;
};
Registry& registry() {
    static Registry r;
    return r;
}
} // namespace

// Looks at this type's own fields only; applyComponentFields climbs base itself, whereas
// findMethod does the climbing here.
const ComponentType::Field* ComponentType::findField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const ComponentType::Method* ComponentType::findMethod(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return base ? base->findMethod(n) : nullptr;
}

void ComponentRegistry::add(std::unique_ptr<ComponentType> type) {
    auto& r = registry();
    // Must come before the move below, which leaves type null.
    r.byType[type->type] = type.get();
    r.byName[type->name] = std::move(type);
}

const ComponentType* ComponentRegistry::find(std::string_view name) {
    auto& r = registry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::typeOf(const Component& c) {
    auto& r = registry();
    // An exact match: an unregistered class derived from a registered one gives null.
    auto it = r.byType.find(std::type_index(typeid(c)));
    return it == r.byType.end() ? nullptr : it->second;
}

std::string ComponentRegistry::nameOf(const Component& c) {
    const ComponentType* t = typeOf(c);
    return t ? t->name : typeid(c).name();
}

std::vector<std::string> ComponentRegistry::names() {
    std::vector<std::string> out;
    for (auto& [n, t] : registry().byName) out.push_back(n);
    return out;
}

} // namespace eng
