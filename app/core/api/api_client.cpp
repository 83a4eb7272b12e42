/*
 * Sends requests to one fixed https origin and turns each result into an HttpResponse or a logged
 * HttpError. The constructor prepares the TLS settings and the origin once; get, post and del all
 * pass through send into a single coroutine. That coroutine checks the target, reads the token,
 * hands the exchange to the transport, then judges the status before the JSON. The state sits
 * behind a shared pointer that a running request also holds, so it can outlive the client.
 */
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

// Filled in by the constructor and only read by requests afterwards, so several in flight can
// share it.
struct HttpClient::Impl {
  std::shared_ptr<TokenStorage> tokens;
  HttpClientOptions options;
  QSslConfiguration tls;
  // The service's origin (scheme, host, port); invalid when the base URL is
  // not a plain https origin.
  QUrl origin;
};

namespace {

using Json = nlohmann::json;
using Failure = TransportResult::Failure;

// Parameters are cut off and case is ignored: "Application/Problem+JSON; charset=utf-8" becomes
// "application/problem+json" and matches by its suffix. An empty header does not match.
bool isJsonContentType(const QByteArray& header) {
  QByteArray mime = header.split(';').first().trimmed().toLower();
  return mime == "application/json" || mime.endsWith("+json");
}

QSslConfiguration makeTlsConfiguration(const HttpClientOptions& options) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // setCaCertificates replaces the whole list, so the system's CAs must be in it alongside the
  // extra ones.
  QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
  for (const auto& file : options.extraCaFiles) {
    auto extra = QSslCertificate::fromPath(QString::fromStdString(file), QSsl::Pem);
    // A file that yields no certificate is logged and skipped; the client is still built with the
    // remaining CAs.
    if (extra.isEmpty()) {
      AppLogger::log("api_client", "Extra CA file could not be read", {{"file", file}});
    }
    cas += extra;
  }
  tls.setCaCertificates(cas);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return tls;
}

// closed and protocol have no kind of their own and end as unknown. none is not a failure, and
// sendRequest filters it out before calling.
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
  // No body gives JSON null whatever the label says, so an empty answer is not malformed.
  if (bytes.isEmpty()) return nullptr;
  std::string text = bytes.toStdString();
  if (isJsonContentType(contentType)) {
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error yields a discarded value. A body holding the literal
    // null parses normally and is returned here.
    if (!parsed.is_discarded()) return parsed;
    malformed = true;
  }
  return text;
}

// The origin of an https base URL without user, path, query or fragment.
QUrl originOf(const std::string& baseUrl) {
  QUrl url(QString::fromStdString(baseUrl), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
      !url.userInfo().isEmpty() || !(url.path().isEmpty() || url.path() == QLatin1String("/")) ||
      url.hasQuery() || url.hasFragment()) {
    return QUrl();
  }
  url.setPath(QString());
  return url;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443) &&
         a.userInfo().isEmpty() && b.userInfo().isEmpty();
}

// The request URL: the caller's path resolved against the origin. A path
// that does not begin with one "/" ("@host/...", "//host/...", a full URL)
// could name another host, and the token with it: nothing is returned.
std::optional<QUrl> requestUrl(const QUrl& origin, const std::string& path) {
  // rfind with position 0 tests only the start, so "/a//b" is accepted while "//b" is not.
  if (!origin.isValid() || path.empty() || path[0] != '/' || path.rfind("//", 0) == 0) {
    return std::nullopt;
  }
  QUrl relative(QString::fromStdString(path), QUrl::StrictMode);
  if (!relative.isValid() || !relative.isRelative()) return std::nullopt;
  QUrl url = origin.resolved(relative);
  // Checks the resolved result as well, so the guarantee about the host does not rest on the
  // prefix test alone.
  if (!sameOrigin(url, origin)) return std::nullopt;
  return url;
}

