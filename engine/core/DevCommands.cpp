/*
 * Keeps a list of labelled developer commands, each with an optional owning component. Commands of
 * dead owners are pruned before each add, run or listing.
 */
#include "eng/core/DevCommands.h"

#include "eng/core/Component.h"
#include "eng/core/Log.h"

namespace eng {
namespace {
struct Entry {
    std::string label;
    Ref<Component> owner;
    // Tells a command that never had an owner from one whose owner has died, since the reference
    // is null in both.
    bool owned;
    std::function<void()> fn;
};
std::vector<Entry>& entries() {
    static std::vector<Entry> e;
    return e;
}
void prune() {
    auto& v = entries();
    std::erase_if(v, [](const Entry& e) { return e.owned && !e.owner.get(); });
}
} // namespace

void DevCommands::add(const std::string& label, Component* owner, std::function<void()> fn) {
    prune();
    auto& v = entries();
    // A repeated label replaces the old command and moves to the end.
    std::erase_if(v, [&](const Entry& e) { return e.label == label; });
    v.push_back({label, Ref<Component>(owner), owner != nullptr, std::move(fn)});
}

bool DevCommands::run(const std::string& label) {
    prune();
    for (auto& e : entries())
        if (e.label == label) {
            // Called through a copy, because the command may add or clear entries and so free its
            // own.
            auto fn = e.fn;
            fn();
            return true;
        }
    Log::warning("no developer command \"" + label + "\"");
    return false;
}

std::vector<std::string> DevCommands::labels() {
    prune();
    std::vector<std::string> out;
    for (auto& e : entries()) out.push_back(e.label);
    return out;
}

void DevCommands::clear() { entries().clear(); }

} // namespace eng
