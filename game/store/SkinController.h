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

    void onCreate() override;
    void onFirstFrame() override;
    void LoadSkins();
    void ActivateSkin();
    // Loads skin i and shows it as soon as it arrives.
    void LoadAndShow(int32_t i);

    // The skin shown on the character (-1: the default body).
    int32_t shownSkin() const { return _shownSkin; }

private:
    void Arrived(eng::GameObject* skin, int32_t serial, int32_t index);
    bool _showWhenLoaded = false;
    // Each request gets a number; only the latest request's model is kept.
    int32_t _loadSerial = 0;
    int32_t _loadedSkin = -1;
    int32_t _shownSkin = -1;
};

} // namespace game
