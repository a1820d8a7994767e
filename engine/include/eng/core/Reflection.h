#pragma once
// The component registry: every component type registers a factory, its fields (so scene files
// can set them) and its callable methods (so scene files can bind actions to them).
//
//   RS_COMPONENT(PlayerStateMachine) {
//       t.field("StaticShootTime", &PlayerStateMachine::StaticShootTime);
//       t.method("SetShootTime", &PlayerStateMachine::SetShootTime);
//   }
#include "eng/core/Component.h"
#include "eng/core/Json.h"
#include "eng/core/Layers.h"
#include "eng/core/Math.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace eng {

// A constant argument of a bound action: none, int, bool, float or text.
using ActionArg = std::variant<std::monostate, int32_t, bool, float, std::string>;

// What a loader needs while it decodes fields: the objects of the file by id, and a list of
// references to resolve once every object exists.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // The object named by a reference text ("@id"); nullptr when unknown (after resolve()).
    virtual GameObject* resolveObject(const std::string& id) const = 0;
    // Work to do once every object of the file exists (reference resolution). Work deferred
    // while a field is decoded belongs to that field: when the same field is decoded again (a
    // copy overriding what its template set), the earlier work is dropped, because it points
    // into storage the new value has replaced.
    void defer(std::function<void()> fn) {
        LoadContext& r = root();
        r.deferred_.push_back({r.field_, r.field_ ? r.fieldGen_[r.field_] : 0u, std::move(fn)});
    }
    void runDeferred() {
        for (size_t i = 0; i < deferred_.size(); ++i) {
            if (deferred_[i].field && fieldGen_[deferred_[i].field] != deferred_[i].gen) continue;
            auto fn = std::move(deferred_[i].fn);
            fn();
        }
        deferred_.clear();
        fieldGen_.clear();
    }
    // Nested scopes (template copies) hand their deferred work to the outermost context.
    void deferInto(LoadContext& outer) { root_ = &outer.root(); }

    // Marks the decoding of one field; `storage` is the field's address in its component.
    class FieldScope {
    public:
        FieldScope(LoadContext& ctx, const void* storage) : r_(ctx.root()), saved_(r_.field_) {
            r_.field_ = storage;
            ++r_.fieldGen_[storage];
        }
        ~FieldScope() { r_.field_ = saved_; }
        FieldScope(const FieldScope&) = delete;
        FieldScope& operator=(const FieldScope&) = delete;

    private:
        LoadContext& r_;
        const void* saved_;
    };

private:
    struct Deferred {
        const void* field;
        uint32_t gen;
        std::function<void()> fn;
    };
    LoadContext& root() { return root_ ? *root_ : *this; }
    std::vector<Deferred> deferred_;
    std::unordered_map<const void*, uint32_t> fieldGen_;
    const void* field_ = nullptr;
    LoadContext* root_ = nullptr;
};

// A reference to a content file (a template), loaded when needed.
struct AssetRef {
    std::string path;
    bool empty() const { return path.empty(); }
    bool operator==(const AssetRef&) const = default;
};

class ComponentType {
public:
    struct Field {
        std::string name;
        std::function<void(Component&, const JsonView&, LoadContext&)> decode;
    };
    struct Method {
        std::string name;
        std::function<void(Component&, const ActionArg&)> call;
        // Kind of argument it takes: 0 none, 1 int, 2 bool, 3 float, 4 text.
        int argKind = 0;
    };

    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<Field> fields;
    std::vector<Method> methods;
    const ComponentType* base = nullptr;

    const Field* findField(std::string_view n) const;
    const Method* findMethod(std::string_view n) const;
};

class ComponentRegistry {
public:
    static void add(std::unique_ptr<ComponentType> type);
    static const ComponentType* find(std::string_view name);
    static const ComponentType* typeOf(const Component& c);
    static std::string nameOf(const Component& c);
    static std::vector<std::string> names();
};

