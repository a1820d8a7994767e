#pragma once
// The renderer's GLSL sources and their compiling (internal to the GL backend).
#include <epoxy/gl.h>

#include <string>

namespace eng::glsl {

extern const char* const kMeshVs;
extern const char* const kPlacedVs;
extern const char* const kMeshFs;
extern const char* const kBillboardFs;
extern const char* const k2dVs;
extern const char* const k2dFs;

// A program from the two bodies with "#version 330 core" and the defines put before each; 0 with
// the reason (naming the program) in error.
GLuint link(const char* vsBody, const char* fsBody, const std::string& defines, const char* name, std::string& error);

} // namespace eng::glsl
