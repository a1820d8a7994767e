#pragma once
// Draws the interface's draw lists (engine/ui) with the 2D pass: rectangles, the procedural
// pictures (in white, tinted by the command's colour), pictures from content files, text and
// clipping. The Graphics service paints the UI's background list behind the scene and its
// overlay list over it every frame.
#include "eng/render/RenderTypes.h"

#include <string>
#include <unordered_map>

namespace eng {

class Draw2D;
class Renderer;
class UiDrawList;

class UiPainter {
public:
    void paint(const UiDrawList& list, Draw2D& d, Renderer& r);

private:
    TextureId texture(Renderer& r, const std::string& picture, bool& missing);

    uint64_t serial_ = 0;
    std::unordered_map<std::string, TextureId> files_;
};

} // namespace eng
