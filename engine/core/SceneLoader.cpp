#include "eng/core/SceneLoader.h"

#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/Layers.h"
#include "eng/core/Log.h"
#include "engine/core/GeneratedAhead.h"
#include "engine/core/SceneCount.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace eng {

namespace {

using generated::generatedDoc;
using generated::generators;
using generated::RegisteredGenerator;
using generated::ShapedGenerated;
using generated::shapeOf;

std::map<std::string, SceneLoader::SettingsHandler>& settingsHandlers() {
    static std::map<std::string, SceneLoader::SettingsHandler> s;
    return s;
}
std::unordered_map<std::string, std::shared_ptr<JsonDocument>>& cache() {
    // Process-wide and never freed: the process ends without taking it apart.
    static auto* c = new std::unordered_map<std::string, std::shared_ptr<JsonDocument>>;
    return *c;
}
// Template files by the path the content names them with, for the content folder they came from:
// a copy of a template already read needs no look at the disk.
struct NamedDoc {
    std::string root;
    std::shared_ptr<JsonDocument> doc;
};
std::unordered_map<std::string, NamedDoc>& namedCache() {
    // Process-wide and never freed: the process ends without taking it apart.
    static auto* c = new std::unordered_map<std::string, NamedDoc>;
    return *c;
}

std::shared_ptr<JsonDocument> cachedDoc(const std::string& relative) {
    auto& c = namedCache();
    auto it = c.find(relative);
    if (it != c.end() && it->second.root == Content::root()) return it->second.doc;
    return nullptr;
}


} // namespace

std::shared_ptr<JsonDocument> sceneload::loadDoc(const std::string& relative) {
    if (auto doc = cachedDoc(relative)) return doc;
    std::string full = Content::path(relative);
    auto& c = cache();
    auto it = c.find(full);
    std::shared_ptr<JsonDocument> doc;
    if (it != c.end()) {
        doc = it->second;
    } else {
        doc = JsonDocument::load(full);
        c[full] = doc;
    }
    namedCache()[relative] = {Content::root(), doc};
    return doc;
}

namespace {

using sceneload::loadDoc;
using scenecount::Count;

class Scope : public LoadContext {
public:
    std::unordered_map<std::string, GameObject*> ids;
    GameObject* resolveObject(const std::string& id) const override {
        auto it = ids.find(id);
        return it == ids.end() ? nullptr : it->second;
    }
};

struct LazyChildren;

struct Session {
    Scope root;
    std::vector<std::shared_ptr<LazyChildren>> lazy; // objects whose children wait for their first activation
    std::deque<Scope> scopes; // template copies; live until the deferred work has run
    std::vector<std::shared_ptr<JsonDocument>> docs; // generated documents
    std::vector<Ref<GameObject>> built; // every object made, so a failed build leaves nothing behind
    std::shared_ptr<JsonDocument> generatedDoc; // the generated document whose root is being built
    int depth = 0;
    std::vector<std::string> chain; // the template files being copied, outermost first