// ---------------------------------------------------------------------------------------------
// Field decoding. Specialise FieldCodec<T> for a new field type, or describe a plain struct
// with RS_RECORD (below).

template <class T, class = void>
struct FieldCodec;

template <class T>
struct RecordInfo {
    using Decoder = std::function<void(T&, const JsonView&, LoadContext&)>;
    static std::vector<std::pair<std::string, Decoder>>& fields() {
        static std::vector<std::pair<std::string, Decoder>> f;
        return f;
    }
};

template <class T>
struct EnumInfo {
    static std::vector<std::pair<std::string, int>>& names() {
        static std::vector<std::pair<std::string, int>> n;
        return n;
    }
};

template <>
struct FieldCodec<bool> {
    static void decode(bool& v, const JsonView& j, LoadContext&) { v = j.asBool(); }
};
template <>
struct FieldCodec<int32_t> {
    static void decode(int32_t& v, const JsonView& j, LoadContext&) { v = j.asInt(); }
};
template <>
struct FieldCodec<float> {
    static void decode(float& v, const JsonView& j, LoadContext&) { v = j.asFloat(); }
};
template <>
struct FieldCodec<std::string> {
    static void decode(std::string& v, const JsonView& j, LoadContext&) { v = j.asString(); }
};
void decodeVec(float* out, int n, const JsonView& j);
template <>
struct FieldCodec<Vec2> {
    static void decode(Vec2& v, const JsonView& j, LoadContext&) { decodeVec(&v.x, 2, j); }
};
template <>
struct FieldCodec<Vec3> {
    static void decode(Vec3& v, const JsonView& j, LoadContext&) { decodeVec(&v.x, 3, j); }
};
template <>
struct FieldCodec<Vec4> {
    static void decode(Vec4& v, const JsonView& j, LoadContext&) { decodeVec(&v.x, 4, j); }
};
// Colours: [r, g, b, a] as floats 0..1, or "#rrggbb" / "#rrggbbaa".
void decodeColor(Color& c, const JsonView& j);
template <>
struct FieldCodec<Color> {
    static void decode(Color& v, const JsonView& j, LoadContext&) { decodeColor(v, j); }
};
template <>
struct FieldCodec<AssetRef> {
    static void decode(AssetRef& v, const JsonView& j, LoadContext&) { v.path = j.isNull() ? "" : j.asString(); }
};
void decodeLayerMask(LayerMask& m, const JsonView& j);
template <>
struct FieldCodec<LayerMask> {
    static void decode(LayerMask& v, const JsonView& j, LoadContext&) { decodeLayerMask(v, j); }
};
template <class T>
struct FieldCodec<std::vector<T>> {
    static void decode(std::vector<T>& v, const JsonView& j, LoadContext& ctx) {
        if (!j.isArray()) j.fail("an array");
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) FieldCodec<T>::decode(v[i], j[i], ctx);
    }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void decode(T& v, const JsonView& j, LoadContext&) {
        const auto& names = EnumInfo<T>::names();
        std::string all;
        for (auto& [name, value] : names) all += (all.empty() ? "" : ", ") + name;
        if (j.isInteger()) {
            // A number must be one of the named values (any number when none are named).
            int32_t n = j.asInt();
            bool known = names.empty();
            for (auto& [name, value] : names) known |= value == n;
            if (!known) j.fail("one of " + all + " or its number (" + std::to_string(n) + " is none of them)");
            v = static_cast<T>(n);
            return;
        }
        if (!j.isString()) j.fail("one of " + (all.empty() ? std::string("the enumeration's numbers") : all));
        std::string s = j.asString();
        for (auto& [name, value] : names)
            if (name == s) {
                v = static_cast<T>(value);
                return;
            }
        j.fail("one of " + (all.empty() ? std::string("the enumeration's numbers") : all) + " (\"" + s +
               "\" is none of them)");
    }
};

