#include <QDesktopServices>
#include <QUrl>
#include <memory>

#include "corvanta/engine/method_channel.h"
#include "corvanta/engine/plugin_registrar.h"
#include "corvanta/plugins/url_launcher.h"

namespace corvanta::plugins {
namespace {

using engine::EncodableMap;

class UrlLauncherPlugin : public engine::Plugin {
 public:
  UrlLauncherPlugin(engine::PluginRegistrar* registrar, UrlOpener opener)
      : channel_(registrar->messenger(), "corvanta/url_launcher"), opener_(std::move(opener)) {
    channel_.SetMethodCallHandler([this](const engine::MethodCall& call,
                                         std::unique_ptr<engine::MethodResult> result) {
      if (call.method != "launch") return result->NotImplemented();
      auto* map = call.arguments.GetIf<EncodableMap>();
      const engine::EncodableValue* url = map ? engine::FindKey(*map, "url") : nullptr;
      if (!url || !url->Is<std::string>()) return result->Error("bad_args", "url");
      QUrl parsed(QString::fromStdString(url->Get<std::string>()), QUrl::StrictMode);
      QString scheme = parsed.scheme().toLower();
      if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
        return result->Error("unsupported_url", "only http and https addresses are opened");
      }
      result->Success(opener_(parsed.toString(QUrl::FullyEncoded).toStdString()));
    });
  }

 private:
  engine::MethodChannel channel_;
  UrlOpener opener_;
};

}  // namespace

void RegisterUrlLauncherPluginWithOpener(engine::PluginRegistrar* registrar, UrlOpener opener) {
  registrar->AddPlugin(std::make_unique<UrlLauncherPlugin>(registrar, std::move(opener)));
}

}  // namespace corvanta::plugins

void RegisterUrlLauncherPlugin(corvanta::engine::PluginRegistrar* registrar) {
  corvanta::plugins::RegisterUrlLauncherPluginWithOpener(registrar, [](const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  });
}