    // Builds with `fn`; when it throws, every object it made is destroyed before the error goes on.
    template <class Fn>
    auto guard(Fn&& fn) {
        try {
            return fn();
        } catch (...) {
            for (auto& r : built)
                if (GameObject* o = r.get()) Engine::get().destroy(o);
            throw;
        }
    }
};

// The keys of a scene object, taken in one walk of its members (a look-up per key was a good
// part of a load). With `check`, a key that is not an object key fails.
struct ObjectKeys {
    JsonView id, name, tag, layer, active, keep, position, rotation, scale, components, children, templ, overrides,
        generate, lazy;
    ObjectKeys(const JsonView& j, bool check);
};

ObjectKeys::ObjectKeys(const JsonView& j, bool check) {
    static const std::pair<std::string_view, JsonView ObjectKeys::*> kKeys[] = {
        {"id", &ObjectKeys::id},
        {"name", &ObjectKeys::name},
        {"tag", &ObjectKeys::tag},
        {"layer", &ObjectKeys::layer},
        {"active", &ObjectKeys::active},
        {"keep", &ObjectKeys::keep},
        {"position", &ObjectKeys::position},
        {"rotation", &ObjectKeys::rotation},
        {"scale", &ObjectKeys::scale},
        {"components", &ObjectKeys::components},
        {"children", &ObjectKeys::children},
        {"template", &ObjectKeys::templ},
        {"overrides", &ObjectKeys::overrides},
        {"generate", &ObjectKeys::generate},
        {"lazy", &ObjectKeys::lazy}};
    j.forEachMember([&](const std::string& k, const JsonView& v) {
        for (const auto& [name, slot] : kKeys)
            if (name == k) {
                this->*slot = v;
                return;
            }
        if (check) v.fail("a known object key (\"" + k + "\" is not one)");
    });
}

Vec3 readVec3(const JsonView& j) {
    Vec3 v;
    decodeVec(&v.x, 3, j);
    return v;
}

void applyComponentFields(Component& c, const ComponentType& type, const JsonView& entry, LoadContext& ctx) {
    JsonView enabled;
    entry.forEachMember([&](const std::string& key, const JsonView& value) {
        if (key == "type") return;
        if (key == "enabled") {
            enabled = value;
            return;
        }
        const ComponentType::Field* f = nullptr;
        for (const ComponentType* t = &type; t && !f; t = t->base) f = t->findField(key);
        if (!f) value.fail("a field of " + type.name + " (it has no field \"" + key + "\")");
        f->decode(c, value, ctx);
    });
    if (enabled.valid()) c.setEnabled(enabled.asBool());
}

void applyComponents(GameObject& o, const JsonView& list, LoadContext& ctx, bool merge) {
    if (!list.valid()) return;
    if (!list.isArray()) list.fail("an array of components");
    for (size_t i = 0; i < list.size(); ++i) {
        JsonView entry = list[i];
        if (!entry.isObject()) entry.fail("a component object with \"type\"");
        JsonView typeName = entry.get("type");
        if (!typeName.isString()) typeName.fail("the component's type name");
        const std::string tn = typeName.asString();
        const ComponentType* type = ComponentRegistry::find(tn);
        if (!type) typeName.fail("a registered component type (\"" + tn + "\" is unknown)");
        Component* target = nullptr;
        if (merge)
            for (auto& c : o.components())
                if (c->alive() && c->typeName() == tn) {
                    target = c.get();
                    break;
                }
        if (!target) {
            if (!type->create) typeName.fail("a concrete component type (\"" + tn + "\" cannot be created)");
            target = o.addComponentByName(tn);
        }
        applyComponentFields(*target, *type, entry, ctx);
    }
}

void applyObjectProps(GameObject& o, const ObjectKeys& j) {
    if (const JsonView& v = j.name; v.valid()) o.name = v.asString();
    if (const JsonView& v = j.tag; v.valid()) o.tag = v.asString();
    if (const JsonView& l = j.layer; l.valid()) {
        if (l.isInteger()) {
            int v = l.asInt();
            if (v < 0 || v >= Layers::kCount) l.fail("a layer index from 0 to 31");
            o.layer = v;
        } else {
            std::string ln = l.asString();
            int v = Layers::nameToLayer(ln);
            if (v < 0) l.fail("a layer name listed in build.json (\"" + ln + "\" is unknown)");
            o.layer = v;
        }
    }
    if (const JsonView& v = j.position; v.valid()) o.transform().setLocalPosition(readVec3(v));
    if (const JsonView& v = j.rotation; v.valid()) o.transform().setLocalEulerAngles(readVec3(v));
    if (const JsonView& s = j.scale; s.valid()) {
        if (s.isNumber()) o.transform().setLocalScale(Vec3(s.asFloat()));
        else o.transform().setLocalScale(readVec3(s));
    }
    if (const JsonView& v = j.keep; v.valid() && v.asBool()) o.keepAcrossLoads();
    if (const JsonView& v = j.active; v.valid()) o.setActive(v.asBool());
}

void registerId(Scope& scope, const JsonView& idv, GameObject* o) {
    std::string id = idv.asString();
    if (id.empty()) idv.fail("a non-empty id");
    if (scope.ids.count(id)) idv.fail("an id used once in the file (\"" + id + "\" appears twice)");
    scope.ids[id] = o;
}

GameObject* buildObject(Session& s, const JsonView& j, GameObject* parent, Scope& scope);

// --- children built on first activation ------------------------------------------------------
// An inactive object marked "lazy" gets its children when it is first active in the scene. They
// are numbered (creation order of objects and components) from numbers held back at the load, so
// they come out exactly as if they had been built with the scene. Holding the numbers back needs
// the counts of objects and components the children make; the walk below counts them the way
// buildObject builds. Whatever it cannot count for certain (nested generators, unusual
// overrides) is built with the scene as usual.

struct LazyChildren {
    JsonView kids; // keeps its document alive
    // A generated root whose text is made on the first activation: its generator's parameters
    // and the head the generator told ahead (kids stays empty until then).
    const RegisteredGenerator* generator = nullptr;
    std::string generatorName;
    JsonView params, head;
    Count count;
    Engine::CreationNumbers first;
    // The ids of the file, filled once the whole file is built (its references resolve against them).
    std::shared_ptr<const std::unordered_map<std::string, Ref<GameObject>>> ids;
};

// Counts of lazy children in generated documents, which live as long as their cache entry.
struct CachedCount {
    std::shared_ptr<JsonDocument> doc;
    bool ok = false;
    Count count;
};
std::unordered_map<const void*, CachedCount>& lazyCountCache() {
    // Process-wide and never freed: the process ends without taking it apart.
    static auto* c = new std::unordered_map<const void*, CachedCount>;
    return *c;
}

void buildLazyChildren(GameObject& o, const LazyChildren& p);

// Hands the file's ids to the objects whose children wait, once the file is built.
void finishLazy(Session& s) {
    if (s.lazy.empty()) return;
    auto ids = std::make_shared<std::unordered_map<std::string, Ref<GameObject>>>();
    for (auto& [id, obj] : s.root.ids) (*ids)[id] = Ref<GameObject>(obj);
    for (auto& l : s.lazy) l->ids = ids;
    s.lazy.clear();
}

// A generated root that the generator told ahead: the root alone now, its children's numbers held
// back, the text made on the first activation.
GameObject* buildShaped(Session& s, const JsonView& j, const RegisteredGenerator& g, const std::string& name,
                        const std::string& key, GameObject* parent, Scope& scope) {
    const ShapedGenerated& shape = shapeOf(g, name, j, key);
    if (!shape.head) return nullptr;
    s.docs.push_back(shape.head);
    GameObject* o = buildObject(s, shape.head->root(), parent, scope);
    auto l = std::make_shared<LazyChildren>();
    l->generator = &g;
    l->generatorName = name;
    l->params = j;
    l->head = shape.head->root();
    l->count = shape.count;
    l->first = Engine::get().reserveCreationNumbers(l->count.objects, l->count.components);
    s.lazy.push_back(l);
    o->setActive(false);
    o->deferChildren([l](GameObject& self) { buildLazyChildren(self, *l); });
    return o;
}

// The children of a root generated on its first activation; its text must hold the head told.
JsonView generatedChildren(const LazyChildren& p) {
    const JsonView& j = p.params;
    auto doc = generatedDoc(*p.generator, p.generatorName, j, j.file() + "\n" + j.dump());
    const JsonView root = doc->root();
    if (!root.isObject()) root.fail("an object");
    size_t keys = 0;
    bool same = true;
    root.forEachMember([&](const std::string& k, const JsonView& v) {
        if (k == "children") return;
        ++keys;
        const JsonView told = p.head.get(k);
        same = same && told.valid() && told.dump() == v.dump();
    });
    if (!same || keys != p.head.keys().size())
        root.fail("the object " + p.generatorName + " told ahead (" + p.head.dump() + ")");
    const JsonView kids = root.find("children");
    if (kids.valid() && !kids.isArray()) kids.fail("an array of objects");
    return kids;
}

GameObject* buildTemplateCopy(Session& s, const JsonView& j, const ObjectKeys& keys, GameObject* parent,
                              Scope& outer) {
    const JsonView& tv = keys.templ;
    std::string path = tv.asString();
    auto doc = cachedDoc(path);
    if (!doc) {
        if (!Content::exists(path)) tv.fail("an existing template file (\"" + path + "\" was not found)");
        std::error_code ec;
        if (!std::filesystem::is_regular_file(Content::path(path), ec))
            tv.fail("a template file (\"" + path + "\" is not a file)");
    }
    if (++s.depth > 16) j.fail("templates nested less than 16 deep (a template includes itself?)");
    if (!doc) doc = loadDoc(path);
    s.chain.push_back(path);
    JsonView troot = doc->root();
    if (JsonView r = troot.find("root"); r.valid()) troot = r;
    if (!troot.isObject()) troot.fail("a template object");
    s.scopes.emplace_back();
    Scope& inner = s.scopes.back();
    inner.deferInto(s.root);
    GameObject* o = buildObject(s, troot, parent, inner);
    --s.depth;
    s.chain.pop_back();
    // The copy's own keys override the template root.
    applyObjectProps(*o, keys);
    applyComponents(*o, keys.components, outer, true);
    const JsonView& ov = keys.overrides;
    if (ov.valid()) {
        if (!ov.isObject()) ov.fail("an object of id to changes");
        for (const std::string& id : ov.keys()) {
            GameObject* t = inner.resolveObject(id);
            if (!t) ov.get(id).fail("an id inside the template \"" + path + "\" (\"" + id + "\" is not one)");
            const ObjectKeys change(ov.get(id), false);
            applyObjectProps(*t, change);
            applyComponents(*t, change.components, outer, true);
            const JsonView& kids = change.children;
            for (size_t i = 0; i < kids.size(); ++i) buildObject(s, kids[i], t, outer);
        }
    }
    const JsonView& kids = keys.children;
    if (kids.valid()) {
        if (!kids.isArray()) kids.fail("an array of objects");
        for (size_t i = 0; i < kids.size(); ++i) buildObject(s, kids[i], o, outer);
    }
    if (const JsonView& idv = keys.id; idv.valid()) {
        std::string id = idv.asString();
        registerId(outer, idv, o);
        for (auto& [innerId, obj] : inner.ids)
            if (obj != o) outer.ids[id + "." + innerId] = obj;
    }
    return o;
}

GameObject* buildObject(Session& s, const JsonView& j, GameObject* parent, Scope& scope) {
    if (!j.isObject()) j.fail("an object");
    Engine& e = Engine::get();
    // A generated object's keys are its generator's parameters; the generator checks them.
    if (j.find("generate").valid()) {
        std::string g = j.get("generate").asString();
        auto it = generators().find(g);
        if (it == generators().end()) j.get("generate").fail("a known generator (\"" + g + "\" is not registered)");
        const std::string key = j.file() + "\n" + j.dump();
        if (it->second.shape && s.depth == 0 && &scope == &s.root)
            if (GameObject* o = buildShaped(s, j, it->second, g, key, parent, scope)) return o;
        std::shared_ptr<JsonDocument> doc = generatedDoc(it->second, g, j, key);
        s.docs.push_back(doc);
        std::shared_ptr<JsonDocument> outerDoc = std::exchange(s.generatedDoc, doc);
        GameObject* built = buildObject(s, doc->root(), parent, scope);
        s.generatedDoc = std::move(outerDoc);
        return built;
    }
    const ObjectKeys keys(j, true);
    if (keys.templ.valid()) return buildTemplateCopy(s, j, keys, parent, scope);
    const JsonView &idv = keys.id, &namev = keys.name, &activev = keys.active;
    if (s.built.size() >= SceneLoader::kMaxObjectsPerLoad) {
        // Templates that copy templates grow without bound (each copying the next four times
        // makes millions): stop before the memory runs out, naming where the copies came from.
        std::string chain;
        for (const std::string& t : s.chain) chain += (chain.empty() ? "" : " > ") + t;
        throw LoadError(j.where() + ": the load would build more than " +
                        std::to_string(SceneLoader::kMaxObjectsPerLoad) + " objects" + " (template chain: " + chain +
                        ")");
    }
    GameObject* o =
        e.createObject(namev.valid() ? namev.asString() : (idv.valid() ? idv.asString() : "Object"), parent);
    s.built.push_back(Ref<GameObject>(o));
    if (idv.valid()) registerId(scope, idv, o);
    bool active = !activev.valid() || activev.asBool();
    // Children are built under an object that is already in place; the active flag comes last.
    applyObjectProps(*o, keys);
    o->setActive(true);
    applyComponents(*o, keys.components, scope, false);
    const JsonView& kids = keys.children;
    if (kids.valid() && !kids.isArray()) kids.fail("an array of objects");
    const JsonView& lazyv = keys.lazy;
    const bool lazy = lazyv.valid() && lazyv.asBool();
    if (lazy && !active && kids.valid() && kids.size() > 0 && &scope == &s.root) {
        auto l = std::make_shared<LazyChildren>();
        l->kids = kids;
        bool counted = false;
        if (s.generatedDoc && s.depth == 0) {
            CachedCount& c = lazyCountCache()[kids.identity()];
            if (!c.doc) {
                c.doc = s.generatedDoc;
                c.ok = scenecount::countList(kids, c.count);
            }
            counted = c.ok;
            l->count = c.count;
        } else {
            counted = s.depth == 0 && scenecount::countList(kids, l->count);
        }
        if (counted) {
            l->first = e.reserveCreationNumbers(l->count.objects, l->count.components);
            s.lazy.push_back(l);
            o->setActive(false);
            o->deferChildren([l](GameObject& self) { buildLazyChildren(self, *l); });
            return o;
        }
    }
    if (kids.valid())
        for (size_t i = 0; i < kids.size(); ++i) buildObject(s, kids[i], o, scope);
    o->setActive(active);
    return o;
}

void buildLazyChildren(GameObject& o, const LazyChildren& p) {
    Engine& e = Engine::get();
    Session s;
    s.chain.push_back(o.path());
    if (p.ids)
        for (auto& [id, r] : *p.ids)
            if (GameObject* g = r.get()) s.root.ids[id] = g;
    e.beginBuild();
    const Engine::ReservedBuild reserved = e.beginReservedBuild(p.first);
    try {
        s.guard([&] {
            const JsonView kids = p.generator ? generatedChildren(p) : p.kids;
            for (size_t i = 0; i < kids.size(); ++i) buildObject(s, kids[i], &o, s.root);
            s.root.runDeferred();
            finishLazy(s);
            return 0;
        });
    } catch (...) {
        e.endReservedBuild(reserved);
        e.endBuild();
        throw;
    }
    const Engine::CreationNumbers reached = e.endReservedBuild(reserved);
    e.endBuild();
    if (reached.object != p.first.object + p.count.objects ||
        reached.component != p.first.component + p.count.components)
        Log::warning(o.path() + ": its children made " + std::to_string(reached.object - p.first.object) +
                     " objects and " + std::to_string(reached.component - p.first.component) + " components where " +
                     std::to_string(p.count.objects) + " and " + std::to_string(p.count.components) +
                     " were expected; their creation order differs from a build with the scene");
}

std::vector<GameObject*> buildFromDoc(const std::shared_ptr<JsonDocument>& doc) {
    JsonView r = doc->root();
    if (!r.isObject()) r.fail("a scene object with \"objects\"");
    for (const std::string& k : r.keys())
        if (k != "objects" && k != "settings")
            r.get(k).fail("\"objects\" or \"settings\" (\"" + k + "\" is not a scene key)");
    JsonView settings = r.get("settings");
    if (settings.valid()) {
        if (!settings.isObject()) settings.fail("an object of scene settings");
        for (const std::string& k : settings.keys()) {
            auto it = settingsHandlers().find(k);
            if (it == settingsHandlers().end())
                settings.get(k).fail("a known scene setting (\"" + k + "\" is not one)");
            it->second(settings.get(k));
        }
    }
    JsonView objs = r.get("objects");
    if (!objs.isArray()) objs.fail("an array of objects");
    generated::makeGeneratedAhead(objs);
    Session s;
    s.chain.push_back(r.file());
    return s.guard([&] {
        std::vector<GameObject*> roots;
        for (size_t i = 0; i < objs.size(); ++i) roots.push_back(buildObject(s, objs[i], nullptr, s.root));
        s.root.runDeferred();
        finishLazy(s);
        return roots;
    });
}

} // namespace