// Reference texts: "@id" names an object of the same file; "@id:Type" a component on it.
// A Ref to a component without ":Type" takes the first component of that type on the object.
// null (or an absent field) leaves the reference empty.
struct RefText {
    std::string id;
    std::string type;
};
RefText parseRefText(const JsonView& j);
[[noreturn]] void failRef(const JsonView& j, const std::string& what);

template <class T>
struct FieldCodec<Ref<T>> {
    static void decode(Ref<T>& v, const JsonView& j, LoadContext& ctx) {
        v.reset();
        if (j.isNull()) return;
        RefText r = parseRefText(j);
        Ref<T>* target = &v;
        JsonView where = j;
        ctx.defer([target, r, where, &ctx] {
            GameObject* o = ctx.resolveObject(r.id);
            if (!o) failRef(where, "no object with id \"" + r.id + "\" in this file");
            if constexpr (std::is_same_v<T, GameObject>) {
                *target = Ref<GameObject>(o);
            } else {
                T* found = nullptr;
                for (auto& c : o->components())
                    if (auto* t = dynamic_cast<T*>(c.get())) {
                        if (r.type.empty() || c->typeName() == r.type) {
                            found = t;
                            break;
                        }
                    }
                if (!found)
                    failRef(where, "object \"" + r.id + "\" has no component of the referenced type" +
                                       (r.type.empty() ? "" : " " + r.type));
                *target = Ref<T>(found);
            }
        });
    }
};

// Plain structs used as fields derive from Record and are described with RS_RECORD.
struct Record {};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_base_of_v<Record, T>>> {
    static void decode(T& v, const JsonView& j, LoadContext& ctx) {
        if (!j.isObject()) j.fail("an object");
        auto& fields = RecordInfo<T>::fields();
        for (const std::string& key : j.keys()) {
            bool found = false;
            for (auto& [name, dec] : fields)
                if (name == key) {
                    dec(v, j.get(key), ctx);
                    found = true;
                    break;
                }
            if (!found) j.get(key).fail("a known field name (this record has no field \"" + key + "\")");
        }
    }
};

// ---------------------------------------------------------------------------------------------
template <class C>
class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& t) : t_(t) {}

    template <class M>
    TypeBuilder& field(const std::string& name, M C::*member) {
        t_.fields.push_back({name, [member](Component& c, const JsonView& j, LoadContext& ctx) {
                                 M& storage = static_cast<C&>(c).*member;
                                 LoadContext::FieldScope scope(ctx, &storage);
                                 FieldCodec<M>::decode(storage, j, ctx);
                             }});
        return *this;
    }
    template <class B, class M>
    TypeBuilder& field(const std::string& name, M B::*member) {
        static_assert(std::is_base_of_v<B, C>);
        t_.fields.push_back({name, [member](Component& c, const JsonView& j, LoadContext& ctx) {
                                 M& storage = static_cast<C&>(c).*member;
                                 LoadContext::FieldScope scope(ctx, &storage);
                                 FieldCodec<M>::decode(storage, j, ctx);
                             }});
        return *this;
    }
    TypeBuilder& method(const std::string& name, void (C::*fn)()) {
        t_.methods.push_back({name, [fn](Component& c, const ActionArg&) { (static_cast<C&>(c).*fn)(); }, 0});
        return *this;
    }
    TypeBuilder& method(const std::string& name, void (C::*fn)(int32_t)) {
        t_.methods.push_back({name,
                              [fn](Component& c, const ActionArg& a) {
                                  const int32_t* v = std::get_if<int32_t>(&a);
                                  (static_cast<C&>(c).*fn)(v ? *v : 0);
                              },
                              1});
        return *this;
    }
    TypeBuilder& method(const std::string& name, void (C::*fn)(bool)) {
        t_.methods.push_back({name,
                              [fn](Component& c, const ActionArg& a) {
                                  const bool* v = std::get_if<bool>(&a);
                                  (static_cast<C&>(c).*fn)(v ? *v : false);
                              },
                              2});
        return *this;
    }
    TypeBuilder& method(const std::string& name, void (C::*fn)(float)) {
        t_.methods.push_back({name,
                              [fn](Component& c, const ActionArg& a) {
                                  float f = 0;
                                  if (auto* v = std::get_if<float>(&a)) f = *v;
                                  else if (auto* i = std::get_if<int32_t>(&a)) f = static_cast<float>(*i);
                                  (static_cast<C&>(c).*fn)(f);
                              },
                              3});
        return *this;
    }
    TypeBuilder& method(const std::string& name, void (C::*fn)(const std::string&)) {
        t_.methods.push_back({name,
                              [fn](Component& c, const ActionArg& a) {
                                  const std::string* v = std::get_if<std::string>(&a);
                                  (static_cast<C&>(c).*fn)(v ? *v : std::string());
                              },
                              4});
        return *this;
    }
    // Fields and methods of a registered base type are inherited by name lookup.
    TypeBuilder& base(const std::string& baseName) {
        t_.base = ComponentRegistry::find(baseName);
        return *this;
    }

