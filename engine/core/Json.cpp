/*
 * Parses JSON text into a document and reads it through views that can tell where they stand.
 * LocatingParser builds the tree from the library's parse events; JsonDocument owns the result,
 * and JsonView points at one node of it. Looking up something absent gives a view without a node
 * that remembers the nearest present value, so lookups can be chained and the failure comes only
 * when a value is asked for. Problems are thrown as LoadError with the file and either a line and
 * column or a JSON pointer.
 */
#include "eng/core/Json.h"

#include "eng/core/Log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace eng {
using nlohmann::json;

// Nodes are kept as untyped pointers, so p must point at a json and must not be null; callers test
// node_ first.
static const json& J(const void* p) { return *static_cast<const json*>(p); }

// Lets printable ASCII and well-formed UTF-8 through and writes each other byte as an escape, so a
// newline becomes "\x0a" and a message stays on one line.
std::string printableText(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) escape(c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A well-formed sequence: no overlong forms, no surrogates, nothing above U+10FFFF.
        size_t len = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        // The length test comes before the loop, which keeps the look at the following bytes
        // inside the text when a sequence is cut off at its end.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (ok && len >= 3) {
            unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
            // The lead byte alone cannot rule these out: e0 80 would be an overlong form, ed a0
            // begins a surrogate, and f4 90 lies above U+10FFFF.
            if (c == 0xe0) ok = c1 >= 0xa0;
            else if (c == 0xed) ok = c1 < 0xa0;
            else if (c == 0xf0) ok = c1 >= 0x90;
            else if (c == 0xf4) ok = c1 < 0x90;
        }
        if (!ok) {
            escape(c);
            // Skips the one bad byte only, so what follows is judged afresh: e2 followed by "A"
            // gives "\xe2A".
            ++i;
            continue;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
}

LoadError::LoadError(const std::string& message) : std::runtime_error(printableText(message)) {}

