# The third-party libraries of the window host and the screens, under one set
# of names for both builds: vaelmoor_imgui (Dear ImGui with its FreeType font
# builder), vaelmoor_imgui_backends (its GLFW and OpenGL 3 backends),
# vaelmoor_glfw, vaelmoor_stb and vaelmoor_nanosvg. Linux takes Debian's
# packages; Debian has none of them for mingw, so the Windows build compiles
# the source packages tools/setup.sh --windows unpacks into .cache/, built as
# Debian builds its packages. VAELMOOR_GUI_LICENCES lists "name|file" for each
# library compiled in.

set(VAELMOOR_CACHE "${CMAKE_SOURCE_DIR}/.cache")

# The folder tools/setup.sh unpacked source package `name` into.
function(vaelmoor_cached_source out name)
  file(GLOB dirs LIST_DIRECTORIES true "${VAELMOOR_CACHE}/${name}/${name}-*")
  list(FILTER dirs EXCLUDE REGEX "\\.(tar|dsc)")
  if(NOT dirs)
    message(FATAL_ERROR "the source of ${name} is not in .cache/: run tools/setup.sh --windows")
  endif()
  list(GET dirs 0 dir)
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# nanosvg: two headers, the same on both platforms (tools/setup.sh).
set(nanosvg_dir "${VAELMOOR_CACHE}/nanosvg")
if(NOT EXISTS "${nanosvg_dir}/src/nanosvg.h")
  message(FATAL_ERROR "nanosvg is not in .cache/: run tools/setup.sh")
endif()
add_library(vaelmoor_nanosvg INTERFACE)
target_include_directories(vaelmoor_nanosvg SYSTEM INTERFACE "${nanosvg_dir}/src")

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  find_package(OpenGL REQUIRED)
  add_library(vaelmoor_glfw INTERFACE)
  target_link_libraries(vaelmoor_glfw INTERFACE PkgConfig::GLFW)
  add_library(vaelmoor_stb INTERFACE)
  target_link_libraries(vaelmoor_stb INTERFACE PkgConfig::STB)
  # The package's library holds the FreeType font builder.
  add_library(vaelmoor_imgui INTERFACE)
  target_include_directories(vaelmoor_imgui INTERFACE /usr/include/imgui)
  target_link_libraries(vaelmoor_imgui INTERFACE PkgConfig::IMGUI PkgConfig::FREETYPE)
  add_library(vaelmoor_opengl INTERFACE)
  target_link_libraries(vaelmoor_opengl INTERFACE OpenGL::GL ${CMAKE_DL_LIBS})
  set(imgui_backends_sources /usr/share/doc/libimgui-dev/examples/backends)
  set(imgui_backends_headers /usr/include/imgui/backends)
  set(VAELMOOR_GUI_LICENCES
    "imgui|/usr/share/doc/libimgui-dev/copyright"
    "glfw|/usr/share/doc/libglfw3/copyright"
    "freetype|/usr/share/doc/libfreetype6/copyright"
    "stb|/usr/share/doc/libstb0/copyright"
    "nanosvg|${nanosvg_dir}/LICENSE.txt")
else()
  vaelmoor_cached_source(imgui_dir imgui)
  vaelmoor_cached_source(glfw_dir glfw3)
  vaelmoor_cached_source(freetype_dir freetype)

  # FreeType as Debian configures it, less the compression and PNG libraries
  # that have no mingw package here: the built-in fonts are plain OpenType.
  set(BUILD_SHARED_LIBS OFF)
  foreach(option FT_DISABLE_ZLIB FT_DISABLE_BZIP2 FT_DISABLE_PNG FT_DISABLE_HARFBUZZ FT_DISABLE_BROTLI
                 SKIP_INSTALL_ALL)
    set(${option} ON CACHE BOOL "" FORCE)
  endforeach()
  add_subdirectory("${freetype_dir}" "${CMAKE_BINARY_DIR}/third-party/freetype" EXCLUDE_FROM_ALL SYSTEM)

  foreach(option GLFW_BUILD_EXAMPLES GLFW_BUILD_TESTS GLFW_BUILD_DOCS GLFW_INSTALL)
    set(${option} OFF CACHE BOOL "" FORCE)
  endforeach()
  add_subdirectory("${glfw_dir}" "${CMAKE_BINARY_DIR}/third-party/glfw" EXCLUDE_FROM_ALL SYSTEM)
  add_library(vaelmoor_glfw INTERFACE)
  target_link_libraries(vaelmoor_glfw INTERFACE glfw)

  # stb from Debian's headers (/usr/include/stb, through a folder of its
  # own); libstb's implementations are compiled here.
  file(CREATE_LINK /usr/include/stb "${VAELMOOR_WIN_INCLUDE}/stb" SYMBOLIC)
  set(stb_source "${CMAKE_BINARY_DIR}/third-party/stb.c")
  file(WRITE "${stb_source}" [=[
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
]=])
  add_library(vaelmoor_stb STATIC "${stb_source}")
  target_include_directories(vaelmoor_stb SYSTEM PUBLIC "${VAELMOOR_WIN_INCLUDE}" "${VAELMOOR_WIN_INCLUDE}/stb")

  # Dear ImGui as Debian's Makefile builds it: against the stb package's
  # rectangle packer and TrueType reader, with the std::string helpers and the
# FreeType builder.
  add_library(vaelmoor_imgui STATIC
    "${imgui_dir}/imgui.cpp" "${imgui_dir}/imgui_draw.cpp" "${imgui_dir}/imgui_tables.cpp"
    "${imgui_dir}/imgui_widgets.cpp" "${imgui_dir}/misc/cpp/imgui_stdlib.cpp"
    "${imgui_dir}/misc/freetype/imgui_freetype.cpp")
  target_compile_definitions(vaelmoor_imgui PRIVATE
    IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION "IMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>"
    IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION "IMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>")
  target_include_directories(vaelmoor_imgui SYSTEM PUBLIC "${imgui_dir}" "${imgui_dir}/misc/cpp" "${imgui_dir}/misc/freetype")
  target_link_libraries(vaelmoor_imgui PUBLIC freetype PRIVATE vaelmoor_stb)

  add_library(vaelmoor_opengl INTERFACE)
  target_link_libraries(vaelmoor_opengl INTERFACE opengl32)
  set(imgui_backends_sources "${imgui_dir}/backends")
  set(imgui_backends_headers "${imgui_dir}/backends")
  set(VAELMOOR_GUI_LICENCES
    "imgui|${imgui_dir}/LICENSE.txt"
    "glfw|${glfw_dir}/LICENSE.md"
    "freetype|${freetype_dir}/docs/FTL.TXT"
    "stb|/usr/share/doc/libstb-dev/copyright"
    "nanosvg|${nanosvg_dir}/LICENSE.txt")
endif()

add_library(vaelmoor_imgui_backends STATIC
  "${imgui_backends_sources}/imgui_impl_glfw.cpp"
  "${imgui_backends_sources}/imgui_impl_opengl3.cpp")
target_include_directories(vaelmoor_imgui_backends SYSTEM PUBLIC "${imgui_backends_headers}")
# Third-party code: its OpenGL loader indexes past an array while loading, which
# the sanitizers would report as ours.
target_compile_options(vaelmoor_imgui_backends PRIVATE -fno-sanitize=all)
target_link_libraries(vaelmoor_imgui_backends PUBLIC vaelmoor_imgui vaelmoor_glfw vaelmoor_opengl)
