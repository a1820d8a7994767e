/*
 * Keeps a process-wide list of content rules and runs those that match the scope of a given check.
 * The check carries the object roots and notes that rules read, plus helpers to walk the trees and
 * print names and numbers.
 */
#include "eng/core/ContentRules.h"

#include "eng/core/Transform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace eng {

namespace {
// Being local to the function, the list is built on first use, so add() works even during static
// initialisation.
std::vector<ContentRule>& registry() {
    static std::vector<ContentRule> rules;
    return rules;
}
} // namespace

ContentCheck::ContentCheck(const std::vector<GameObject*>& roots, std::string file, std::string relative,
                           uint32_t scope, const std::set<std::string>& sounds, std::map<std::string, int>& notes,
                           Sink sink)
    : roots_(roots), file_(std::move(file)), relative_(std::move(relative)), scope_(scope), sounds_(sounds),
      notes_(notes), sink_(std::move(sink)) {}

std::optional<int> ContentCheck::note(const std::string& key) const {
    auto it = notes_.find(key);
    if (it == notes_.end()) return std::nullopt;
    return it->second;
}

// Parents are visited before their children, depth-first.
void ContentCheck::walk(GameObject* o, const std::function<void(GameObject&)>& fn) {
    if (!o) return;
    fn(*o);
    for (Transform* c : o->transform().children()) walk(&c->gameObject(), fn);
}

void ContentCheck::forEachObject(const std::function<void(GameObject&)>& fn) const {
    for (GameObject* r : roots_) walk(r, fn);
}

// The climb starts at the object itself, so an object counts as its own ancestor. A null object
// has none.
bool ContentCheck::isAncestor(const GameObject* ancestor, const GameObject* o) {
    for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        if (&t->gameObject() == ancestor) return true;
    return false;
}

std::string ContentCheck::nameOf(const GameObject* o) { return o ? "\"" + o->path() + "\"" : "(none)"; }

std::string ContentCheck::num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // 2.000 has become "2." by now and loses its point, while 100.000 stops at the point and keeps
    // its zeros. -0.0001 ends as "-0" and is turned into "0".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

void ContentRules::add(const ContentRule& rule) { registry().push_back(rule); }

// Sorting a copy by name makes the order independent of registration, and a rule that adds another
// can't disturb run().
std::vector<ContentRule> ContentRules::all() {
    std::vector<ContentRule> rules = registry();
    std::sort(rules.begin(), rules.end(),
              [](const ContentRule& a, const ContentRule& b) { return std::strcmp(a.name, b.name) < 0; });
    return rules;
}

void ContentRules::run(ContentCheck& check) {
    for (const ContentRule& r : all())
        if (r.scopes & check.scope()) r.run(check);
}

} // namespace eng
