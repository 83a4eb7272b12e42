#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::devserver {

using Json = nlohmann::ordered_json;

// One request as the handlers see it, apart from the HTTP library so the
// fault layer can rewrite the answer before it is sent.
struct ApiRequest {
  std::string method;
  std::string path;
  httplib::Params query;
  httplib::Headers headers;
  std::string body;
  std::string host;  // the Host header, for links back to this server
};

struct ApiReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

ApiReply JsonReply(int status, const Json& body);

// The service's error codes with the status each is answered with. Every code
// the app knows is here, so the control interface can produce any of them.
struct BackendError {
  std::string_view code;
  int status;
  std::string_view message;
};
const BackendError* FindBackendError(std::string_view code);
const std::vector<BackendError>& BackendErrors();

// {"error": code, "message": ...} with the code's status. `message` defaults
// to the code's own text.
ApiReply ErrorReply(std::string_view code, std::string message = {});

}  // namespace corvanta::devserver