namespace {
// Scene files by path with the text they were parsed from: a scene loaded again (a restart)
// whose file still holds the same bytes reuses the parsed document.
struct ParsedScene {
    std::string text;
    std::shared_ptr<JsonDocument> doc;
};
std::unordered_map<std::string, ParsedScene>& sceneCache() {
    // Process-wide and never freed: the process ends without taking it apart.
    static auto* c = new std::unordered_map<std::string, ParsedScene>;
    return *c;
}
} // namespace

std::vector<GameObject*> SceneLoader::buildScene(const std::string& path) {
    std::string text = JsonDocument::readFile(path);
    ParsedScene& cached = sceneCache()[path];
    if (!cached.doc || cached.text != text) {
        cached.doc = nullptr;
        auto doc = JsonDocument::parse(text, path);
        // A document that warned is parsed again next time, so the warning is given again.
        if (!doc->warned()) {
            cached.text = std::move(text);
            cached.doc = doc;
        }
        return buildFromDoc(doc);
    }
    return buildFromDoc(cached.doc);
}

std::vector<GameObject*> SceneLoader::buildSceneText(const std::string& text, const std::string& fileName) {
    auto doc = JsonDocument::parse(text, fileName);
    return buildFromDoc(doc);
}

namespace {
// Builds a copy of a template, optionally placed, and starts it (its moments run after placing).
GameObject* buildCopy(const AssetRef& ref, GameObject* parent, const Vec3* position, const Quat* rotation) {
    if (ref.empty()) throw LoadError("instantiate: the template reference is empty");
    if (!Content::exists(ref.path)) throw LoadError(Content::path(ref.path) + ": template file not found");
    Engine& e = Engine::get();
    auto doc = loadDoc(ref.path);
    JsonView troot = doc->root();
    if (troot.has("root")) troot = troot.get("root");
    Session s;
    s.chain.push_back(ref.path);
    e.beginBuild();
    GameObject* o = nullptr;
    try {
        o = s.guard([&] {
            GameObject* copy = buildObject(s, troot, parent, s.root);
            s.root.runDeferred();
            finishLazy(s);
            if (position) copy->transform().setPosition(*position);
            if (rotation) copy->transform().setRotation(*rotation);
            return copy;
        });
    } catch (...) {
        e.endBuild();
        throw;
    }
    e.endBuild();
    e.startObjects({o});
    return o;
}
} // namespace

