# corvanta_add_test(NAME <name> LABEL <lane> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s])
# One GoogleTest binary per call; its cases are discovered at test time so a
# binary that cannot start (Wine, missing display) fails loudly instead of
# silently registering nothing.
function(corvanta_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  # A unit test that is built by the mingw cross build runs under Wine, in
  # the windows lane.
  if(CMAKE_CROSSCOMPILING AND T_LABEL STREQUAL "unit")
    set(T_LABEL windows)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} corvanta_test_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${T_ENV}")
endfunction()

# corvanta_add_subfolders()
# Adds every direct subfolder of the current source folder that has a
# CMakeLists.txt, in name order: a new folder only needs its own list.
function(corvanta_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# corvanta_api_host_is_local(<host[:port]> <out-var>)
# TRUE when the service host names this machine: localhost (and names below
# it), IPv4 127.0.0.0/8, 0.0.0.0, IPv6 ::1 and ::, IPv4-mapped loopback, or a
# bare number (which resolvers read as an IPv4 address).
function(corvanta_api_host_is_local host out)
  string(TOLOWER "${host}" h)
  string(STRIP "${h}" h)
  if(h MATCHES "^\\[([^]]*)\\](:[0-9]+)?$")
    set(h "${CMAKE_MATCH_1}")
  elseif(h MATCHES "^[^:]*:[0-9]+$")
    string(REGEX REPLACE ":[0-9]+$" "" h "${h}")
  endif()
  string(REGEX REPLACE "\\.$" "" h "${h}")
  set(local FALSE)
  if(h STREQUAL "" OR h STREQUAL "localhost" OR h MATCHES "\\.localhost$"
     OR h MATCHES "^127\\." OR h STREQUAL "0.0.0.0" OR h MATCHES "^[0-9]+$" OR h MATCHES "^0x[0-9a-f]+$"
     OR h MATCHES "^(0*:)+:?(0*:)*0*1$" OR h MATCHES "^(0*:)*:(0*:)*0*$"
     OR h MATCHES "^::ffff:127\\." OR h MATCHES "^::ffff:7f")
    set(local TRUE)
  endif()
  set(${out} ${local} PARENT_SCOPE)
endfunction()
