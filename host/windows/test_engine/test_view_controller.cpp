/*
 * Plays the engine for host tests without rendering an application. A redraw request starts a
 * timer on the view window; when it fires, a frame is counted, the host's next-frame callback
 * runs, and the first frame also starts the script. Script steps go out as method calls on the
 * application end of the pipe, each waiting for the answer to the one before. What happens on the
 * application side is appended to the report file, which a test can read afterwards.
 */
#include "test_view_controller.h"

#include <cstdio>
#include <sstream>

#include "corvanta/channels/menu_bar.h"
#include "corvanta/engine/standard_codec.h"
#include "corvanta/os/environment.h"
#include "corvanta/os/wide_text.h"
#include "corvanta/os/win32_handles.h"

namespace corvanta::host::test_engine {
namespace {

constexpr wchar_t kViewClassName[] = L"CORVANTA_TEST_VIEW";
constexpr UINT_PTR kFrameTimer = 1;

std::string DescribeResponse(const engine::MethodResponse& r) {
  switch (r.kind) {
    case engine::MethodResponse::Kind::kSuccess:
      return "success " + engine::ToDebugString(r.value);
    case engine::MethodResponse::Kind::kError:
      return "error " + r.code + " " + r.message;
    case engine::MethodResponse::Kind::kNotImplemented:
      return "not implemented";
  }
  return "?";
}

// Only digits and minus signs make an integer: "-5" becomes the int32 -5, while "1.5", "TRUE" and
// an empty text stay strings.
engine::EncodableValue ParseValue(const std::string& text) {
  if (text == "true") return true;
  if (text == "false") return false;
  if (!text.empty() && text.find_first_not_of("-0123456789") == std::string::npos) {
    return static_cast<int32_t>(std::stol(text));
  }
  return text;
}

}  // namespace

TestEngineOptions TestEngineOptions::FromEnvironment() {
  TestEngineOptions options;
  options.fail_to_start =
      os::EnvironmentVariable(L"CORVANTA_TEST_ENGINE_FAIL").value_or(L"") == L"1";
  // Unset keeps the default of 50 ms. Text that is not a number reads as 0, which ScheduleFrame
  // raises to 1 ms.
  if (auto delay = os::EnvironmentVariable(L"CORVANTA_TEST_ENGINE_FRAME_DELAY_MS")) {
    options.first_frame_delay_ms = static_cast<unsigned>(_wtoi(delay->c_str()));
  }
  options.report_path = os::EnvironmentVariable(L"CORVANTA_TEST_ENGINE_REPORT").value_or(L"");
  options.script =
      os::WideToUtf8(os::EnvironmentVariable(L"CORVANTA_TEST_ENGINE_SCRIPT").value_or(L""))
          .value_or("");
  return options;
}

TestApplication::TestApplication(engine::BinaryMessenger* messenger, std::wstring report_path)
    : messenger_(messenger),
      menu_bar_(messenger, std::string(channels::menu_bar::kChannel)),
      report_path_(std::move(report_path)) {
  // Answers each host call with an empty success after recording it, so the host's side of the
  // call completes.
  menu_bar_.SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        received_.push_back(call.method);
        Report("received " + std::string(channels::menu_bar::kChannel) + " " + call.method);
        result->Success();
      });
}

void TestApplication::Report(const std::string& line) {
  if (report_path_.empty()) return;
  // Opened and closed for each line, so earlier lines are on disk if the process dies. Binary mode
  // keeps each line end a single LF.
  os::UniqueFile file(_wfopen(report_path_.c_str(), L"ab"));
  if (!file) return;
  std::fprintf(file.get(), "%s\n", line.c_str());
}

void TestApplication::Call(const std::string& channel, const std::string& method,
                           engine::EncodableValue arguments,
                           std::function<void(const engine::MethodResponse&)> done) {
  // The menu bar's channel already exists with its handler, so it is reused; any other channel is
  // created at its first call and kept for later ones.
  engine::MethodChannel* target = &menu_bar_;
  if (channel != channels::menu_bar::kChannel) {
    auto& caller = callers_[channel];
    if (!caller) caller = std::make_unique<engine::MethodChannel>(messenger_, channel);
    target = caller.get();
  }
  target->InvokeMethod(
      method, std::move(arguments), [this, channel, method, done](engine::MethodResponse response) {
        // Reported before done runs, because done may start the next step, whose lines must follow
        // this answer.
        Report("call " + channel + " " + method + " -> " + DescribeResponse(response));
        if (done) done(response);
      });
}

void TestApplication::RunScript(const std::string& script) {
  // Shared because the steps run from answer callbacks, after this method may have returned. Blank
  // steps are dropped: "call a b; ;call c d" leaves two.
  auto steps = std::make_shared<std::vector<std::string>>();
  std::stringstream stream(script);
  for (std::string step; std::getline(stream, step, ';');) {
    if (step.find_first_not_of(' ') != std::string::npos) steps->push_back(step);
  }
  RunSteps(steps, 0);
}

