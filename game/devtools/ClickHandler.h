/*
 * Declares one action list for each pointer callback it overrides; the lists are its only state,
 * so events do not affect one another.
 */
#pragma once
// Relays pointer events on its object's collider to bound actions.
#include "eng/core/ActionList.h"
#include "game/core/EngineTypes.h"

namespace game {

class ClickHandler : public eng::Component {
public:
    // onMouseUpAsButton belongs to onPointerClick and onMouseUp to onPointerUp; the other names
    // match their callbacks.
    eng::ActionList onMouseUpAsButton, onMouseDown, onMouseUp, onMouseEnter, onMouseOver, onMouseDrag, onMouseExit;

    void onPointerClick(const eng::PointerEvent& e) override;
    void onPointerDown(const eng::PointerEvent& e) override;
    void onPointerUp(const eng::PointerEvent& e) override;
    void onPointerEnter(const eng::PointerEvent& e) override;
    void onPointerOver(const eng::PointerEvent& e) override;
    void onPointerDrag(const eng::PointerEvent& e) override;
    void onPointerExit(const eng::PointerEvent& e) override;
};

} // namespace game
