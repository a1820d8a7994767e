/*
 * Predicts how many objects and components buildObject would create for a piece of scene JSON. The
 * walk adds totals to the caller's Count, while a CountScope remembers the component types of each
 * object, because overrides merge by type. A template's result is cached and reused for later
 * copies. The rules here must change together with buildObject, buildTemplateCopy and
 * applyComponents; when the numbers disagree, buildLazyChildren logs a warning about creation
 * order.
 */
#include "engine/core/SceneCount.h"

#include "eng/core/Content.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eng::scenecount {

namespace {

// Component types per counted object; ids name the slot of the object they belong to.
struct CountScope {
    std::unordered_map<std::string, size_t> ids;
    std::vector<std::vector<std::string>> types;
    size_t add(std::vector<std::string> t) {
        types.push_back(std::move(t));
        return types.size() - 1;
    }
};

struct TemplateShape {
    bool ok = false;
    Count count;
    CountScope scope;
    size_t root = 0;
};

std::unordered_map<std::string, std::shared_ptr<TemplateShape>>& shapeCache() {
    // Process-wide and never freed: the process ends without taking it apart.
    static auto* c = new std::unordered_map<std::string, std::shared_ptr<TemplateShape>>;
    return *c;
}

constexpr size_t kNoCount = static_cast<size_t>(-1);

size_t countObject(const JsonView& j, Count& n, CountScope& scope, int depth);

// Failures are cached too, so a template that cannot be counted is not walked again until
// clearCache. A shape is stored only once finished, so a template that includes itself recurses
// until the depth limit in countObject stops it.
const TemplateShape& templateShape(const std::string& path, int depth) {
    const std::string full = Content::path(path);
    auto& c = shapeCache();
    if (auto it = c.find(full); it != c.end()) return *it->second;
    auto shape = std::make_shared<TemplateShape>();
    try {
        auto doc = sceneload::loadDoc(path);
        JsonView troot = doc->root();
        if (troot.has("root")) troot = troot.get("root");
        // Depth rises here alone, so it measures template nesting and not how deep children sit.
        shape->root = countObject(troot, shape->count, shape->scope, depth + 1);
        shape->ok = shape->root != kNoCount;
    } catch (const std::exception&) {
        shape->ok = false; // the build reports it
    }
    c[full] = shape;
    return *shape;
}

// Component entries merged into an object of these types: the new types are added.
void countMerge(std::vector<std::string>& types, const JsonView& list, Count& n) {
    if (!list.valid()) return;
    if (!list.isArray()) throw LoadError("");
    for (size_t i = 0; i < list.size(); ++i) {
        std::string tn = list[i].get("type").asString();
        // Types {A} merged with entries A, B, B add one component: the loader updates an existing
        // component of the same type, so just the first B is created.
        if (std::find(types.begin(), types.end(), tn) == types.end()) {
            types.push_back(std::move(tn));
            ++n.components;
        }
    }
}

bool countChildren(const JsonView& kids, Count& n, CountScope& scope, int depth) {
    if (!kids.valid()) return true;
    if (!kids.isArray()) return false;
    for (size_t i = 0; i < kids.size(); ++i)
        if (countObject(kids[i], n, scope, depth) == kNoCount) return false;
    return true;
}

// Counts what buildObject makes of `j`; returns the slot of its types, or kNoCount.
size_t countObject(const JsonView& j, Count& n, CountScope& scope, int depth) {
    if (depth > 16 || !j.isObject() || j.find("generate").valid()) return kNoCount;
    if (JsonView tv = j.find("template"); tv.valid()) {
        const std::string path = tv.asString();
        if (!Content::exists(path)) return kNoCount;
        const TemplateShape& t = templateShape(path, depth);
        if (!t.ok) return kNoCount;
        n.objects += t.count.objects;
        n.components += t.count.components;
        JsonView ov = j.find("overrides");
        // The copy's changes to the template's types, by slot (the template's own stay as read).
        std::vector<std::pair<size_t, std::vector<std::string>>> changed;
        // Copies a slot's types on the first request and returns that copy. Use the reference
        // before the next call, which may grow changed and move its elements.
        auto typesOf = [&](size_t slot) -> std::vector<std::string>& {
            for (auto& [at, types] : changed)
                if (at == slot) return types;
            changed.emplace_back(slot, t.scope.types[slot]);
            return changed.back().second;
        };
        countMerge(typesOf(t.root), j.find("components"), n);
        if (ov.valid()) {
            if (!ov.isObject()) return kNoCount;
            for (const std::string& id : ov.keys()) {
                auto it = t.scope.ids.find(id);
                if (it == t.scope.ids.end()) return kNoCount;
                JsonView change = ov.get(id);
                countMerge(typesOf(it->second), change.find("components"), n);
                // Children added by an override go into the outer scope, as in buildTemplateCopy,
                // so their ids get no prefix.
                if (!countChildren(change.find("children"), n, scope, depth)) return kNoCount;
            }
        }
        if (!countChildren(j.find("children"), n, scope, depth)) return kNoCount;
        const size_t slot = scope.add(typesOf(t.root));
        if (JsonView idv = j.find("id"); idv.valid()) {
            const std::string id = idv.asString();
            scope.ids[id] = slot;
            // A copy with id "car" makes the template's "wheel" reachable as "car.wheel" for
            // overrides further out. The root is skipped because the id itself names it.
            for (auto& [innerId, innerSlot] : t.scope.ids)
                if (innerSlot != t.root) scope.ids[id + "." + innerId] = scope.add(typesOf(innerSlot));
        }
        return slot;
    }
    ++n.objects;
    std::vector<std::string> types;
    JsonView list = j.find("components");
    if (list.valid()) {
        if (!list.isArray()) return kNoCount;
        // Repeated types count each time here, because a fresh object's components are added
        // without merging.
        for (size_t i = 0; i < list.size(); ++i) types.push_back(list[i].get("type").asString());
        n.components += list.size();
    }
    const size_t slot = scope.add(std::move(types));
    if (JsonView idv = j.find("id"); idv.valid()) scope.ids[idv.asString()] = slot;
    if (!countChildren(j.find("children"), n, scope, depth)) return kNoCount;
    return slot;
}

} // namespace

// The template counts and the loader's template files are shared: objects told ahead on worker
// threads count one at a time.
namespace {
std::mutex g_counting;
} // namespace

// On false, n may already hold part of the total and must not be used. The recursive helpers must
// not take the lock themselves, as one thread cannot lock a std::mutex twice.
bool countList(const JsonView& list, Count& n) {
    const std::lock_guard<std::mutex> lock(g_counting);
    try {
        CountScope scope;
        return countChildren(list, n, scope, 0);
    } catch (const std::exception&) {
        return false;
    }
}

bool countOne(const JsonView& object, Count& n) {
    const std::lock_guard<std::mutex> lock(g_counting);
    try {
        CountScope scope;
        return countObject(object, n, scope, 0) != kNoCount;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the lock so that no count in progress loses a TemplateShape it still refers to.
void clearCache() {
    const std::lock_guard<std::mutex> lock(g_counting);
    shapeCache().clear();
}

} // namespace eng::scenecount