// A key as one step of a JSON pointer ("~" and "/" escaped).
static std::string pointerStep(const std::string& key) {
    std::string out;
    for (char c : key) {
        // "a/b~c" becomes "a~1b~0c". Going character by character keeps the "~" of an escape from
        // being escaped again.
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

namespace {

// Content files are nested far less than this; the limit keeps every walk over a document
// (the loader, copies, dumps) well inside the stack whatever a file holds.
constexpr size_t kMaxDepth = 256;

// Builds the document from the library's parse events and knows where it is, so that problems
// the library does not report (a key given twice, nesting too deep) name their place.
class LocatingParser {
public:
    explicit LocatingParser(json& root) : root_(root) {}

    // The library stops parsing as soon as an event handler returns false. put returns an address
    // and never null, so plain values let the parse go on.
    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool v) { return put(v) != nullptr; }
    bool number_integer(json::number_integer_t v) { return put(v) != nullptr; }
    bool number_unsigned(json::number_unsigned_t v) { return put(v) != nullptr; }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(v) != nullptr; }
    bool string(json::string_t& v) { return put(std::move(v)) != nullptr; }
    bool binary(json::binary_t& v) { return put(json::binary(std::move(v))) != nullptr; }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }
    bool key(json::string_t& k) {
        Frame& f = frames_.back();
        // For a repeated key emplace keeps the old entry and gives its position, so the next value
        // overwrites it: {"a": 1, "a": 2} ends with 2 and "/a" is noted as repeated.
        auto [it, fresh] = f.container->get_ref<json::object_t&>().emplace(std::move(k), nullptr);
        f.key = &it->first;
        f.slot = &it->second;
        // Valid JSON, and a quick way to change one value of a block of text; but a typo'd
        // copy of a key is easy to miss, so the loader says so. The last one counts.
        if (!fresh) repeated_.push_back(pointerHere());
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
        // The first message is kept. syntax_ tells parse that the place is a byte offset and not a
        // pointer.
        if (message_.empty()) {
            byte_ = position;
            message_ = ex.what();
            syntax_ = true;
        }
        return false;
    }

    bool syntax() const { return syntax_; }
    size_t byte() const { return byte_; }
    const std::string& message() const { return message_; }
    const std::string& pointer() const { return pointer_; }
    // Keys given more than once in their object (the last one counts), as JSON pointers.
    const std::vector<std::string>& repeatedKeys() const { return repeated_; }

private:
    // One open object or array. The frames run from the root down to the innermost container, and
    // only the last one receives values.
    struct Frame {
        json* container;
        // Objects: the key of the value being read and where that value goes (map nodes stay put).
        const std::string* key = nullptr;
        // Stays null for arrays, which is how put tells that it must append.
        json* slot = nullptr;
    };
    // Stores a value where the document is now. A container stays where it was put while its
    // own values are read, so the frames can point at it.
    json* put(json v) {
        // No container is open yet, so this value is the root of the document.
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = frames_.back();
        if (f.slot) {
            *f.slot = std::move(v);
            return f.slot;
        }
        // Appending may move the earlier elements of this array, but those are finished. Open
        // frames point only at the last element of each enclosing array, and nothing is appended
        // there until the inner container closes.
        f.container->push_back(std::move(v));
        return &f.container->back();
    }
    bool open(json empty) {
        json* c = put(std::move(empty));
        // With 256 containers open, the next one is refused and the message says 257. syntax_
        // stays false, so parse reports the pointer and not a line.
        if (frames_.size() >= kMaxDepth) {
            // The place by its first steps only: the whole pointer would be a line of kilobytes.
            pointer_ = pointerHere(8) + "/...";
            message_ = "values are nested " + std::to_string(frames_.size() + 1) + " deep here; at most " +
                       std::to_string(kMaxDepth) + " levels are read";
            return false;
        }
        frames_.push_back(Frame{c});
        return true;
    }
    // Builds the pointer from the open frames. An array's current element is its last, hence size
    // - 1: a key "a" in the third element of "items" gives "/items/2/a". The steps argument cuts
    // the pointer after that many frames.
    std::string pointerHere(size_t steps = SIZE_MAX) const {
        std::string at;
        for (const Frame& f : frames_) {
            if (steps-- == 0) break;
            at += "/";
            if (f.container->is_object()) at += f.key ? pointerStep(*f.key) : std::string();
            else at += std::to_string(f.container->empty() ? 0 : f.container->size() - 1);
        }
        return at;
    }
    json& root_;
    std::vector<Frame> frames_;
    std::string message_, pointer_;
    std::vector<std::string> repeated_;
    size_t byte_ = 0;
    bool syntax_ = false;
};

} // namespace

