// Prints libFuzzer dictionary entries for the scene loader: every registered component type
// and field name, as JSON strings and as keys. scripts/fuzz adds them to fuzz/dict/scene.dict.
#include "eng/core/Reflection.h"

#include <cstdio>
#include <set>
#include <string>

int main() {
    std::set<std::string> words;
    for (const std::string& name : eng::ComponentRegistry::names()) {
        words.insert(name);
        const eng::ComponentType* t = eng::ComponentRegistry::find(name);
        for (const auto& f : t->fields) words.insert(f.name);
        for (const auto& m : t->methods) words.insert(name + "." + m.name);
    }
    for (const std::string& w : words) {
        bool plain = true;
        for (unsigned char c : w) plain &= c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
        if (!plain) continue;
        std::printf("\"\\\"%s\\\"\"\n", w.c_str());
    }
    return 0;
}
