# Every dependency is a Debian 12 package; scripts/install-deps installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(GLM REQUIRED IMPORTED_TARGET glm)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)

# Recast/Detour ship neither CMake nor pkg-config files.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast Detour DetourCrowd DetourTileCache)
  find_library(RECAST_${lib}_LIBRARY ${lib} REQUIRED)
endforeach()
add_library(recast INTERFACE)
target_include_directories(recast INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(recast INTERFACE ${RECAST_DetourTileCache_LIBRARY} ${RECAST_DetourCrowd_LIBRARY}
  ${RECAST_Detour_LIBRARY} ${RECAST_Recast_LIBRARY})

find_file(RS_FONT_FILE DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED)
find_file(RS_FONT_BOLD_FILE DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED)

if(RS_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(RS_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
