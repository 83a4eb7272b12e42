// Timed harness, not a test lane:
//
//   cmake --build --preset default --target bench_startup Corvanta
//   xvfb-run -a build/default/bin/bench_startup [rounds]
//
// Process start to the first frame presented, and the resident memory at
// that frame, for the real program (host and app module, fresh preferences,
// so the frame shows the consent card) against a minimal Qt Quick window of
// the same size, both measured in the same run on the same scene-graph
// backend: software, then OpenGL. Each measurement is a new process; the two
// kinds alternate. Prints the medians of the rounds (10 by default) and the
// ratios.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvanta/engine/qt_view_controller.h"
#include "run_linux_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace corvanta;

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

bool ShowsVisible(QQuickItem* item, const char* name) {
  if (!item || !item->isVisible()) return false;
  if (item->objectName() == QLatin1String(name)) return true;
  for (QQuickItem* child : item->childItems()) {
    if (ShowsVisible(child, name)) return true;
  }
  return false;
}

// Reports the first frame presented whose scene held `name` (any frame when
// null) on stdout and ends the process there: nothing after it is measured.
void ReportFirstFrame(QQuickWindow* window, const char* name) {
  auto inFrame = std::make_shared<std::atomic<bool>>(name == nullptr);
  // Synchronizing runs while the GUI thread is blocked (or on it), so the
  // item tree can be read there; the swap may come on the render thread.
  QObject::connect(
      window, &QQuickWindow::beforeSynchronizing, window,
      [window, name, inFrame] {
        if (name && ShowsVisible(window->contentItem(), name)) inFrame->store(true);
      },
      Qt::DirectConnection);
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [inFrame] {
        if (!inFrame->load()) return;
        std::printf("frame_ns=%lld rss_kb=%ld\n", static_cast<long long>(MonotonicNs()), RssKb());
        std::fflush(stdout);
        _exit(0);
      },
      Qt::DirectConnection);
}

// The host program itself, with a hook on its window.
int RunReal(const char* program) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  host::LinuxHostHooks hooks;
  hooks.on_view = [](engine::QtViewController& view) {
    if (view.valid()) ReportFirstFrame(view.window(), "consentCard");
  };
  return host::RunLinuxHost(1, argv, hooks);
}

int RunMinimal(const char* program) {
  int qt_argc = 1;
  char* qt_argv[] = {const_cast<char*>(program), nullptr};
  QGuiApplication qt_app(qt_argc, qt_argv);
  QQuickWindow window;
  window.resize(390, 844);
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nRectangle { width: 390; height: 844; color: \"#163A2F\"\n"
      "  Text { anchors.centerIn: parent; text: \"Corvanta\"; color: \"white\" } }\n",
      QUrl());
  std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
  if (!root) return 1;
  root->setParentItem(window.contentItem());
  ReportFirstFrame(&window, nullptr);
  window.show();
  return qt_app.exec();
}

struct Sample {
  double ms = 0;
  long rssKb = 0;
};

// One child process of the given kind in a fresh home; nothing on failure.
std::optional<Sample> Measure(const std::string& self, const char* kind, const char* backend) {
  const fs::path home = fs::temp_directory_path() /
                        ("corvanta-bench-startup-" + std::to_string(::getpid()) + "-" + kind);
  fs::remove_all(home);
  fs::create_directories(home);
  // The parent's environment without anything that names a folder of the
  // user's or picks the backend.
  auto replaced = [](const std::string& v) {
    for (const char* prefix : {"HOME=", "XDG_", "APPDATA=", "LOCALAPPDATA=", "QT_QUICK_BACKEND=",
                               "QSG_RHI_BACKEND=", "QT_QPA_PLATFORM="}) {
      if (v.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!replaced(*e)) env.emplace_back(*e);
  }
  for (const char* dir : {"config", "data", "state", "cache"}) {
    fs::create_directories(home / dir);
  }
  // The runtime folder must be the user's alone.
  fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_STATE_HOME=" + (home / "state").string());
  env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + home.string());
  env.push_back("QT_QPA_PLATFORM=xcb");
  if (std::string(backend) == "software") {
    env.push_back("QT_QUICK_BACKEND=software");
  } else {
    env.push_back("QSG_RHI_BACKEND=opengl");
  }
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The program's console log would bury the results.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string kindArg = kind;
  char* argv[] = {const_cast<char*>(self.c_str()), kindArg.data(), nullptr};
  const int64_t start = MonotonicNs();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  // The line comes within a minute, or the child is given up.
  std::string text;
  char buffer[256];
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  while (MonotonicNs() - start < 60'000'000'000LL && text.find('\n') == std::string::npos) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, size_t(n));
    } else if (n == 0) {
      break;
    } else {
      usleep(2000);
    }
  }
  close(out[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove_all(home);
  long long frame = 0;
  long rss = 0;
  if (std::sscanf(text.c_str(), "frame_ns=%lld rss_kb=%ld", &frame, &rss) != 2) return std::nullopt;
  return Sample{double(frame - start) / 1e6, rss};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "real") == 0) return RunReal(argv[0]);
  if (argc == 2 && std::strcmp(argv[1], "minimal") == 0) return RunMinimal(argv[0]);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_startup needs an X display: run it under xvfb-run -a\n");
    return 2;
  }
  // The program finds its module and assets in data/ beside it.
  const std::string self = fs::canonical("/proc/self/exe").string();
  fs::current_path(fs::path(self).parent_path());
  if (!fs::exists("data/libapp.so")) {
    std::fprintf(stderr, "data/libapp.so missing: build the Corvanta target first\n");
    return 2;
  }
  int failed = 0;
  for (const char* backend : {"software", "opengl"}) {
    std::vector<double> realMs, realMb, minMs, minMb;
    for (int i = 0; i < rounds; ++i) {
      for (const char* kind : {"real", "minimal"}) {
        auto sample = Measure(self, kind, backend);
        if (!sample) {
          std::fprintf(stderr, "%s %s: no first frame\n", backend, kind);
          ++failed;
          continue;
        }
        const bool real = std::strcmp(kind, "real") == 0;
        (real ? realMs : minMs).push_back(sample->ms);
        (real ? realMb : minMb).push_back(sample->rssKb / 1024.0);
      }
    }
    if (realMs.empty() || minMs.empty()) continue;
    const double rt = Median(realMs), mt = Median(minMs), rm = Median(realMb), mm = Median(minMb);
    std::printf(
        "%-8s first frame: program %.1f ms, minimal %.1f ms, ratio %.2f (target <= 1.5)\n"
        "%-8s RSS at it:   program %.1f MiB, minimal %.1f MiB, ratio %.2f (target <= 1.3)\n",
        backend, rt, mt, rt / mt, backend, rm, mm, rm / mm);
  }
  return failed ? 1 : 0;
}
