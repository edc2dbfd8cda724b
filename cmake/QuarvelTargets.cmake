# Shared compile settings and the helper that makes one static library per folder.

# Game text is GBK in memory: Chinese literals in UTF-8 sources become GBK bytes.
# GB18030 encodes every GBK character with the same bytes, and unlike GBK it
# can also hold the few non-GBK literals of the C++20 standard headers
# (<chrono> writes a micro sign), which GCC otherwise refuses to compile.
# The fuzz build (clang) cannot do this and keeps UTF-8 literals.
set(QUARVEL_GBK_FLAGS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QUARVEL_GBK_FLAGS -finput-charset=UTF-8 -fexec-charset=GB18030)
endif()

function(quarvel_compile_options target)
  target_compile_options(${target} PRIVATE ${QUARVEL_GBK_FLAGS} -Wall -Wextra -Wshadow=local
                         -Wno-missing-field-initializers)
  if(QUARVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUARVEL_COMPILED_TARGETS ${target})
endfunction()

# Precompiled headers. A unit spends a third of its compile time or more
# parsing the standard library (and in platform/ the toolkit's headers) before
# its own code, so a target parses them once. Loading a header costs a unit
# about 0.2 s (0.4 s with the toolkit's widgets), so the lists hold what most
# units include, not everything. A header is only valid for units compiled
# with its own macros and charset flags, and -Winvalid-pch with -Werror stops
# a build that would silently parse everything again.
#
# GCC 12 reports out-of-bounds copies inside std::string's inlined code that
# are not there (-Warray-bounds, -Wrestrict, -Wstringop-overflow) in a few
# units when the standard headers come from a precompiled header; such a unit
# is built without it (SKIP_PRECOMPILE_HEADERS), so the warnings stay on for
# the rest.
set(QUARVEL_PCH_STD
    <algorithm> <array> <cmath> <cstdint> <cstring> <filesystem> <functional> <iomanip> <limits> <map> <memory>
    <optional> <span> <sstream> <string> <string_view> <unordered_map> <utility> <vector>)

# quarvel_precompile_headers(target [header...]): the target compiles its own
# precompiled header of the standard headers above and those given.
function(quarvel_precompile_headers target)
  # C++ headers only: a C unit of the target gets none.
  string(REPLACE ">" "$<ANGLE-R>" headers "${QUARVEL_PCH_STD};${ARGN}")
  target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${headers}>")
endfunction()

# quarvel_links_toolkit(target out): whether the target links the toolkit,
# itself or through the libraries it links.
function(quarvel_links_toolkit target out)
  set(result FALSE)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
  foreach(link IN LISTS links interface_links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link MATCHES "^Qt6::")
      set(result TRUE)
    elseif(TARGET "${link}" AND NOT link MATCHES "::")
      quarvel_links_toolkit(${link} linked)
      if(linked)
        set(result TRUE)
      endif()
    endif()
    if(result)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists: every target set up by
# quarvel_compile_options that links the toolkit and has no precompiled
# header of its own reuses one of the standard headers. GCC takes a header
# only for units compiled with its macros and its -fPIC (or without it): the
# owner, a target of its own, so any target can reuse it without a
# dependency cycle, defines no macro, and is position-independent as the
# toolkit makes every target that links it. A target that does not link the
# toolkit compiles without a precompiled header.
function(quarvel_share_precompiled_headers)
  set(source ${CMAKE_BINARY_DIR}/quarvel_shared_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only compiles the shared precompiled header.\n")
  add_library(quarvel_shared_pch OBJECT ${source})
  set_target_properties(quarvel_shared_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
  quarvel_compile_options(quarvel_shared_pch)
  quarvel_precompile_headers(quarvel_shared_pch)
  get_property(targets GLOBAL PROPERTY QUARVEL_COMPILED_TARGETS)
  foreach(target ${targets})
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    quarvel_links_toolkit(${target} toolkit)
    if(toolkit AND NOT own AND NOT reused)
      target_precompile_headers(${target} REUSE_FROM quarvel_shared_pch)
    endif()
  endforeach()
endfunction()

# Test equipment (the test program and its support, the stand-in server with
# the demo world, the fuzz corpus replays) compiles with line tables only and
# -Og, which GCC compiles a quarter faster than -O1; the client's own code
# keeps the build type's flags.
function(quarvel_test_code_options target)
  # Optimised, GCC 12 reports out-of-bounds copies inside std::string's own
  # inlined code that are not there (a known false positive of that release).
  target_compile_options(${target} PRIVATE -Og -g1 -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow)
endfunction()

# quarvel_library(name DEPS a b ... [QT]): every .cpp of the calling folder
# (not its subfolders) becomes the static library `name`.
function(quarvel_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources AND NOT ARG_EXTRA_SOURCES)
    # A folder whose subsystem has no code yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  quarvel_compile_options(${name})
endfunction()
