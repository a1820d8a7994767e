/*
 * Keeps the table of layer names and turns names into bit masks. Lookups scan the names in index
 * order, and setName keeps non-empty names unique, so a name has at most one layer. The mask
 * functions go through maskOf, which logs an unknown name and gives 0 for it.
 */
#include "engine/physics/Layers.h"

#include "engine/core/Log.h"

#include <string>

namespace eng {

LayerTable::LayerTable() { reset(); }

void LayerTable::reset() {
    for (auto& n : names_) n.clear();
    names_[0] = "Default";
}

bool LayerTable::setName(int32_t layer, std::string_view name) {
    if (layer < 0 || layer >= kLayerCount) {
        Log::error("layers: cannot name layer " + std::to_string(layer) + " \"" + std::string(name) +
                   "\": the index must be 0..31");
        return false;
    }
    // Clearing skips the uniqueness test, since several layers may be unnamed at once. Giving a
    // layer the name it already has also passes.
    if (!name.empty()) {
        const int32_t other = nameToLayer(name);
        if (other >= 0 && other != layer) {
            Log::error("layers: cannot name layer " + std::to_string(layer) + " \"" + std::string(name) +
                       "\": layer " + std::to_string(other) + " already has that name");
            return false;
        }
    }
    names_[layer] = std::string(name);
    return true;
}

const std::string& LayerTable::name(int32_t layer) const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string empty;
    if (layer < 0 || layer >= kLayerCount) return empty;
    return names_[layer];
}

int32_t LayerTable::nameToLayer(std::string_view name) const {
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    for (int32_t i = 0; i < kLayerCount; ++i)
        if (names_[i] == name) return i;
    return -1;
}

uint32_t LayerTable::maskOf(std::string_view name) const {
    const int32_t layer = nameToLayer(name);
    if (layer < 0) {
        Log::error("layers: no layer is named \"" + std::string(name) + "\"");
        return 0;
    }
    return bit(layer);
}

uint32_t LayerTable::getMask(std::initializer_list<std::string_view> names) const {
    uint32_t mask = 0;
    for (std::string_view n : names) mask |= maskOf(n);
    return mask;
}

uint32_t LayerTable::getMask(std::span<const std::string> names) const {
    uint32_t mask = 0;
    for (const std::string& n : names) mask |= maskOf(n);
    return mask;
}

} // namespace eng
