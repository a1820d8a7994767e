#pragma once
// Containers that place their children: the active children with a RectTransform, in child order,
// except those marked skipLayout. A placed child is anchored at the container's top-left with
// its size set, so its own anchors and anchored position are overwritten every pass.
//
// HorizontalLayout: children in a row, left to right, `spacing` apart, inside `padding`. A child
// is `childSize` big on each axis where that is above 0, else keeps its own size (sizeDelta).
// The row is placed in the inner area by `align`; each child too, across the row.
// GridLayout: children in cells of `cellSize`, row by row from the top-left, `spacing` apart;
// `columns` columns when above 0; else as many as needed for `rows` rows when that is above 0;
// else as many as fit the width. The block is placed by `align`.
// With fitWidth / fitHeight the container sizes itself to its content on that axis (for the
// content of a scroll area).
#include "eng/ui/UiComponent.h"
#include "eng/ui/UiTypes.h"

#include <vector>

namespace eng {

class RectTransform;

class LayoutContainer : public UiComponent {
public:
    UiPadding padding;
    UiAlignment align = UiAlignment::TopLeft;
    bool fitWidth = false;
    bool fitHeight = false;

    UiKind uiKind() const override { return UiKind::Layout; }

    // The UI pass, with the children to place: first fit (may change the container's size), then
    // place them.
    void fit(RectTransform& self, Vec2 parentSize, const std::vector<RectTransform*>& children);
    void arrange(RectTransform& self, Vec2 size, const std::vector<RectTransform*>& children);

protected:
    // Content size (padding included) for the children, and their top-left corners and sizes.
    virtual Vec2 contentSize(const std::vector<RectTransform*>& children, Vec2 size) const = 0;
    virtual void place(const std::vector<RectTransform*>& children, Vec2 size, std::vector<UiRect>& out) const = 0;
    std::vector<UiRect> cells_;
};

class HorizontalLayout : public LayoutContainer {
public:
    float spacing = 0;
    Vec2 childSize{0, 0};

protected:
    Vec2 contentSize(const std::vector<RectTransform*>& children, Vec2 size) const override;
    void place(const std::vector<RectTransform*>& children, Vec2 size, std::vector<UiRect>& out) const override;

private:
    Vec2 sizeOf(const RectTransform& c) const;
};

class GridLayout : public LayoutContainer {
public:
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int32_t columns = 0;
    int32_t rows = 0;

    // Columns for n children in a container of the width given.
    int32_t columnsFor(size_t n, float width) const;

protected:
    Vec2 contentSize(const std::vector<RectTransform*>& children, Vec2 size) const override;
    void place(const std::vector<RectTransform*>& children, Vec2 size, std::vector<UiRect>& out) const override;
};

} // namespace eng
