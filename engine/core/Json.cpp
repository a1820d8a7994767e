#include "engine/core/Json.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace eng {
using nlohmann::json;

static const json& J(const void* p) { return *static_cast<const json*>(p); }

std::shared_ptr<JsonDocument> JsonDocument::parse(const std::string& text, const std::string& fileName) {
    auto doc = std::shared_ptr<JsonDocument>(new JsonDocument());
    doc->file_ = fileName;
    try {
        doc->data_ = new json(json::parse(text));
    } catch (const json::parse_error& e) {
        // Work out line and column from the byte offset.
        size_t off = e.byte > 0 ? e.byte - 1 : 0;
        int line = 1, col = 1;
        for (size_t i = 0; i < off && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        auto pos = what.find("syntax error");
        throw LoadError(fileName + ": line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
                        (pos != std::string::npos ? what.substr(pos) : what));
    }
    return doc;
}

std::shared_ptr<JsonDocument> JsonDocument::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LoadError(path + ": cannot open the file");
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), path);
}

JsonDocument::~JsonDocument() { delete static_cast<json*>(data_); }

JsonView JsonDocument::root() const { return JsonView(data_, shared_from_this(), ""); }

bool JsonView::isNull() const { return !node_ || J(node_).is_null(); }
bool JsonView::isBool() const { return node_ && J(node_).is_boolean(); }
bool JsonView::isNumber() const { return node_ && J(node_).is_number(); }
bool JsonView::isInteger() const {
    if (!node_) return false;
    const json& j = J(node_);
    if (j.is_number_integer()) return true;
    if (j.is_number_float()) {
        double d = j.get<double>();
        return d == static_cast<double>(static_cast<long long>(d));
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

std::string JsonView::where() const { return file() + ": at " + (pointer_.empty() ? std::string("/") : pointer_); }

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

float JsonView::asFloat() const { return static_cast<float>(asNumber()); }

int32_t JsonView::asInt() const {
    if (!isInteger()) fail("a whole number");
    double d = J(node_).get<double>();
    if (J(node_).is_number_integer()) {
        long long v = J(node_).get<long long>();
        if (v < INT32_MIN || v > INT32_MAX) fail("a whole number within 32 bits");
        return static_cast<int32_t>(v);
    }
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
    return (j.is_array() || j.is_object()) ? j.size() : 0;
}

JsonView JsonView::operator[](size_t i) const {
    if (!isArray() || i >= J(node_).size()) return JsonView(nullptr, doc_, pointer_ + "/" + std::to_string(i));
    return JsonView(&J(node_)[i], doc_, pointer_ + "/" + std::to_string(i));
}

bool JsonView::has(const std::string& key) const { return isObject() && J(node_).contains(key); }

JsonView JsonView::get(const std::string& key) const {
    if (!isObject()) return JsonView(nullptr, doc_, pointer_ + "/" + key);
    auto it = J(node_).find(key);
    if (it == J(node_).end()) return JsonView(nullptr, doc_, pointer_ + "/" + key);
    return JsonView(&*it, doc_, pointer_ + "/" + key);
}

std::vector<std::string> JsonView::keys() const {
    std::vector<std::string> out;
    if (!isObject()) return out;
    for (auto it = J(node_).begin(); it != J(node_).end(); ++it) out.push_back(it.key());
    return out;
}

std::string JsonView::dump() const { return node_ ? J(node_).dump() : "null"; }

} // namespace eng