// A header value may not hold CR, LF or other controls: a token with them
// would end the header and add its own lines to the request.
bool fitsInHeader(const std::string& value) {
  // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would be negative
  // and be refused as controls.
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The parameters are taken by value because the coroutine uses them after it suspends, when the
// caller's own objects may be gone.
async::Future<HttpResponse> sendRequest(std::shared_ptr<HttpClient::Impl> impl, std::string method,
                                        std::string path,
                                        std::optional<nlohmann::ordered_json> body) {
  // Worked out before the checks so that even a refused request has a URI to log. Without a
  // target, that URI is just the base URL and path joined as text, and nothing is sent to it.
  std::optional<QUrl> target = requestUrl(impl->origin, path);
  QUrl url = target.value_or(QUrl());
  HttpRequestInfo request{
      method, path,
      target ? url.toString(QUrl::FullyEncoded).toStdString() : impl->options.baseUrl + path};

  // Logs as it builds the error, so a throw through it needs no logging of its own. The captured
  // references stay valid because the lambda lives in the same coroutine frame.
  auto fail = [&](HttpErrorKind kind, std::optional<HttpResponse> response, std::string message) {
    HttpError error(kind, request, std::move(response), std::move(message), currentStackTrace());
    logApiError(error);
    return error;
  };

  if (!impl->origin.isValid()) {
    throw fail(HttpErrorKind::unknown, std::nullopt, "The base URL is not an https origin.");
  }
  if (!target) {
    throw fail(HttpErrorKind::unknown, std::nullopt,
               "The request path is not a path on the service's host.");
  }

  // Before sending: the token is read again for every request.
  std::optional<std::string> token = co_await impl->tokens->getToken();
  // Refused before the header list is built, and the message does not quote the token.
  if (token && !fitsInHeader(*token)) {
    throw fail(HttpErrorKind::unknown, std::nullopt,
               "The stored session token holds characters that a header cannot carry.");
  }
  TransportRequest out;
  out.url = url;
  out.method = QByteArray::fromStdString(method);
  out.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  // An empty stored token counts as none: the request goes out without an Authorization header.
  bool hasAuth = token && !token->empty();
  if (hasAuth) out.headers.append({"Authorization", "Bearer " + QByteArray::fromStdString(*token)});
  out.tls = impl->tls;
  out.connectTimeout = impl->options.connectTimeout;
  AppLogger::log("api_request", method + " " + request.uri,
                 {{"path", request.path}, {"hasAuth", hasAuth}});

  // The api_request entry is already written here, so a body that cannot be serialised leaves both
  // that entry and an api_error.
  if (body) {
    try {
      // An indent of -1 gives compact JSON. The strict handler throws on invalid UTF-8 instead of
      // replacing the bytes.
      out.body = QByteArray::fromStdString(
          body->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict));
    } catch (const std::exception& e) {
      throw fail(HttpErrorKind::unknown, std::nullopt,
                 std::string("The request body cannot be written as JSON: ") + e.what());
    }
  }

  TransportResult result = co_await exchange(std::move(out));
  if (result.failure != Failure::none) {
    throw fail(kindOf(result.failure), std::nullopt, result.error.toStdString());
  }

  bool malformed = false;
  HttpResponse response{result.status, parseBody(result.body, result.contentType, malformed),
                        request.uri};
  // Tested before malformed, so a 502 with broken JSON is reported as badResponse, with the raw
  // text kept as its body.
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
  // An empty setting adds no file, leaving just the system's CAs.
  std::string ca = CORVANTA_DEV_CA_FILE;
  if (!ca.empty()) options.extraCaFiles.push_back(ca);
  return options;
}

HttpClient::HttpClient(std::shared_ptr<TokenStorage> tokenStorage, HttpClientOptions options)
    : impl_(std::make_shared<Impl>()) {
  impl_->tokens = std::move(tokenStorage);
  // The parameter is moved from here, so the next two steps must read impl_->options and must come
  // after this line.
  impl_->options = std::move(options);
  impl_->tls = makeTlsConfiguration(impl_->options);
  // An unusable base URL does not fail construction; the origin stays invalid and each request
  // then ends in an HttpError of kind unknown.
  impl_->origin = originOf(impl_->options.baseUrl);
}

HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const { return impl_->options; }

async::Future<HttpResponse> HttpClient::send(std::string method, std::string path,
                                             std::optional<nlohmann::ordered_json> body) {
  // Passes a copy of the shared pointer, not this, so the coroutine does not depend on the client
  // staying alive.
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
