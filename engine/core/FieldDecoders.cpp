// Decoders of the field values scene files write in their own forms: vectors, colours ("#rrggbb"),
// layer masks by name, references ("@id:Type").
#include "eng/core/Layers.h"
#include "eng/core/Reflection.h"

#include <string>

namespace eng {

// The length must match exactly: with n = 3, an array of 2 or 4 numbers is refused before out is
// touched. A bad element throws partway, with the earlier ones already stored.
void decodeVec(float* out, int n, const JsonView& j) {
    if (!j.isArray() || static_cast<int>(j.size()) != n) j.fail("an array of " + std::to_string(n) + " numbers");
    for (int i = 0; i < n; ++i) out[i] = j[i].asFloat();
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void decodeColor(Color& c, const JsonView& j) {
    if (j.isString()) {
        std::string s = j.asString();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            // Alpha starts at 255 and stays so for the short form: "#ff8000" runs the loop (7 - 1)
            // / 2 = 3 times and gives 255, 128, 0, 255.
            int v[4] = {0, 0, 0, 255};
            bool ok = true;
            for (size_t k = 0; k < (s.size() - 1) / 2; ++k) {
                int hi = hexDigit(s[1 + 2 * k]), lo = hexDigit(s[2 + 2 * k]);
                if (hi < 0 || lo < 0) ok = false;
                else v[k] = hi * 16 + lo;
            }
            if (ok) {
                c = Color::fromRgba8(v[0], v[1], v[2], v[3]);
                return;
            }
        }
        j.fail("a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
    }
    if (!j.isArray() || (j.size() != 3 && j.size() != 4)) j.fail("a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
    c.r = j[0].asFloat();
    c.g = j[1].asFloat();
    c.b = j[2].asFloat();
    c.a = j.size() == 4 ? j[3].asFloat() : 1.0f;
}

// An integer is taken as the bits themselves, so -1 sets all 32. A list of names is joined bit by
// bit: layers 0 and 3 give 1 | 8 = 9, and an empty list gives 0.
void decodeLayerMask(LayerMask& m, const JsonView& j) {
    if (j.isInteger()) {
        m.bits = static_cast<uint32_t>(j.asInt());
        return;
    }
    if (!j.isArray()) j.fail("a list of layer names or a bit mask");
    m.bits = 0;
    for (size_t i = 0; i < j.size(); ++i) {
        std::string n = j[i].asString();
        int l = Layers::nameToLayer(n);
        if (l < 0) j[i].fail("a layer name listed in build.json (\"" + n + "\" is unknown)");
        m.bits |= 1u << l;
    }
}

// Splits at the first colon: in "@12:Door" it stands at index 3, so the id is the 3 - 1 = 2
// characters after the "@" and the type is "Door". Without a colon the whole rest is the id.
RefText parseRefText(const JsonView& j) {
    std::string s = j.asString();
    if (s.size() < 2 || s[0] != '@') j.fail("a reference \"@id\" or \"@id:Type\"");
    RefText r;
    auto colon = s.find(':');
    r.id = s.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    if (colon != std::string::npos) r.type = s.substr(colon + 1);
    return r;
}

void failRef(const JsonView& j, const std::string& what) { throw LoadError(j.where() + ": broken reference: " + what); }

} // namespace eng
