// The real application module (startAppModule, exactly what libapp.so runs)
// plus one request to the service stand-in, so the host can tear the module
// down while that request is in flight. The stand-in's origin and CA come
// from the test through the environment.
#include <cstdlib>
#include <memory>

#include "app/app_runtime.h"
#include "app/core/api/api_client.h"
#include "app/core/storage/preferences_store.h"
#include "app/core/storage/token_storage.h"
#include "corvanta/engine/app_module.h"

CORVANTA_APP_EXPORT int corvanta_app_main(corvanta::engine::AppContext* context) {
  using namespace corvanta;
  if (int rc = startAppModule(context); rc != 0) return rc;
  const char* url = std::getenv("CORVANTA_TEST_API_URL");
  const char* ca = std::getenv("CORVANTA_TEST_API_CA");
  if (!url || !ca) return 3;
  HttpClientOptions options;
  options.baseUrl = url;
  options.extraCaFiles = {ca};
  auto preferences = PreferencesStore::load(PreferencesStore::defaultPath()).get();
  auto client = createHttpClient(std::make_shared<TokenStorage>(preferences), options);
  // The request's own frame keeps what it needs; nothing here waits for it.
  async::Detach(client->get("/api/me"));
  return 0;
}
