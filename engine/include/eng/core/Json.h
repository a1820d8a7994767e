#pragma once
// A read-only view of a parsed JSON document that knows where it is in its file, so that every
// content error can say the file, the JSON location and what was expected. The JSON library
// itself stays inside the engine's .cpp files.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace eng {

class LoadError : public std::runtime_error {
public:
    // The message is kept to one line of valid UTF-8 whatever the file held: control characters
    // and bytes that are not UTF-8 are written as \xNN.
    explicit LoadError(const std::string& message);
};

// `text` with control characters and invalid UTF-8 written as \xNN.
std::string printableText(const std::string& text);

class JsonDocument;

class JsonView {
public:
    JsonView() = default;
    bool valid() const { return node_ != nullptr; }
    bool isNull() const;
    bool isBool() const;
    bool isNumber() const;
    bool isInteger() const;
    bool isString() const;
    bool isArray() const;
    bool isObject() const;
    // What the value is ("number", "string", ...), for messages.
    const char* kindName() const;

    bool asBool() const; // throws LoadError when not a bool
    double asNumber() const; // throws when not a number
    float asFloat() const;
    int32_t asInt() const; // throws when not an integer in range
    std::string asString() const;

    size_t size() const; // array or object size
    JsonView operator[](size_t i) const; // array element
    bool has(const std::string& key) const;
    JsonView get(const std::string& key) const; // invalid view when absent
    // As get(), without working out the place of an absent value (an absent result that is
    // reported names the object it was looked for in): for keys that are mostly absent.
    JsonView find(const char* key) const;
    std::vector<std::string> keys() const;
    // Calls fn(key, value) for every member of an object, in key order (as keys() lists them).
    template <class F>
    void forEachMember(F&& fn) const {
        forEachMemberImpl([](void* context, const std::string& key,
                             const JsonView& value) { (*static_cast<F*>(context))(key, value); },
                          &fn);
    }

    // "file.json: at /objects/2/components/0/speed"
    std::string where() const;
    [[noreturn]] void fail(const std::string& expected) const;
    const std::string& file() const;
    // The JSON pointer of the value (worked out when asked: views are made by the thousand on
    // a load and almost never asked where they are).
    std::string pointer() const;

    // The value's identity inside its document (the same value always gives the same one while
    // the document lives), for caches of what was worked out from a value.
    const void* identity() const { return node_; }

    // Serialises the value (for copies and overrides).
    std::string dump() const;

private:
    friend class JsonDocument;
    // A value that is there (node), or one that is not: the nearest value above it that is
    // (anchor) and the steps below that (missing, a JSON pointer suffix).
    JsonView(const void* node, std::shared_ptr<const JsonDocument> doc, const void* anchor, std::string missing)
        : node_(node), anchor_(anchor), doc_(std::move(doc)), missing_(std::move(missing)) {}
    void forEachMemberImpl(void (*call)(void*, const std::string&, const JsonView&), void* context) const;
    const void* node_ = nullptr;
    const void* anchor_ = nullptr;
    std::shared_ptr<const JsonDocument> doc_;
    std::string missing_;
};

class JsonDocument : public std::enable_shared_from_this<JsonDocument> {
public:
    // Parses text; a syntax error throws LoadError naming the file, line and column.
    static std::shared_ptr<JsonDocument> parse(const std::string& text, const std::string& fileName);
    static std::shared_ptr<JsonDocument> load(const std::string& path);
    // The bytes of a file, with the same errors as load().
    static std::string readFile(const std::string& path);
    ~JsonDocument();
    // The parse reported something (a key given twice): parsing the text again reports it again.
    bool warned() const { return warned_; }
    JsonView root() const;
    const std::string& file() const { return file_; }
    // The document's value at a JSON pointer (for deep copies in the loader).
    const void* raw() const { return data_; }

private:
    JsonDocument() = default;
    std::string file_;
    void* data_ = nullptr;
    bool warned_ = false;
};

} // namespace eng
