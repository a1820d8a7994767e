#include "engine/core/Layers.h"

#include <array>

namespace eng {

namespace {
std::array<std::string, Layers::kCount>& names() {
    static std::array<std::string, Layers::kCount> n = [] {
        std::array<std::string, Layers::kCount> a;
        a[0] = "Default";
        return a;
    }();
    return n;
}
} // namespace

int Layers::nameToLayer(const std::string& name) {
    if (name.empty()) return -1;
    auto& n = names();
    for (int i = 0; i < kCount; ++i)
        if (n[i] == name) return i;
    return -1;
}

const std::string& Layers::layerToName(int index) {
    static const std::string none;
    if (index < 0 || index >= kCount) return none;
    return names()[index];
}

uint32_t Layers::getMask(std::initializer_list<const char*> list) {
    uint32_t m = 0;
    for (const char* s : list) m |= getMask(std::string(s));
    return m;
}

uint32_t Layers::getMask(const std::string& name) {
    int i = nameToLayer(name);
    return i < 0 ? 0u : (1u << i);
}

void Layers::setName(int index, const std::string& name) {
    if (index >= 0 && index < kCount) names()[index] = name;
}

void Layers::reset() {
    auto& n = names();
    for (auto& s : n) s.clear();
    n[0] = "Default";
}

} // namespace eng
