# The build machine's header-only nlohmann json for the mingw build, without
# putting /usr/include (the build machine's libc headers) on the cross
# compiler's include path: only the nlohmann folder is exposed.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_corvanta_json_shim ${CMAKE_BINARY_DIR}/cross-include)
  file(MAKE_DIRECTORY ${_corvanta_json_shim})
  if(NOT EXISTS ${_corvanta_json_shim}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${_corvanta_json_shim}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_corvanta_json_shim})
endif()
set(nlohmann_json_FOUND TRUE)