GameObject* SceneLoader::instantiate(const AssetRef& ref, GameObject* parent) {
    return buildCopy(ref, parent, nullptr, nullptr);
}

GameObject* SceneLoader::instantiate(const AssetRef& ref, const Vec3& position, const Quat& rotation,
                                     GameObject* parent) {
    // Placed before its moments run, as if it had been made there.
    return buildCopy(ref, parent, &position, &rotation);
}

void SceneLoader::registerGenerator(const std::string& name, Generator g, bool anyThread, Shaper shaper) {
    generators()[name] = {std::move(g), anyThread, std::move(shaper)};
}

bool SceneLoader::countObjects(const std::string& text, const std::string& where, uint64_t& objects,
                               uint64_t& components) {
    try {
        auto doc = JsonDocument::parse(text, where);
        const JsonView root = doc->root();
        Count n;
        if (!(root.isArray() ? scenecount::countList(root, n) : scenecount::countOne(root, n))) return false;
        objects = n.objects;
        components = n.components;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SceneLoader::registerSettings(const std::string& key, SettingsHandler h) {
    settingsHandlers()[key] = std::move(h);
}

void SceneLoader::clearCache() {
    cache().clear();
    namedCache().clear();
    generated::clearGenerated();
    scenecount::clearCache();
    lazyCountCache().clear();
    sceneCache().clear();
}

} // namespace eng