// Sends one step and passes index + 1 to the answer callback, so an answer of any kind, an error
// included, moves the script on. A step whose verb is not "call" ends the script without the
// "script done" line.
void TestApplication::RunSteps(std::shared_ptr<std::vector<std::string>> steps, size_t index) {
  if (index >= steps->size()) {
    Report("script done");
    return;
  }
  std::stringstream words((*steps)[index]);
  std::string verb, channel, method;
  words >> verb >> channel >> method;
  if (verb != "call") {
    Report("bad step: " + (*steps)[index]);
    return;
  }
  engine::EncodableMap arguments;
  bool has_arguments = false;
  // Splits at the first '=', so "on=true n=3 s=a=b" gives on: true, n: 3 and s: "a=b". Words
  // without '=' are skipped, and a value cannot contain a space. With no pairs, an empty value is
  // sent instead of an empty map.
  for (std::string pair; words >> pair;) {
    size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    arguments[pair.substr(0, eq)] = ParseValue(pair.substr(eq + 1));
    has_arguments = true;
  }
  Call(channel, method,
       has_arguments ? engine::EncodableValue(arguments) : engine::EncodableValue(),
       [this, steps, index](const engine::MethodResponse&) { RunSteps(steps, index + 1); });
}

// The options are moved into options_ first, so application_ must take its path from the member.
// The runner precedes the pipe and registry that hold its address; this follows the declaration
// order in the class.
TestViewController::TestViewController(int width, int height, const engine::EngineProject& project,
                                       TestEngineOptions options)
    : options_(std::move(options)),
      width_(width),
      height_(height),
      pipe_(&runner_),
      registry_(&pipe_.platform(), &runner_),
      application_(&pipe_.application(), options_.report_path) {
  // Reported before the failure check, so a test sees the arguments even when the engine is told
  // not to start.
  application_.Report("arguments " + std::to_string(project.entrypoint_arguments.size()));
  for (const auto& argument : project.entrypoint_arguments) application_.Report("arg " + argument);
  application_.Report("app module " + project.app_module_path);
  if (options_.fail_to_start) return;

  WNDCLASSW view_class{};
  view_class.lpfnWndProc = ViewProc;
  view_class.hInstance = GetModuleHandleW(nullptr);
  view_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  view_class.lpszClassName = kViewClassName;
  // The result is ignored: for a second view the class is already registered, and creating the
  // window still works.
  RegisterClassW(&view_class);
  // A top-level popup until the host makes it its child, as a real engine's
  // view would be.
  view_ = CreateWindowW(kViewClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
  if (!view_) return;
  // Messages sent during creation arrive before this pointer is set, which is why ViewProc checks
  // for null.
  SetWindowLongPtrW(view_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  registry_.SetView(view_);
  valid_ = true;
}

TestViewController::~TestViewController() {
  // The window may already be gone, since Windows destroys a child along with its parent. Clearing
  // the pointer first keeps messages sent by DestroyWindow away from this half-destroyed object.
  if (view_ && IsWindow(view_)) {
    SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
    DestroyWindow(view_);
  }
}

engine::PluginRegistrar* TestViewController::GetRegistrarForPlugin(const std::string& name) {
  registrar_requests_.push_back(name);
  return registry_.GetRegistrarForPlugin(name);
}

void TestViewController::ForceRedraw() {
  if (view_) InvalidateRect(view_, nullptr, TRUE);
  ScheduleFrame();
}

void TestViewController::SetNextFrameCallback(std::function<void()> callback) {
  next_frame_ = std::move(callback);
}

// Requests made while a frame is pending share that frame: three ForceRedraw calls in a row
// present one.
void TestViewController::ScheduleFrame() {
  if (!view_ || frame_scheduled_) return;
  // Frames are produced off screen, visible or not, like a real engine's.
  unsigned delay = frames_ == 0 ? options_.first_frame_delay_ms : 16;
  // A failed SetTimer leaves the flag false, so the next request tries again.
  frame_scheduled_ = SetTimer(view_, kFrameTimer, delay > 0 ? delay : 1, nullptr) != 0;
}

void TestViewController::PresentFrame() {
  // A window timer repeats until killed. The flag is cleared before the callback runs, so the
  // callback can request another frame.
  KillTimer(view_, kFrameTimer);
  frame_scheduled_ = false;
  ++frames_;
  application_.Report("frame " + std::to_string(frames_));
  // One-shot, taken out first so the callback may set another.
  if (auto callback = std::exchange(next_frame_, nullptr)) callback();
  // Runs after the host's callback, so the host has handled the first frame before the script's
  // first call.
  if (!script_started_ && !options_.script.empty()) {
    script_started_ = true;
    application_.RunScript(options_.script);
  }
}

std::optional<intptr_t> TestViewController::HandleTopLevelWindowProc(void* window, uint32_t message,
                                                                     uintptr_t wparam,
                                                                     intptr_t lparam) {
  return registry_.HandleTopLevelWindowProc(window, message, wparam, lparam);
}

LRESULT CALLBACK TestViewController::ViewProc(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
  auto* that = reinterpret_cast<TestViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
      if (that && wparam == kFrameTimer) that->PresentFrame();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT area;
      GetClientRect(window, &area);
      HBRUSH background = CreateSolidBrush(RGB(0x12, 0x16, 0x2B));
      FillRect(dc, &area, background);
      DeleteObject(background);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0xE8, 0xEC, 0xFF));
      DrawTextW(dc, L"Corvanta \u2014 test engine", -1, &area,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace corvanta::host::test_engine
