#include "app/core/api/api_client.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include "app/core/async/network_reply.h"
#include "app/core/async/runtime.h"
#include "app/core/logging/app_logger.h"
#include "app/core/logging/stack_trace.h"
#include "app/core/storage/token_storage.h"

namespace corvanta {

struct HttpClient::Impl {
  std::shared_ptr<TokenStorage> tokens;
  HttpClientOptions options;
  QNetworkAccessManager manager;
  QSslConfiguration tls;
};

namespace {

using Json = nlohmann::json;

// What happened on one connection, as seen from the reply's signals.
struct ConnectWatch {
  bool connected = false;
  bool timedOut = false;
  QStringList certificateErrors;
};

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

HttpErrorKind kindOf(QNetworkReply::NetworkError error, const ConnectWatch& watch) {
  if (watch.timedOut) return HttpErrorKind::connectionTimeout;
  if (!watch.certificateErrors.isEmpty()) return HttpErrorKind::badCertificate;
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
      return HttpErrorKind::connectionError;
    case QNetworkReply::SslHandshakeFailedError:
      // A handshake that failed without a certificate complaint (protocol
      // mismatch, reset): the connection could not be made.
      return HttpErrorKind::connectionError;
    case QNetworkReply::OperationCanceledError:
      return HttpErrorKind::cancel;
    case QNetworkReply::TimeoutError:
      return HttpErrorKind::receiveTimeout;
    default:
      return HttpErrorKind::unknown;
  }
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

  auto fail = [&](HttpErrorKind kind, std::optional<HttpResponseInfo> response,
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
  QNetworkRequest qrequest(url);
  qrequest.setRawHeader("Accept", "application/json");
  qrequest.setRawHeader("Content-Type", "application/json");
  bool hasAuth = token && !token->empty();
  if (hasAuth) {
    qrequest.setRawHeader("Authorization",
                          QByteArray("Bearer ") + QByteArray::fromStdString(*token));
  }
  qrequest.setSslConfiguration(impl->tls);
  AppLogger::log("api_request", method + " " + request.uri,
                 {{"path", request.path}, {"hasAuth", hasAuth}});

  QByteArray payload;
  if (body) {
    try {
      payload = QByteArray::fromStdString(
          body->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict));
    } catch (const std::exception& e) {
      throw fail(HttpErrorKind::unknown, std::nullopt,
                 std::string("The request body cannot be written as JSON: ") + e.what());
    }
  }

  QNetworkReply* reply =
      method == "GET" && !body
          ? impl->manager.get(qrequest)
          : impl->manager.sendCustomRequest(qrequest, QByteArray::fromStdString(method), payload);
  // The reply is ours to delete, whichever way this frame ends.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
      reply, [](QNetworkReply* r) { r->deleteLater(); });

  auto watch = std::make_shared<ConnectWatch>();
  auto connected = [watch] { watch->connected = true; };
  QObject::connect(reply, &QNetworkReply::encrypted, reply, connected);
  QObject::connect(reply, &QNetworkReply::requestSent, reply, connected);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, connected);
  QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                   [watch](const QList<QSslError>& errors) {
                     for (const auto& e : errors) watch->certificateErrors << e.errorString();
                   });
  QPointer<QNetworkReply> guard(reply);
  async::Timer connectTimer =
      async::CurrentClock().StartTimer(impl->options.connectTimeout, [watch, guard] {
        if (watch->connected || !guard || guard->isFinished()) return;
        watch->timedOut = true;
        guard->abort();
      });

  co_await async::awaitReply(reply);
  connectTimer.Cancel();

  QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttribute.isValid()) {
    HttpErrorKind kind = kindOf(reply->error(), *watch);
    std::string message;
    if (kind == HttpErrorKind::connectionTimeout) {
      message =
          "No connection within " + std::to_string(impl->options.connectTimeout.count()) + " ms.";
    } else if (kind == HttpErrorKind::badCertificate) {
      message = "The server's certificate was refused: " +
                watch->certificateErrors.join("; ").toStdString();
    } else {
      message = reply->errorString().toStdString();
    }
    throw fail(kind, std::nullopt, std::move(message));
  }

  int status = statusAttribute.toInt();
  bool malformed = false;
  HttpResponseInfo response{
      status,
      parseBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                malformed),
      reply->url().toString(QUrl::FullyEncoded).toStdString()};
  if (status < 200 || status > 299) {
    throw fail(HttpErrorKind::badResponse, std::move(response),
               "The request returned status " + std::to_string(status) + ".");
  }
  if (malformed) {
    throw fail(HttpErrorKind::unknown, std::move(response),
               "The response is labelled JSON but is not valid JSON.");
  }
  AppLogger::log("api_response", std::to_string(status) + " " + response.uri,
                 {{"path", request.path}});
  co_return HttpResponse{status, std::move(response.body), std::move(response.uri)};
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
  // Qt would otherwise pick up http_proxy for every address; the service is
  // reached directly.
  impl_->manager.setProxy(QNetworkProxy::NoProxy);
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
