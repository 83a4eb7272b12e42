// Timed harness, not a test lane:
//
//   cmake --build --preset default --target bench_home
//   xvfb-run -a -s "-screen 0 1024x900x24" build/default/bin/bench_home [seconds]
//
// The home screen at 390 x 844 animating each season (winter disconnected,
// summer connected, summer night connected: particles, glass panels, pulse)
// against an empty window with one animated rectangle, both in the same
// process on the same scene-graph backend: the software backend (whole frame
// on the GUI thread: animation tick to swap), then OpenGL on the threaded
// render loop (llvmpipe under Xvfb: the render pass, from the start of
// rendering to the swap, on the render thread). Each backend runs in a
// child process of its own, since the backend is chosen once per process.
// Frames presented per second come with Qt's own 60 Hz animation driver.
// Last, the home screen hidden to the tray for 10 s: frames presented and
// the process's CPU time, as a share of one core.
//
// Prints per backend the median frame time, frames per second and both
// ratios against the empty window, and the hidden figures.
//
// CORVANTA_BENCH_HIDE=name,name hides the page's items whose object names
// begin with those (homeBackground and homeParticles take both layers of
// the backdrop's cross-fade), to see what each costs;
// CORVANTA_BENCH_SHOTS=folder saves each season's last frame as the backend
// drew it.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/async/qt_clock.h"
#include "app/core/async/runtime.h"
#include "app/core/providers.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/ui/app_theme.h"
#include "app/core/ui/season_particle_field.h"
#include "app/features/home/presentation/home_screen_controller.h"
#include "app/features/home/presentation/power_pulse.h"
#include "corvanta/engine/qt_task_runner.h"
#include "corvanta/engine/qt_view_controller.h"

void qml_register_types_Corvanta_Ui();
void qml_register_types_Corvanta_Features_Home();

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace corvanta;

int64_t NowNs(clockid_t clock = CLOCK_MONOTONIC) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The value nine frames in ten stay under (nearest rank).
double Percentile90(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(std::ceil(0.9 * double(v.size()))) - 1)];
}

// Frame times and presented frames of one window, from the thread that
// renders it. A frame "moves" when the scene's clock (read on the GUI
// thread as the animations advance) has changed since the frame before;
// any other frame repeats the last picture, as a live layer's own request
// for a frame would where no vertical sync holds frames back.
class FrameMeter {
 public:
  FrameMeter(QQuickWindow* window, bool threaded, std::function<double()> scene_clock = {})
      : scene_clock_(std::move(scene_clock)) {
    // Software: the whole frame starts with the animation tick on the GUI
    // thread. Threaded: the render pass starts on the render thread.
    if (threaded) {
      QObject::connect(
          window, &QQuickWindow::beforeRendering, window, [this] { start_ = NowNs(); },
          Qt::DirectConnection);
    }
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window,
        [this, threaded] {
          if (!threaded) start_ = NowNs();
          const double now = scene_clock_ ? scene_clock_() : 0;
          if (now != last_clock_) moved_ = true;
          last_clock_ = now;
        },
        Qt::DirectConnection);
    // The GUI thread waits while the scene is synchronised, so this frame's
    // animation step came before and the next one's comes after.
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [this] { frame_moved_ = moved_.exchange(false); }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [this] {
          const int64_t now = NowNs();
          std::lock_guard lock(mutex_);
          ++frames_;
          if (recording_ && start_ > 0) {
            times_ms_.push_back((now - start_) / 1e6);
            if (frame_moved_) moved_ms_.push_back(times_ms_.back());
          }
          start_ = 0;
        },
        Qt::DirectConnection);
  }
  void record(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
    if (on) {
      times_ms_.clear();
      moved_ms_.clear();
      frames_ = 0;
    }
  }
  std::vector<double> times() {
    std::lock_guard lock(mutex_);
    return times_ms_;
  }
  std::vector<double> movedTimes() {
    std::lock_guard lock(mutex_);
    return moved_ms_;
  }
  int frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  std::function<double()> scene_clock_;
  double last_clock_ = -1;  // GUI thread only
  std::atomic<bool> moved_{false};
  std::atomic<bool> frame_moved_{false};
  std::atomic<int64_t> start_{0};
  std::mutex mutex_;
  bool recording_ = false;
  int frames_ = 0;
  std::vector<double> times_ms_;
  std::vector<double> moved_ms_;
};

