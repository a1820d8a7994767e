#pragma once
// The 32 named collision layers. Layer 0 is "Default"; the content names the others.
// A layer mask has bit i set for layer i.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace eng {

constexpr int32_t kLayerCount = 32;
constexpr uint32_t kAllLayers = 0xffffffffu;

class LayerTable {
public:
    LayerTable();

    // Names a layer. Fails (logs an error, returns false) on an index outside 0..31, or a
    // non-empty name already used by another layer. An empty name clears the layer's name.
    bool setName(int32_t layer, std::string_view name);
    // The layer's name, empty for an unnamed layer or an index outside 0..31.
    const std::string& name(int32_t layer) const;
    // The index of the named layer, -1 when no layer has that name.
    int32_t nameToLayer(std::string_view name) const;
    // The mask of the named layers. An unknown name is logged as an error and adds no bit.
    uint32_t getMask(std::initializer_list<std::string_view> names) const;
    uint32_t getMask(std::span<const std::string> names) const;
    // Every name back to the start state (only "Default").
    void reset();

    static constexpr uint32_t bit(int32_t layer) {
        return (layer >= 0 && layer < kLayerCount) ? (1u << layer) : 0u;
    }

private:
    uint32_t maskOf(std::string_view name) const;
    std::array<std::string, kLayerCount> names_;
};

} // namespace eng
