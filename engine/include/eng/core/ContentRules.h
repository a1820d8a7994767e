#pragma once
// Rules the content must keep, checked by tools/validate-content after it builds each file of the
// content (every template, every generated stage, every scene of the build list) in a fresh
// engine. A rule lives beside the component it checks and registers itself the way components
// register their fields, so a rule changes in the same commit as its component:
//
//   RS_CONTENT_RULE(Gun, eng::kRulesGameplay) {
//       for (auto* g : check.all<Gun>()) if (!g->_crosshair) check.problem("Gun._crosshair is not set");
//   }
//
// Rules run in the order of their names, so a report reads the same from build to build.
#include "eng/core/GameObject.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace eng {

// What kind of file was built; a rule names the kinds it applies to.
enum RuleScope : uint32_t {
    kRulesTemplate = 1u << 0, // a template on its own
    kRulesStage = 1u << 1, // a stage generated from its stage file, on its own
    kRulesScene = 1u << 2, // every scene of the build list
    kRulesLoader = 1u << 3, // the first scene of the build list (it loads the rest)
    kRulesGameplay = 1u << 4, // the second scene of the build list, where the game is played
};

// One built file as a rule sees it, and where the rule reports.
class ContentCheck {
public:
    // report(file, what): one problem, the file as a full path.
    using Sink = std::function<void(const std::string& file, const std::string& what)>;

    ContentCheck(const std::vector<GameObject*>& roots, std::string file, std::string relative, uint32_t scope,
                 const std::set<std::string>& sounds, std::map<std::string, int>& notes, Sink sink);

    const std::vector<GameObject*>& roots() const { return roots_; }
    const std::string& file() const { return file_; } // full path
    const std::string& relative() const { return relative_; } // within the content folder
    uint32_t scope() const { return scope_; }
    // The sound names of audio/sounds.json.
    const std::set<std::string>& sounds() const { return sounds_; }

    // A problem in the built file, or in another one (a stage file behind a generated stage).
    void problem(const std::string& what) const { sink_(file_, what); }
    void problemIn(const std::string& file, const std::string& what) const { sink_(file, what); }

    // Values one rule leaves for a later one in the same run (the loader's level count, read with
    // the gameplay scene).
    void setNote(const std::string& key, int value) { notes_[key] = value; }
    std::optional<int> note(const std::string& key) const;

    // Every object under the roots, depth first.
    void forEachObject(const std::function<void(GameObject&)>& fn) const;
    static void walk(GameObject* o, const std::function<void(GameObject&)>& fn);
    // Every component of type T (or derived) under the roots, in order.
    template <class T>
    std::vector<T*> all() const {
        std::vector<T*> out;
        forEachObject([&](GameObject& o) {
            for (auto& c : o.components())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        });
        return out;
    }
    // The first T, or null; reports "there is no <type>" when one is required.
    template <class T>
    T* one(const char* type, bool required = true) const {
        auto v = all<T>();
        if (v.empty()) {
            if (required) problem(std::string("there is no ") + type);
            return nullptr;
        }
        return v[0];
    }

    // Whether `ancestor` is `o` or above it.
    static bool isAncestor(const GameObject* ancestor, const GameObject* o);
    // An object as reports name it: its path in quotes, or "(none)".
    static std::string nameOf(const GameObject* o);
    // A number as people write it: "1.5", "-0.35", "12".
    static std::string num(float v);

private:
    const std::vector<GameObject*>& roots_;
    std::string file_, relative_;
    uint32_t scope_;
    const std::set<std::string>& sounds_;
    std::map<std::string, int>& notes_;
    Sink sink_;
};

struct ContentRule {
    const char* name;
    uint32_t scopes; // RuleScope bits
    void (*run)(ContentCheck&);
};

class ContentRules {
public:
    static void add(const ContentRule& rule);
    // Every registered rule, by name.
    static std::vector<ContentRule> all();
    // Runs every rule whose scopes meet the check's.
    static void run(ContentCheck& check);
};

struct ContentRuleRegistrar {
    ContentRuleRegistrar(const char* name, uint32_t scopes, void (*run)(ContentCheck&)) {
        ContentRules::add({name, scopes, run});
    }
};

} // namespace eng

// Registers a content rule named after what it checks. The body receives `check`, a ContentCheck.
#define RS_CONTENT_RULE(Name, scopes)                                                                                  \
    static void RS_CONTENT_RULE_CAT(rsRule_, Name)(::eng::ContentCheck & check);                                       \
    static ::eng::ContentRuleRegistrar RS_CONTENT_RULE_CAT(rsRuleRegistrar_, Name)(                                    \
        #Name, (scopes), &RS_CONTENT_RULE_CAT(rsRule_, Name));                                                         \
    static void RS_CONTENT_RULE_CAT(rsRule_, Name)([[maybe_unused]] ::eng::ContentCheck & check)
#define RS_CONTENT_RULE_CAT_INNER(a, b) a##b
#define RS_CONTENT_RULE_CAT(a, b) RS_CONTENT_RULE_CAT_INNER(a, b)
