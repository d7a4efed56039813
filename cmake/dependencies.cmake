# Third-party packages, found the way this machine's Debian packages allow (docs/build.md).

find_package(PkgConfig REQUIRED)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
find_package(PNG REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(Threads REQUIRED)

# Debian's BulletConfig.cmake is broken; CMake's own find module works.
find_package(Bullet REQUIRED MODULE)
add_library(lurk_bullet INTERFACE)
target_include_directories(lurk_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(lurk_bullet INTERFACE ${BULLET_LIBRARIES})

# Recast/Detour ship neither a CMake config nor a .pc file.
find_path(RECAST_INCLUDE_DIR DetourCrowd.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(RECAST_LIBRARY Recast REQUIRED)
find_library(DETOUR_LIBRARY Detour REQUIRED)
find_library(DETOUR_CROWD_LIBRARY DetourCrowd REQUIRED)
add_library(lurk_recast INTERFACE)
target_include_directories(lurk_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(lurk_recast INTERFACE ${DETOUR_CROWD_LIBRARY} ${DETOUR_LIBRARY} ${RECAST_LIBRARY})

if(LURK_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LURK_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