struct Figures {
  double median_ms = 0;
  double p90_ms = 0;
  double moved_median_ms = 0;  // of the frames that show a new picture
  double fps = 0;
  double cpu_ms_per_frame = 0;  // every thread of the process, rasterisers included
};

Figures Measure(FrameMeter& meter, int seconds) {
  Wait(500);  // past the cross-fades and the first frames
  meter.record(true);
  const int64_t t0 = NowNs();
  const int64_t cpu0 = NowNs(CLOCK_PROCESS_CPUTIME_ID);
  Wait(seconds * 1000);
  const double elapsed = (NowNs() - t0) / 1e9;
  const double cpu_ms = (NowNs(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / 1e6;
  meter.record(false);
  const std::vector<double> times = meter.times();
  const int frames = meter.frames();
  return {Median(times), Percentile90(times), Median(meter.movedTimes()), frames / elapsed,
          frames > 0 ? cpu_ms / frames : 0};
}

std::unique_ptr<QQuickItem> Create(QQmlEngine& engine, QQuickWindow& window, const QUrl& url,
                                   const QByteArray& qml, const QVariantMap& props) {
  QQmlComponent component(&engine);
  if (qml.isEmpty()) {
    component.loadUrl(url);
  } else {
    component.setData(qml, url);
  }
  std::unique_ptr<QQuickItem> item(
      qobject_cast<QQuickItem*>(component.createWithInitialProperties(props)));
  if (!item) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    std::exit(1);
  }
  item->setParentItem(window.contentItem());
  item->setSize(window.size());
  return item;
}

constexpr char kEmpty[] = R"(
    import QtQuick
    Item {
        Rectangle {
            width: 40; height: 40; color: "white"
            NumberAnimation on x { from: 0; to: 350; duration: 1000; loops: Animation.Infinite }
        }
    })";

