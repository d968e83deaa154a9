# Shared build rules: warning options per compiler for our own code, one static library per folder.

# Warnings stop the build only where we build (scripts/build and CI turn this on): a packager's
# Release build with another compiler version must not fail on a new or false warning.
option(HARVEX_WERROR "Treat compiler warnings as errors" OFF)

function(harvex_warnings target)
  set(flags -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND flags -Wshadow=local)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang's nearest to GCC's local shadowing; its -Wshadow would also flag members and globals.
    list(APPEND flags -Wshadow-uncaptured-local)
  endif()
  if(HARVEX_WERROR)
    list(APPEND flags -Werror)
  endif()
  target_compile_options(${target} PRIVATE ${flags})
endfunction()

# harvex_library(NAME FOLDER [DEPS ...]): every .cpp below FOLDER, globbed so that a new
# unit needs no edit here; includes are written from the repository root (<kvlib/...>).
function(harvex_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.h")
  file(GLOB_RECURSE cpp_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT cpp_sources)
    # A folder with no units yet still takes its place in the dependency chain.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  harvex_warnings(${name})
endfunction()

# harvex_version_stamp(TARGET NAME VERSION): stamps the executable TARGET with a product name and a
# four-part version ("1.0.1.0") that GetProgNameAndVersion reads back from the file. The target's
# own sources see the packed version as HARVEX_STAMP_VERSION.
function(harvex_version_stamp target name version)
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "harvex_version_stamp: ${version} is not a four-part version")
  endif()
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^[0-9]+$" OR part GREATER 255)
      message(FATAL_ERROR "harvex_version_stamp: ${version} has a part that is not a number from 0 to 255")
    endif()
  endforeach()
  list(GET parts 0 STAMP_MAJOR)
  list(GET parts 1 STAMP_MINOR)
  list(GET parts 2 STAMP_PATCH)
  list(GET parts 3 STAMP_TWEAK)
  set(STAMP_NAME "${name}")
  set(stamp "${CMAKE_BINARY_DIR}/generated/stamps/${target}VersionStamp.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/VersionStamp.cpp.in" "${stamp}" @ONLY)
  target_sources(${target} PRIVATE "${stamp}")
  math(EXPR packed "(${STAMP_MAJOR} << 24) | (${STAMP_MINOR} << 16) | (${STAMP_PATCH} << 8) | ${STAMP_TWEAK}"
    OUTPUT_FORMAT HEXADECIMAL)
  target_compile_definitions(${target} PRIVATE HARVEX_STAMP_VERSION=${packed}u)
endfunction()
