#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvanta/engine/binary_messenger.h"
#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/engine/view_controller.h"
#include "win32_task_runner.h"

namespace corvanta::host::test_engine {

struct TestEngineOptions {
  // The engine pretends it could not start (valid() is false).
  bool fail_to_start = false;
  // How long "rendering" the first frame takes.
  unsigned first_frame_delay_ms = 50;
  // When set, the application side appends what it sees here, one line each.
  std::wstring report_path;
  // Steps the application side runs after the first frame, separated by ';':
  //   call <channel> <method> [key=value ...]
  // values: true, false, an integer, or any other text as a string.
  std::string script;

  // CORVANTA_TEST_ENGINE_FAIL, _FRAME_DELAY_MS, _REPORT, _SCRIPT.
  static TestEngineOptions FromEnvironment();
};

// The application module's stand-in: channels on the application end of the
// messenger that record what the host sends and call the host and the
// plug-ins (any channel by name).
class TestApplication {
 public:
  TestApplication(engine::BinaryMessenger* messenger, std::wstring report_path);

  void Call(const std::string& channel, const std::string& method, engine::EncodableValue arguments,
            std::function<void(const engine::MethodResponse&)> done = nullptr);
  // Runs script steps one after another, each after the previous answer.
  void RunScript(const std::string& script);

  // Host-to-app calls received on the menu-bar channel, by method name.
  const std::vector<std::string>& received() const { return received_; }
  void Report(const std::string& line);

 private:
  void RunSteps(std::shared_ptr<std::vector<std::string>> steps, size_t index);

  engine::BinaryMessenger* messenger_;
  engine::MethodChannel menu_bar_;
  // The channels it has called, by name, other than the menu bar's.
  std::map<std::string, std::unique_ptr<engine::MethodChannel>> callers_;
  std::wstring report_path_;
  std::vector<std::string> received_;
};

// A test engine: a plain child window that "renders" a frame a little after
// each redraw request, a messenger pipe on a message-loop task runner, a
// plug-in registry, and the scripted application side.
class TestViewController final : public engine::ViewController {
 public:
  TestViewController(int width, int height, const engine::EngineProject& project,
                     TestEngineOptions options);
  ~TestViewController() override;

  bool valid() const override { return valid_; }
  void* view_window() const override { return view_; }
  engine::BinaryMessenger* messenger() override { return &pipe_.platform(); }
  // The application's end of the messenger and the loop it runs on, for
  // tests that drive the plug-ins with the app's own channel clients.
  engine::BinaryMessenger* application_messenger() { return &pipe_.application(); }
  engine::TaskRunner* task_runner() { return &runner_; }
  engine::PluginRegistrar* GetRegistrarForPlugin(const std::string& name) override;
  void ForceRedraw() override;
  void ReloadSystemFonts() override { ++font_reloads_; }
  void SetNextFrameCallback(std::function<void()> callback) override;
  std::optional<intptr_t> HandleTopLevelWindowProc(void* window, uint32_t message, uintptr_t wparam,
                                                   intptr_t lparam) override;

  TestApplication& application() { return application_; }
  int frames() const { return frames_; }
  int font_reloads() const { return font_reloads_; }
  const std::vector<std::string>& registrar_requests() const { return registrar_requests_; }
  int initial_width() const { return width_; }
  int initial_height() const { return height_; }

 private:
  static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept;
  void ScheduleFrame();
  void PresentFrame();

  TestEngineOptions options_;
  int width_;
  int height_;
  Win32TaskRunner runner_;
  engine::MessengerPipe pipe_;
  engine::PluginRegistry registry_;
  TestApplication application_;
  HWND view_ = nullptr;
  std::function<void()> next_frame_;
  bool frame_scheduled_ = false;
  bool script_started_ = false;
  int frames_ = 0;
  int font_reloads_ = 0;
  std::vector<std::string> registrar_requests_;
  bool valid_ = false;
};

}  // namespace corvanta::host::test_engine