std::shared_ptr<JsonDocument> JsonDocument::parse(const std::string& text, const std::string& fileName) {
    auto doc = std::shared_ptr<JsonDocument>(new JsonDocument());
    doc->file_ = fileName;
    // Owns the tree while parsing, so an exception frees it; release hands it to the document,
    // whose destructor deletes it.
    auto value = std::make_unique<json>();
    LocatingParser parser(*value);
    if (json::sax_parse(text, &parser)) {
        doc->warned_ = !parser.repeatedKeys().empty();
        for (const std::string& at : parser.repeatedKeys())
            Log::warning(printableText(fileName + ": at " + at +
                                       ": this key is given more than once in its object; the last one counts"));
        doc->data_ = value.release();
        return doc;
    }
    if (!parser.syntax())
        throw LoadError(fileName + ": at " + (parser.pointer().empty() ? std::string("/") : parser.pointer()) + ": " +
                        parser.message());
    // Work out line and column from the byte offset.
    size_t off = parser.byte() > 0 ? parser.byte() - 1 : 0;
    int line = 1, col = 1;
    for (size_t i = 0; i < off && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    std::string what = parser.message();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." -> "syntax error ..."
    auto pos = what.find("syntax error");
    if (pos != std::string::npos) {
        what = what.substr(pos);
    } else {
        // Not a syntax error: a number too large for any number type ("number overflow ...").
        auto tag = what.find("] ");
        // Drops the library's bracketed tag: the + 2 steps over "] " itself, and without a tag the
        // text is kept whole.
        what = what.substr(tag == std::string::npos ? 0 : tag + 2);
        what = (what.find("overflow") != std::string::npos ? "expected a number of a usable size ("
                                                           : "expected valid JSON (") +
               what + ")";
    }
    throw LoadError(fileName + ": line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what);
}

std::shared_ptr<JsonDocument> JsonDocument::load(const std::string& path) { return parse(readFile(path), path); }

std::string JsonDocument::readFile(const std::string& path) {
    // With an error code these queries report trouble as false and do not throw, so the caller
    // gets a LoadError.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (std::filesystem::exists(path, ec)) throw LoadError(path + ": cannot read it: it is not a file");
        throw LoadError(path + ": cannot read it: there is no such file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LoadError(path + ": cannot read it: " + std::strerror(errno));
    std::stringstream ss;
    ss << in.rdbuf();
    // Tests the file stream and not ss: inserting an empty file sets the fail bit of ss, yet that
    // is no read error and yields an empty string.
    if (in.bad()) throw LoadError(path + ": cannot read it: " + std::strerror(errno));
    return std::move(ss).str();
}

// The cast is needed for the json destructor to run; deleting through a void pointer would not
// call it.
JsonDocument::~JsonDocument() { delete static_cast<json*>(data_); }

// shared_from_this requires that a shared_ptr already owns the document, which parse sees to.
JsonView JsonDocument::root() const { return JsonView(data_, shared_from_this(), nullptr, {}); }

// An absent value counts as null too; kindName tells the two apart as "nothing" and "null".
bool JsonView::isNull() const { return !node_ || J(node_).is_null(); }
bool JsonView::isBool() const { return node_ && J(node_).is_boolean(); }
bool JsonView::isNumber() const { return node_ && J(node_).is_number(); }
bool JsonView::isInteger() const {
    if (!node_) return false;
    const json& j = J(node_);
    if (j.is_number_integer()) return true;
    if (j.is_number_float()) {
        double d = j.get<double>();
        // 3.0 counts as whole and 2.5 does not. The finite test is needed because infinity equals
        // its own truncation.
        return std::isfinite(d) && d == std::trunc(d);
    }
    return false;
}
bool JsonView::isString() const { return node_ && J(node_).is_string(); }
bool JsonView::isArray() const { return node_ && J(node_).is_array(); }
bool JsonView::isObject() const { return node_ && J(node_).is_object(); }

const char* JsonView::kindName() const {
    if (!node_) return "nothing";
    const json& j = J(node_);
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a boolean";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "an array";
    return "an object";
}

const std::string& JsonView::file() const {
    static const std::string none = "<memory>";
    return doc_ ? doc_->file() : none;
}

namespace {
// The pointer of `target` inside `at` (appended to path), found by walking the document.
bool findPath(const json& at, const void* target, std::string& path, size_t depth = 0) {
    // Compares addresses and not contents, so of two equal values the right one is found.
    if (&at == target) return true;
    if (depth >= kMaxDepth) return false;
    const size_t mark = path.size();
    if (at.is_object()) {
        for (auto it = at.begin(); it != at.end(); ++it) {
            path += "/";
            path += pointerStep(it.key());
            if (findPath(it.value(), target, path, depth + 1)) return true;
            // Cuts off the step of a branch that did not hold the target, so path has only the
            // steps leading to it when the search succeeds.
            path.resize(mark);
        }
    } else if (at.is_array()) {
        for (size_t i = 0; i < at.size(); ++i) {
            path += "/";
            path += std::to_string(i);
            if (findPath(at[i], target, path, depth + 1)) return true;
            path.resize(mark);
        }
    }
    return false;
}
} // namespace

std::string JsonView::pointer() const {
    std::string path;
    // An absent view has no node, so the search goes to its anchor and the missing steps are
    // added. With {"x": {}}, asking x for "a" and then for element 2 gives "/x" + "/a/2".
    const void* at = node_ ? node_ : anchor_;
    if (at && doc_ && doc_->raw()) findPath(J(doc_->raw()), at, path);
    return node_ ? path : path + missing_;
}

std::string JsonView::where() const {
    const std::string p = pointer();
    return file() + ": at " + (p.empty() ? std::string("/") : p);
}

// Always throws, so the code after a check in the as... methods can rely on the kind it asked for.
void JsonView::fail(const std::string& expected) const {
    throw LoadError(where() + ": expected " + expected + ", found " + kindName());
}

bool JsonView::asBool() const {
    if (!isBool()) fail("true or false");
    return J(node_).get<bool>();
}

double JsonView::asNumber() const {
    if (!isNumber()) fail("a number");
    return J(node_).get<double>();
}

float JsonView::asFloat() const {
    double d = asNumber();
    // Written as a negated <= so that NaN, for which every such comparison is false, is refused
    // along with values such as 1e39.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
        fail("a number within the range of a float (at most about 3.4e38)");
    return static_cast<float>(d);
}

int32_t JsonView::asInt() const {
    if (!isInteger()) fail("a whole number");
    const json& j = J(node_);
    // Tested first because the library also counts unsigned numbers as integers. Read as int64_t,
    // 18446744073709551615 would turn into -1 and pass the range test.
    if (j.is_number_unsigned()) {
        if (j.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) fail("a whole number within 32 bits");
        return static_cast<int32_t>(j.get<uint64_t>());
    }
    if (j.is_number_integer()) {
        int64_t v = j.get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) fail("a whole number within 32 bits");
        return static_cast<int32_t>(v);
    }
    double d = j.get<double>();
    // A whole number written as a float arrives here: 1e3 gives 1000, while 2147483648.0 is one
    // too many. The limits are exact in a double, and the test must precede the cast, which is
    // undefined outside the range.
    if (d < INT32_MIN || d > INT32_MAX) fail("a whole number within 32 bits");
    return static_cast<int32_t>(d);
}

std::string JsonView::asString() const {
    if (!isString()) fail("a string");
    return J(node_).get<std::string>();
}

size_t JsonView::size() const {
    if (!node_) return 0;
    const json& j = J(node_);
    // The library gives 1 as the size of a string or number; here it is 0, so loops over elements
    // skip them.
    return (j.is_array() || j.is_object()) ? j.size() : 0;
}

JsonView JsonView::operator[](size_t i) const {
    // The bounds must be tested here, since the library's own index operator on a const array does
    // not check them.
    if (!isArray() || i >= J(node_).size()) {
        // Absent: remembered as the steps below the nearest value that is there.
        if (node_) return JsonView(nullptr, doc_, node_, "/" + std::to_string(i));
        return JsonView(nullptr, doc_, anchor_, missing_ + "/" + std::to_string(i));
    }
    return JsonView(&J(node_)[i], doc_, nullptr, {});
}

bool JsonView::has(const std::string& key) const { return isObject() && J(node_).contains(key); }

JsonView JsonView::get(const std::string& key) const {
    if (isObject()) {
        auto it = J(node_).find(key);
        if (it != J(node_).end()) return JsonView(&*it, doc_, nullptr, {});
    }
    if (node_) return JsonView(nullptr, doc_, node_, "/" + pointerStep(key));
    return JsonView(nullptr, doc_, anchor_, missing_ + "/" + pointerStep(key));
}

JsonView JsonView::find(const char* key) const {
    if (isObject()) {
        auto it = J(node_).find(std::string_view(key));
        if (it != J(node_).end()) return JsonView(&*it, doc_, nullptr, {});
        // The object is the anchor but the key is not added, so an error names the object's place;
        // get would name the missing member as well.
        return JsonView(nullptr, doc_, node_, {});
    }
    return get(key);
}

void JsonView::forEachMemberImpl(void (*call)(void*, const std::string&, const JsonView&), void* context) const {
    if (!isObject()) return;
    // The library keeps members sorted by key, so they come in that order and not in the order of
    // the file.
    for (auto it = J(node_).begin(); it != J(node_).end(); ++it)
        call(context, it.key(), JsonView(&it.value(), doc_, nullptr, {}));
}

std::vector<std::string> JsonView::keys() const {
    std::vector<std::string> out;
    if (!isObject()) return out;
    for (auto it = J(node_).begin(); it != J(node_).end(); ++it) out.push_back(it.key());
    return out;
}

// An absent value and a real null give the same text.
std::string JsonView::dump() const { return node_ ? J(node_).dump() : "null"; }

} // namespace eng