int RunBackend(const char* program, const std::string& backend, int seconds) {
  const bool threaded = backend == "opengl";
  if (threaded) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    qputenv("QSG_RENDER_LOOP", "threaded");
  } else {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  int qt_argc = 1;
  char* qt_argv[] = {const_cast<char*>(program), nullptr};
  QGuiApplication app(qt_argc, qt_argv);
  qml_register_types_Corvanta_Ui();
  qml_register_types_Corvanta_Features_Home();

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  AppTheme theme;

  // The page's controller over services of its own, as the tests make it,
  // with the app's event-loop runner and clock.
  engine::QtTaskRunner runner;
  async::QtClock clock;
  async::ScopedRuntime runtime(&runner, &clock);
  const fs::path dir =
      fs::temp_directory_path() / ("corvanta-bench-home-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto providers = std::make_shared<ProviderContainer>(
      [](std::shared_ptr<TokenStorage>) { return std::shared_ptr<HttpClient>(); });
  providers->overridePreferences(PreferencesStore::load(dir / "p.json").get());
  // No VPN controller: the bench sets each stage on the page itself.
  providers->installVpnNotifierFactory(
      {[](std::shared_ptr<HttpClient>) { return std::shared_ptr<VpnNotifier>(); }, {}});
  HomeScreenController controller(ScreenContext{providers, nullptr, {}});

  std::printf("backend %s (%s)\n", backend.c_str(),
              threaded ? "threaded render loop, render pass to swap" : "whole frame to swap");

  Figures base;
  {
    QQuickWindow window;
    window.resize(390, 844);
    FrameMeter meter(&window, threaded);
    auto item = Create(engine, window, {}, kEmpty, {});
    window.show();
    base = Measure(meter, seconds);
    std::printf("  %-22s median %6.2f ms  %5.1f fps  (CPU %.2f ms a frame)\n", "empty window",
                base.median_ms, base.fps, base.cpu_ms_per_frame);
  }

  QQuickWindow window;
  engine::QtViewController::PrepareWindow(window);  // as the app's window
  window.resize(390, 844);
  auto page =
      Create(engine, window, QUrl(QStringLiteral("qrc:/Corvanta/Features/Home/HomeScreen.qml")), {},
             {{"controller", QVariant::fromValue<QObject*>(&controller)},
              {"theme", QVariant::fromValue<QObject*>(&theme)}});
  // What moves on the page: the particle fields' clocks and the pulse.
  const auto fields = page->findChildren<SeasonParticleField*>();
  auto* pulse = page->findChild<PowerPulseLoop*>();
  FrameMeter meter(&window, threaded, [fields, pulse] {
    double clock = pulse ? pulse->value() : 0;
    for (auto* field : fields) clock += field->time();
    return clock;
  });
  // Hidden after each change of season: its cross-fades show the faded-in
  // layers again, whose visibility follows their opacity.
  const QStringList hidden =
      qEnvironmentVariable("CORVANTA_BENCH_HIDE").split(',', Qt::SkipEmptyParts);
  auto hide = [&] {
    for (auto* item : page->findChildren<QQuickItem*>()) {
      const QString& name = item->objectName();
      if (std::any_of(hidden.begin(), hidden.end(),
                      [&](const QString& h) { return !name.isEmpty() && name.startsWith(h); })) {
        item->setOpacity(0);
        item->setVisible(false);
      }
    }
  };
  window.show();
  const struct {
    const char* name;
    bool connected, dark;
  } seasons[] = {{"winter", false, false}, {"summer", true, false}, {"summer night", true, true}};
  // Each season once before any is measured: the first frames of each
  // compile its shaders and upload its pictures, a one-off cost.
  for (const auto& s : seasons) {
    page->setProperty("connected", s.connected);
    page->setProperty("darkMode", s.dark);
    Wait(1000);
  }
  for (const auto& s : seasons) {
    page->setProperty("connected", s.connected);
    page->setProperty("darkMode", s.dark);
    Wait(800);
    hide();
    const Figures f = Measure(meter, seconds);
    if (const QString shots = qEnvironmentVariable("CORVANTA_BENCH_SHOTS"); !shots.isEmpty()) {
      window.grabWindow().save(QStringLiteral("%1/home-%2-%3.png")
                                   .arg(shots, QString::fromLatin1(s.name).replace(' ', '-'),
                                        QString::fromStdString(backend)));
    }
    std::printf(
        "  home %-17s median %6.2f ms  %5.1f fps  x%.2f time  x%.2f fps  %3.0f%% of 16.7 ms"
        "  (p90 %.2f ms; frames with a new picture: median %.2f ms, %.0f%%; CPU %.2f ms a "
        "frame)\n",
        s.name, f.median_ms, f.fps, base.median_ms > 0 ? f.median_ms / base.median_ms : 0,
        base.fps > 0 ? f.fps / base.fps : 0, 100 * f.median_ms / (1000.0 / 60), f.p90_ms,
        f.moved_median_ms, 100 * f.moved_median_ms / (1000.0 / 60), f.cpu_ms_per_frame);
  }

  // Hidden to the tray, connected (pulse, particles): nothing should tick.
  window.hide();
  Wait(1000);
  meter.record(true);
  const int64_t cpu0 = NowNs(CLOCK_PROCESS_CPUTIME_ID);
  const int64_t t0 = NowNs();
  Wait(10000);
  const double cpu = double(NowNs(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / double(NowNs() - t0);
  meter.record(false);
  std::printf("  hidden 10 s             %d frames  %.2f%% of one core\n", meter.frames(),
              100 * cpu);
  std::fflush(stdout);
  page.reset();
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 && std::strncmp(argv[1], "--", 2) != 0 ? std::atoi(argv[1]) : 5;
  if (argc > 2 && std::strcmp(argv[1], "--backend") == 0) {
    return RunBackend(argv[0], argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
  }
  // One child per backend, one after the other.
  for (const char* backend : {"software", "opengl"}) {
    const std::string secs = std::to_string(seconds);
    char* child_argv[] = {argv[0], const_cast<char*>("--backend"), const_cast<char*>(backend),
                          const_cast<char*>(secs.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, child_argv, environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
