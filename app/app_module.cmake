# Everything of the application module except its entry point, as a static
# library so the tests link the same code the module runs.
add_library(corvanta_app_shell STATIC
  app.cpp
  app_runtime.cpp
  startup_sequence.cpp
  core/providers.cpp
  core/router/app_router.cpp
  core/router/router_host.cpp
  core/platform/window_manager.cpp
  core/platform/url_launcher.cpp
  core/logging/error_hooks.cpp
  core/ui/app_theme.cpp
)
target_link_libraries(corvanta_app_shell PUBLIC
  corvanta_app_api corvanta_app_storage corvanta_app_logging corvanta_app_error_messages
  corvanta_async_qt corvanta_engine_core corvanta_engine_qt Qt6::Quick Qt6::Qml)
qt_add_resources(corvanta_app_shell app_qml PREFIX /corvanta/app FILES
  qml/MyApp.qml
  qml/RouterView.qml
  qml/ErrorPage.qml
  features/auth/presentation/StartupGateScreen.qml
  features/home/presentation/HomeScreen.qml)
file(GLOB _manrope_faces ${PROJECT_SOURCE_DIR}/assets/fonts/Manrope-*.ttf)
qt_add_resources(corvanta_app_shell app_fonts PREFIX /corvanta/fonts
  BASE ${PROJECT_SOURCE_DIR}/assets/fonts FILES ${_manrope_faces})

# The application module: a shared library the engine loads from data/ beside
# the executable and enters through its one exported function.
add_library(app SHARED main.cpp)
target_link_libraries(app PRIVATE corvanta_app_shell corvanta_engine_qt)
set_target_properties(app PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CORVANTA_DATA_DIR}
  RUNTIME_OUTPUT_DIRECTORY ${CORVANTA_DATA_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
