/*
 * Sizes a container to its children and places them, with the arithmetic left to the row and grid
 * classes. In a pass fit() comes first, as it may change the size that arrange() is then given.
 * arrange() has place() fill one cell per child, and place() calls contentSize() to know how much
 * room is left for alignment.
 */
#include "engine/ui/LayoutContainer.h"

#include "eng/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace eng {

void LayoutContainer::fit(RectTransform& self, Vec2 parentSize, const std::vector<RectTransform*>& children) {
    if (!fitWidth && !fitHeight) return;
    Vec2 content = contentSize(children, self.sizeIn(parentSize));
    // The part of the size that comes from the anchors; sizeDelta is added to it. In a parent 400
    // wide with anchors 0 and 1, content of 500 needs a sizeDelta of 100.
    Vec2 box = parentSize * (self.anchorMax - self.anchorMin);
    if (fitWidth) self.sizeDelta.x = content.x - box.x;
    if (fitHeight) self.sizeDelta.y = content.y - box.y;
}

void LayoutContainer::arrange(RectTransform&, Vec2 size, const std::vector<RectTransform*>& children) {
    cells_.clear();
    place(children, size, cells_);
    for (size_t i = 0; i < children.size() && i < cells_.size(); ++i) {
        RectTransform& c = *children[i];
        const UiRect& cell = cells_[i];
        // With both anchors on one point, sizeDelta is the whole size.
        c.anchorMin = c.anchorMax = Vec2(0);
        c.sizeDelta = cell.size();
        // The position given is that of the pivot: a cell at 10, 100 wide, with pivot 0.5 gives
        // 60.
        c.drive(cell.min() + c.pivot * cell.size());
    }
}

// --- a row ---------------------------------------------------------------------------------

Vec2 HorizontalLayout::sizeOf(const RectTransform& c) const {
    Vec2 own = c.sizeDelta;
    // Between separate anchors sizeDelta is only an addition to the stretched size, so the real
    // size is taken. After arrange() the anchors coincide and sizeDelta serves.
    if (c.anchorMin != c.anchorMax) own = c.size(); // not yet placed by this container
    return {childSize.x > 0 ? childSize.x : own.x, childSize.y > 0 ? childSize.y : own.y};
}

Vec2 HorizontalLayout::contentSize(const std::vector<RectTransform*>& children, Vec2) const {
    float w = 0, h = 0;
    for (const RectTransform* c : children) {
        Vec2 s = sizeOf(*c);
        w += s.x;
        h = std::max(h, s.y);
    }
    // The test also keeps the unsigned size() - 1 from wrapping when there are no children.
    if (children.size() > 1) w += spacing * static_cast<float>(children.size() - 1);
    return {padding.left + padding.right + w, padding.top + padding.bottom + h};
}

void HorizontalLayout::place(const std::vector<RectTransform*>& children, Vec2 size, std::vector<UiRect>& out) const {
    UiRect inner(padding.left, padding.top, size.x - padding.left - padding.right,
                 size.y - padding.top - padding.bottom);
    float total = contentSize(children, size).x - padding.left - padding.right;
    // Shares out the free width: 300 inside, 200 used and a factor of 0.5 start the row 50 further
    // right.
    float x = inner.x + (inner.w - total) * alignFactorX(align);
    for (const RectTransform* c : children) {
        Vec2 s = sizeOf(*c);
        float y = inner.y + (inner.h - s.y) * alignFactorY(align);
        out.push_back({x, y, s.x, s.y});
        x += s.x + spacing;
    }
}

// --- a grid --------------------------------------------------------------------------------

int32_t GridLayout::columnsFor(size_t n, float width) const {
    // A set column count wins, then a row count, rounded up: 7 children in 3 rows need 3 columns.
    // The results are at least 1, since callers divide by them.
    if (columns > 0) return columns;
    if (rows > 0)
        return std::max<int32_t>(1,
                                 static_cast<int32_t>((n + static_cast<size_t>(rows) - 1) / static_cast<size_t>(rows)));
    float inner = width - padding.left - padding.right;
    float step = cellSize.x + spacing.x;
    if (!(step > 0)) return 1;
    // The last column has no gap after it, so one spacing is added: (320 + 10) / 110 gives 3
    // columns of 100. The small term stops rounding errors from losing a column that just fits.
    return std::max(1, static_cast<int32_t>(std::floor((inner + spacing.x) / step + 1e-4f)));
}

Vec2 GridLayout::contentSize(const std::vector<RectTransform*>& children, Vec2 size) const {
    size_t n = children.size();
    int32_t cols = columnsFor(n, size.x);
    // With fewer children than columns the block is only as wide as the children, so alignment
    // works on what is really there.
    size_t used = std::min(n, static_cast<size_t>(cols));
    size_t rows = n == 0 ? 0 : (n + static_cast<size_t>(cols) - 1) / static_cast<size_t>(cols);
    float w = used == 0 ? 0 : static_cast<float>(used) * cellSize.x + static_cast<float>(used - 1) * spacing.x;
    float h = rows == 0 ? 0 : static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y;
    return {padding.left + padding.right + w, padding.top + padding.bottom + h};
}

void GridLayout::place(const std::vector<RectTransform*>& children, Vec2 size, std::vector<UiRect>& out) const {
    size_t n = children.size();
    if (n == 0) return;
    int32_t cols = columnsFor(n, size.x);
    // Padding is taken off because inner already excludes it.
    Vec2 block = contentSize(children, size) - Vec2(padding.left + padding.right, padding.top + padding.bottom);
    UiRect inner(padding.left, padding.top, size.x - padding.left - padding.right,
                 size.y - padding.top - padding.bottom);
    Vec2 origin(inner.x + (inner.w - block.x) * alignFactorX(align),
                inner.y + (inner.h - block.y) * alignFactorY(align));
    for (size_t i = 0; i < n; ++i) {
        // Fills row by row: with 3 columns, index 4 lands in column 1, row 1.
        float col = static_cast<float>(i % static_cast<size_t>(cols)),
              row = static_cast<float>(i / static_cast<size_t>(cols));
        out.push_back({origin.x + col * (cellSize.x + spacing.x), origin.y + row * (cellSize.y + spacing.y), cellSize.x,
                       cellSize.y});
    }
}

} // namespace eng
