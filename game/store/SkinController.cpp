/*
 * Swaps the character's default body for a skin model that is loaded asynchronously. LoadAndShow
 * picks the index, LoadSkins starts the load, Arrived takes the finished model, and ActivateSkin
 * hides the default body and shows the model. The load serial ties a finished model to its
 * request, so quick changes of skin leave only the newest one in place. LoadSkins can also be
 * called alone, in which case the model waits hidden until ActivateSkin.
 */
#include "game/store/SkinController.h"

#include "eng/anim/Animator.h"
#include "eng/core/DevCommands.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "game/core/PrefKeys.h"
#include "game/core/SaveData.h"

#include <string>

namespace game {

// Shared by all instances and also written by the store; LoadSkins takes its index from here, so
// it must be set before that call.
int32_t SkinController::skinNum = 0;

namespace {
std::string where(const SkinController& c) { return "SkinController on \"" + c.gameObject().path() + "\""; }
} // namespace

void SkinController::onCreate() {
    eng::DevCommands::add("Activate", this, [this] { ActivateSkin(); });
}

void SkinController::onFirstFrame() {
    // The character wears the chosen skin from the start of every level.
    SaveData* save = SaveData::Instance.get();
    // Without a running SaveData the index falls back to 0.
    int32_t chosen = save ? save->GetValue(PrefKeys::CHOSSEDSKIN) : 0;
    int32_t count = static_cast<int32_t>(_skins.size());
    // With three skins a saved 5 is replaced by 0 for this session; the saved value itself is not
    // rewritten here.
    if (count > 0 && (chosen < 0 || chosen >= count)) {
        eng::Log::warning(where(*this) + ": the saved chosen skin " + std::to_string(chosen) + " is outside 0.." +
                          std::to_string(count - 1) + "; skin 0 is used");
        chosen = 0;
    }
    if (count == 0) return; // no skins on this character: the default body stays
    LoadAndShow(chosen);
}

void SkinController::LoadSkins() {
    if (skinNum < 0 || skinNum >= static_cast<int32_t>(_skins.size())) {
        eng::Log::error(where(*this) + ": skin " + std::to_string(skinNum) + " to load, but _skins holds " +
                        std::to_string(_skins.size()));
        return;
    }
    const eng::AssetRef& ref = _skins[static_cast<size_t>(skinNum)];
    if (ref.empty()) return;
    eng::GameObject* stick = _stickTransform.get();
    eng::Vec3 position = stick ? stick->transform().position() : transform().position();
    eng::Quat rotation = stick ? stick->transform().rotation() : transform().rotation();
    // Taking a new number makes every load still under way stale.
    int32_t serial = ++_loadSerial;
    // The index is copied because skinNum may change again before the model arrives.
    int32_t index = skinNum;
    // The loader drops the copy itself when this component has died before it is ready.
    eng::Ref<SkinController> self(this);
    eng::SceneLoader::instantiateAsync(ref, position, rotation, *this, [self, serial, index](eng::GameObject* skin) {
        if (SkinController* s = self.get()) s->Arrived(skin, serial, index);
    });
}

void SkinController::Arrived(eng::GameObject* skin, int32_t serial, int32_t index) {
    if (!skin) return;
    if (serial != _loadSerial) { // a later request replaced this one
        eng::Engine::get().destroy(skin);
        return;
    }
    // The old model is removed only now, so it stays visible while its replacement loads.
    if (eng::GameObject* old = _selectedSkin.get()) {
        eng::Engine::get().destroy(old);
        // When the new model will not be shown at once, the default body has to return or the
        // character would have no visible body.
        if (_shownSkin != -1 && !_showWhenLoaded) { // the worn skin is gone: back to the default body
            if (eng::GameObject* stick = _stickTransform.get()) stick->setActive(true);
            _shownSkin = -1;
        }
    }
    _selectedSkin = eng::Ref<eng::GameObject>(skin);
    _loadedSkin = index;
    if (eng::GameObject* parent = _parent.get()) {
        // The model was created at the body's world placement, and true keeps that placement under
        // the new parent.
        skin->transform().setParent(&parent->transform(), true);
        skin->transform().setAsFirstSibling();
    } else {
        eng::Log::error(where(*this) + ": no _parent is set; the loaded skin stays at the scene's root");
    }
    // The model starts hidden; ActivateSkin is the step that swaps it with the default body.
    skin->setActive(false);
    if (_showWhenLoaded) {
        _showWhenLoaded = false;
        ActivateSkin();
    }
}

void SkinController::ActivateSkin() {
    eng::GameObject* skin = _selectedSkin.get();
    if (!skin) {
        eng::Log::warning(where(*this) + ": no skin has been loaded; the default body stays");
        return;
    }
    if (eng::GameObject* stick = _stickTransform.get()) stick->setActive(false);
    skin->setActive(true);
    _shownSkin = _loadedSkin;
    // The reset comes after the swap, so it runs with the new body already active.
    if (eng::GameObject* parent = _parent.get())
        if (auto* animator = parent->getComponent<eng::Animator>()) animator->reset();
}

void SkinController::LoadAndShow(int32_t i) {
    if (i < 0 || i >= static_cast<int32_t>(_skins.size())) {
        eng::Log::error(where(*this) + ": skin " + std::to_string(i) + " to show, but _skins holds " +
                        std::to_string(_skins.size()));
        return;
    }
    // Set before LoadSkins, which reads the index from this static and not from a parameter.
    skinNum = i;
    if (_skins[static_cast<size_t>(i)].empty()) {
        // A skin without a model is the default body: take off any loaded one.
        ++_loadSerial; // and forget a load still under way
        _showWhenLoaded = false;
        if (eng::GameObject* old = _selectedSkin.get()) eng::Engine::get().destroy(old);
        _selectedSkin.reset();
        _loadedSkin = -1;
        if (eng::GameObject* stick = _stickTransform.get()) stick->setActive(true);
        // The animator is reset only if a skin was really being worn; otherwise the default body
        // was already showing.
        if (_shownSkin != -1)
            if (eng::GameObject* parent = _parent.get())
                if (auto* animator = parent->getComponent<eng::Animator>()) animator->reset();
        _shownSkin = -1;
        return;
    }
    // Set before the load starts, so Arrived finds it however soon the model comes.
    _showWhenLoaded = true;
    LoadSkins();
}

RS_COMPONENT(SkinController) {
    t.field("_skins", &SkinController::_skins);
    t.field("_stickTransform", &SkinController::_stickTransform);
    t.field("_parent", &SkinController::_parent);
    t.field("_selectedSkin", &SkinController::_selectedSkin);
    t.method("LoadSkins", &SkinController::LoadSkins);
    t.method("ActivateSkin", &SkinController::ActivateSkin);
    t.method("LoadAndShow", &SkinController::LoadAndShow);
}

} // namespace game
