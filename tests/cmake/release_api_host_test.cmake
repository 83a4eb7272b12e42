# A release build must not name this machine as the service host: the check
# over a table of hosts, then a real configure that has to stop.
# cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -P release_api_host_test.cmake
include(${SOURCE_DIR}/cmake/CorvantaHelpers.cmake)

set(local_hosts localhost localhost:8443 LOCALHOST. api.localhost 127.0.0.1 127.0.0.1:8443
    127.1.2.3 0.0.0.0 [::1] [::1]:8443 ::1 0:0:0:0:0:0:0:1 [::] [::ffff:127.0.0.1]:443
    2130706433 0x7f000001 "")
set(remote_hosts api.corvanta.example api.corvanta.example:8443 10.7.254.1 [2001:db8::1]:443
    cafe.example deadbeef 128.0.0.1)
foreach(host IN LISTS local_hosts)
  corvanta_api_host_is_local("${host}" local)
  if(NOT local)
    message(FATAL_ERROR "\"${host}\" was not taken for this machine")
  endif()
endforeach()
foreach(host IN LISTS remote_hosts)
  corvanta_api_host_is_local("${host}" local)
  if(local)
    message(FATAL_ERROR "\"${host}\" was taken for this machine")
  endif()
endforeach()

# The default host with CORVANTA_RELEASE: configure stops with the message.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DCORVANTA_RELEASE=ON
          -DCORVANTA_WITH_QT=OFF -DCORVANTA_WITH_DEVSERVER=OFF -DCORVANTA_BUILD_TESTS=OFF
          -DCORVANTA_BUILD_BENCH=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK_DIR})
if(result EQUAL 0)
  message(FATAL_ERROR "a release build for localhost:8443 configured:\n${out}${err}")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${err}")
if(NOT flat MATCHES "CORVANTA_RELEASE is set but CORVANTA_API_HOST \"localhost:8443\" names this machine")
  message(FATAL_ERROR "configure failed without the message:\n${err}")
endif()
