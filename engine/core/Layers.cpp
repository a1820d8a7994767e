/*
 * Holds the layer names and the collision table in statics shared by the whole process. Bit b of
 * row a tells whether layers a and b collide, and setCollision writes both rows, so the order of
 * the arguments does not matter. The version goes up only when a row really changes, so comparing
 * it shows whether a copied mask is out of date.
 */
#include "eng/core/Layers.h"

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
struct CollisionTable {
    std::array<uint32_t, Layers::kCount> rows;
    uint32_t version = 1;
    CollisionTable() { rows.fill(0xffffffffu); }
};
CollisionTable& table() {
    static CollisionTable t;
    return t;
}
} // namespace

int Layers::nameToLayer(const std::string& name) {
    // Unnamed layers hold an empty string, so an empty name would match the first of them. Among
    // equal names the lowest index wins.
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

// An unknown name adds no bit, so a list holding one still gives the mask of the others.
uint32_t Layers::getMask(const std::string& name) {
    int i = nameToLayer(name);
    return i < 0 ? 0u : (1u << i);
}

void Layers::setName(int index, const std::string& name) {
    if (index >= 0 && index < kCount) names()[index] = name;
}

void Layers::setCollision(int a, int b, bool collide) {
    if (a < 0 || a >= kCount || b < 0 || b >= kCount) return;
    CollisionTable& t = table();
    const uint32_t ra = t.rows[a], rb = t.rows[b];
    if (collide) {
        t.rows[a] |= 1u << b;
        t.rows[b] |= 1u << a;
    } else {
        t.rows[a] &= ~(1u << b);
        t.rows[b] &= ~(1u << a);
    }
    if (t.rows[a] != ra || t.rows[b] != rb) ++t.version;
}

bool Layers::collide(int a, int b) {
    if (a < 0 || a >= kCount || b < 0 || b >= kCount) return false;
    return (table().rows[a] >> b) & 1u;
}

uint32_t Layers::collisionMask(int layer) { return layer >= 0 && layer < kCount ? table().rows[layer] : 0u; }

uint32_t Layers::collisionVersion() { return table().version; }

// Names go back to the start, but the version does not: it rises by one if any row had to change.
void Layers::reset() {
    auto& n = names();
    for (auto& s : n) s.clear();
    n[0] = "Default";
    resetCollisions();
}

void Layers::resetCollisions() {
    CollisionTable& t = table();
    bool changed = false;
    for (uint32_t& r : t.rows) {
        if (r != 0xffffffffu) changed = true;
        r = 0xffffffffu;
    }
    if (changed) ++t.version;
}

} // namespace eng
