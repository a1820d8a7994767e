#pragma once
// Loads the chosen skin's model onto the character and shows it.
#include "game/core/EngineTypes.h"

namespace game {

class SkinController : public eng::Component {
public:
    static int32_t skinNum;

    std::vector<eng::AssetRef> _skins;
    TransformRef _stickTransform;
    TransformRef _parent;
    ObjectRef _selectedSkin;

    void onFirstFrame() override;
    void LoadSkins();
    void ActivateSkin();
    // Loads skin i and shows it as soon as it arrives.
    void LoadAndShow(int32_t i);

private:
    bool _showWhenLoaded = false;
};

} // namespace game
