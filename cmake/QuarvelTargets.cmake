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