private:
    ComponentType& t_;
};

template <class C>
struct ComponentRegistrar {
    ComponentRegistrar(const char* name, void (*describe)(TypeBuilder<C>&)) {
        auto t = std::make_unique<ComponentType>();
        t->name = name;
        t->type = typeid(C);
        if constexpr (!std::is_abstract_v<C>)
            t->create = [] {
                auto c = std::make_unique<C>();
                noteHandlers(*c);
                return std::unique_ptr<Component>(std::move(c));
            };
        TypeBuilder<C> b(*t);
        describe(b);
        ComponentRegistry::add(std::move(t));
    }
};

template <class T>
struct RecordBuilder {
    template <class M>
    RecordBuilder& field(const std::string& name, M T::*member) {
        RecordInfo<T>::fields().push_back(
            {name, [member](T& v, const JsonView& j, LoadContext& ctx) { FieldCodec<M>::decode(v.*member, j, ctx); }});
        return *this;
    }
};

template <class T>
struct RecordRegistrar {
    explicit RecordRegistrar(void (*describe)(RecordBuilder<T>&)) {
        RecordBuilder<T> b;
        describe(b);
    }
};

template <class E>
struct EnumRegistrar {
    EnumRegistrar(std::initializer_list<std::pair<const char*, int>> names) {
        for (auto& [n, v] : names) EnumInfo<E>::names().push_back({n, v});
    }
};

} // namespace eng

#define RS_CONCAT_INNER(a, b) a##b
#define RS_CONCAT(a, b) RS_CONCAT_INNER(a, b)

// Registers a component type under its class name. The body receives `t`, a TypeBuilder.
#define RS_COMPONENT(Class)                                                                                            \
    static void RS_CONCAT(rsDescribe_, Class)(::eng::TypeBuilder<Class> & t);                                          \
    static ::eng::ComponentRegistrar<Class> RS_CONCAT(rsRegistrar_, Class)(#Class, &RS_CONCAT(rsDescribe_, Class));    \
    static void RS_CONCAT(rsDescribe_, Class)([[maybe_unused]] ::eng::TypeBuilder<Class> & t)

// Describes a plain struct used as a field (a list of records in a scene file). Body gets `r`.
#define RS_RECORD(Struct)                                                                                              \
    static void RS_CONCAT(rsDescribeRecord_, Struct)(::eng::RecordBuilder<Struct> & r);                                \
    static ::eng::RecordRegistrar<Struct> RS_CONCAT(rsRecordRegistrar_,                                                \
                                                    Struct)(&RS_CONCAT(rsDescribeRecord_, Struct));                    \
    static void RS_CONCAT(rsDescribeRecord_, Struct)([[maybe_unused]] ::eng::RecordBuilder<Struct> & r)

// Names for an enumeration's values in scene files: RS_ENUM(Setting, {{"Joystick", 0}, ...});
#define RS_ENUM(Enum, ...) static ::eng::EnumRegistrar<Enum> RS_CONCAT(rsEnumRegistrar_, __LINE__)(__VA_ARGS__)
