#include "app/core/api/api_client.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include "app/core/api/http_transport.h"
#include "app/core/async/runtime.h"
#include "app/core/logging/app_logger.h"
#include "app/core/logging/stack_trace.h"
#include "app/core/storage/token_storage.h"

namespace corvanta {

struct HttpClient::Impl {
  std::shared_ptr<TokenStorage> tokens;
  HttpClientOptions options;
  QSslConfiguration tls;
};

namespace {

using Json = nlohmann::json;
using Failure = TransportResult::Failure;

bool isJsonContentType(const QByteArray& header) {
  QByteArray mime = header.split(';').first().trimmed().toLower();
  return mime == "application/json" || mime.endsWith("+json");
}

QSslConfiguration makeTlsConfiguration(const HttpClientOptions& options) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
  for (const auto& file : options.extraCaFiles) {
    auto extra = QSslCertificate::fromPath(QString::fromStdString(file), QSsl::Pem);
    if (extra.isEmpty()) {
      AppLogger::log("api_client", "Extra CA file could not be read", {{"file", file}});
    }
    cas += extra;
  }
  tls.setCaCertificates(cas);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return tls;
}

HttpErrorKind kindOf(Failure failure) {
  switch (failure) {
    case Failure::connectTimeout:
      return HttpErrorKind::connectionTimeout;
    case Failure::certificate:
      return HttpErrorKind::badCertificate;
    case Failure::connection:
      return HttpErrorKind::connectionError;
    case Failure::closed:
    case Failure::protocol:
    case Failure::none:
      break;
  }
  return HttpErrorKind::unknown;
}

// Parses a body by its label. Text stays text; a JSON label over text that is
// not JSON is reported through `malformed`.
Json parseBody(const QByteArray& bytes, const QByteArray& contentType, bool& malformed) {
  malformed = false;
  if (bytes.isEmpty()) return nullptr;
  std::string text = bytes.toStdString();
  if (isJsonContentType(contentType)) {
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) return parsed;
    malformed = true;
  }
  return text;
}

async::Future<HttpResponse> sendRequest(std::shared_ptr<HttpClient::Impl> impl, std::string method,
                                        std::string path,
                                        std::optional<nlohmann::ordered_json> body) {
  QUrl url(QString::fromStdString(impl->options.baseUrl + path));
  HttpRequestInfo request{method, path, url.toString(QUrl::FullyEncoded).toStdString()};

  auto fail = [&](HttpErrorKind kind, std::optional<HttpResponse> response,
                  std::string message) {
    HttpError error(kind, request, std::move(response), std::move(message), currentStackTrace());
    LogExtra extra{{"path", request.path},
                   {"uri", request.uri},
                   {"type", std::string(httpErrorKindName(kind))},
                   {"statusCode", error.response() ? Json(error.response()->statusCode) : Json()}};
    AppLogger::error("api_error", error, error.stackTrace(), extra);
    return error;
  };

  // Before sending: the token is read again for every request.
  std::optional<std::string> token = co_await impl->tokens->getToken();
  TransportRequest out;
  out.url = url;
  out.method = QByteArray::fromStdString(method);
  out.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  bool hasAuth = token && !token->empty();
  if (hasAuth) out.headers.append({"Authorization", "Bearer " + QByteArray::fromStdString(*token)});
  out.tls = impl->tls;
  out.connectTimeout = impl->options.connectTimeout;
  AppLogger::log("api_request", method + " " + request.uri,
                 {{"path", request.path}, {"hasAuth", hasAuth}});

  if (body) {
    try {
      out.body = QByteArray::fromStdString(
          body->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict));
    } catch (const std::exception& e) {
      throw fail(HttpErrorKind::unknown, std::nullopt,
                 std::string("The request body cannot be written as JSON: ") + e.what());
    }
  }
  if (url.scheme() != "https" || url.host().isEmpty()) {
    throw fail(HttpErrorKind::unknown, std::nullopt, "The base URL is not an https origin.");
  }

  TransportResult result = co_await exchange(std::move(out));
  if (result.failure != Failure::none) {
    throw fail(kindOf(result.failure), std::nullopt, result.error.toStdString());
  }

  bool malformed = false;
  HttpResponse response{result.status, parseBody(result.body, result.contentType, malformed),
                        request.uri};
  if (result.status < 200 || result.status > 299) {
    throw fail(HttpErrorKind::badResponse, std::move(response),
               "The request returned status " + std::to_string(result.status) + ".");
  }
  if (malformed) {
    throw fail(HttpErrorKind::unknown, std::move(response),
               "The response is labelled JSON but is not valid JSON.");
  }
  AppLogger::log("api_response", std::to_string(result.status) + " " + response.uri,
                 {{"path", request.path}});
  co_return std::move(response);
}

}  // namespace

HttpClientOptions defaultHttpClientOptions() {
  HttpClientOptions options;
  options.baseUrl = std::string("https://") + CORVANTA_API_HOST;
  std::string ca = CORVANTA_DEV_CA_FILE;
  if (!ca.empty()) options.extraCaFiles.push_back(ca);
  return options;
}

HttpClient::HttpClient(std::shared_ptr<TokenStorage> tokenStorage, HttpClientOptions options)
    : impl_(std::make_shared<Impl>()) {
  impl_->tokens = std::move(tokenStorage);
  impl_->options = std::move(options);
  impl_->tls = makeTlsConfiguration(impl_->options);
}

HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const { return impl_->options; }

async::Future<HttpResponse> HttpClient::send(std::string method, std::string path,
                                             std::optional<nlohmann::ordered_json> body) {
  return sendRequest(impl_, std::move(method), std::move(path), std::move(body));
}

async::Future<HttpResponse> HttpClient::get(std::string path) {
  return send("GET", std::move(path));
}

async::Future<HttpResponse> HttpClient::post(std::string path,
                                             std::optional<nlohmann::ordered_json> body) {
  return send("POST", std::move(path), std::move(body));
}

async::Future<HttpResponse> HttpClient::del(std::string path,
                                            std::optional<nlohmann::ordered_json> body) {
  return send("DELETE", std::move(path), std::move(body));
}

std::shared_ptr<HttpClient> createHttpClient(std::shared_ptr<TokenStorage> tokenStorage) {
  return createHttpClient(std::move(tokenStorage), defaultHttpClientOptions());
}

std::shared_ptr<HttpClient> createHttpClient(std::shared_ptr<TokenStorage> tokenStorage,
                                             HttpClientOptions options) {
  return std::make_shared<HttpClient>(std::move(tokenStorage), std::move(options));
}

}  // namespace corvanta
