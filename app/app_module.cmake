# The application module: a shared library the engine loads from data/ beside
# the executable and enters through its one exported function.
add_library(app SHARED main.cpp)
qt_add_resources(app app_qml PREFIX /corvanta/app FILES qml/Placeholder.qml)
target_link_libraries(app PRIVATE corvanta_engine_qt corvanta_async_qt Qt6::Quick Qt6::Qml)
set_target_properties(app PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CORVANTA_DATA_DIR}
  RUNTIME_OUTPUT_DIRECTORY ${CORVANTA_DATA_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
