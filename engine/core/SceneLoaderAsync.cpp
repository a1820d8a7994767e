// Copies of templates made a few frames after they are asked for (the skins), at the engine's
// asynchronous-load step; a requester that died meanwhile gets nothing.
#include "eng/core/Engine.h"
#include "eng/core/SceneLoader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

namespace {

struct AsyncLoad {
    AssetRef ref;
    Vec3 position;
    Quat rotation;
    Ref<Component> requester;
    std::function<void(GameObject*)> done;
    int frames;
};
std::vector<AsyncLoad>& asyncLoads() {
    static std::vector<AsyncLoad> v;
    return v;
}
Engine* g_asyncEngine = nullptr;
// The engine's asynchronous-load step (a later engine may sit at the same address: the service
// tells them apart).
struct AsyncLoadHook {
    Connection hook;
};

void runAsyncLoads() {
    auto& v = asyncLoads();
    if (v.empty()) return;
    std::vector<AsyncLoad> ready;
    for (size_t i = 0; i < v.size();) {
        if (--v[i].frames <= 0) {
            ready.push_back(std::move(v[i]));
            v.erase(v.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    for (auto& a : ready) {
        if (!a.requester.get()) continue; // the requester died: nothing is made, nobody is called
        GameObject* o = nullptr;
        try {
            o = SceneLoader::instantiate(a.ref, a.position, a.rotation, nullptr);
        } catch (const std::exception& ex) {
            Engine::get().failRun(std::string("asynchronous load failed: ") + ex.what());
            continue;
        }
        if (!a.requester.get()) {
            Engine::get().destroy(o);
            continue;
        }
        if (a.done) a.done(o);
    }
}

} // namespace

void SceneLoader::instantiateAsync(const AssetRef& ref, const Vec3& position, const Quat& rotation,
                                   Component& requester, std::function<void(GameObject*)> done, int frames) {
    if (ref.empty()) return;
    Engine& e = Engine::get();
    if (g_asyncEngine != &e || !e.service<AsyncLoadHook>()) {
        auto* step = e.setService(std::make_shared<AsyncLoadHook>());
        asyncLoads().clear();
        g_asyncEngine = &e;
        step->hook = e.addHook(FrameStep::AsyncLoads, runAsyncLoads);
    }
    asyncLoads().push_back(
        {ref, position, rotation, Ref<Component>(&requester), std::move(done), frames < 1 ? 1 : frames});
}

} // namespace eng
