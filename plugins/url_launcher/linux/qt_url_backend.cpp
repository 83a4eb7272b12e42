#include <QDesktopServices>
#include <QUrl>
#include <memory>

#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/url_launcher.h"
#include "url_launcher_channel.h"

namespace corvanta::plugins {
namespace {

// The desktop's default handler (xdg-open and its kind).
class QtUrlBackend final : public UrlBackend {
 public:
  bool Open(const std::string& url) override {
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && QDesktopServices::openUrl(parsed);
  }
};

}  // namespace
}  // namespace corvanta::plugins

void RegisterUrlLauncherPlugin(corvanta::engine::PluginRegistrar* registrar) {
  using namespace corvanta;
  registrar->AddPlugin(
      std::make_unique<engine::BackendPlugin<plugins::QtUrlBackend, plugins::UrlLauncherChannel>>(
          registrar->messenger()));
}
