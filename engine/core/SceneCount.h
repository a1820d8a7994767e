#pragma once
// What a build makes of scene objects, counted without building them: the objects and components
// a list of OBJECTs makes, template copies counted from their files the way the loader copies
// them. The loader holds creation numbers back with these counts for children built later.
// Whatever cannot be counted for certain (generated objects, unusual overrides, broken entries)
// says false, and the loader builds it at once.
#include "eng/core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace eng {

namespace sceneload {
// A template or scene file by its content path, parsed once (the loader's cache).
std::shared_ptr<JsonDocument> loadDoc(const std::string& relative);
} // namespace sceneload

namespace scenecount {

struct Count {
    uint64_t objects = 0, components = 0;
};

// Adds what the OBJECTs of `list` (an array) make to n.
bool countList(const JsonView& list, Count& n);
// Adds what one OBJECT makes to n.
bool countOne(const JsonView& object, Count& n);
// Drops the counts of template files (with the loader's template cache).
void clearCache();

} // namespace scenecount

} // namespace eng
