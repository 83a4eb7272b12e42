/*
 * Sends HTTPS requests to the test server and turns the outcome into a plain Reply, so tests
 * compare values instead of handling httplib results. The public verbs go through Send, which
 * builds a fresh client from the host, port and CA path taken at construction. Bootstrap and
 * DeviceId are built on those verbs and record a test failure on a status other than 200, then
 * carry on.
 */
#include "api_client.h"

#include <gtest/gtest.h>

#include "clock.h"

namespace corvanta::devserver {

ApiClient::ApiClient(const DevserverProcess& server, std::string host)
    : host_(std::move(host)), port_(server.https_port()), ca_(server.ca_path()) {}

Reply ApiClient::Send(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& token) const {
  httplib::SSLClient client(host_, port_);
  client.set_ca_cert_path(ca_.c_str());
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(read_timeout);
  client.set_keep_alive(false);
  httplib::Headers headers = {{"Accept", "application/json"}};
  // An empty token means an anonymous request: no Authorization header goes out.
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  httplib::Result result = [&] {
    if (method == "POST") return client.Post(path, headers, body, "application/json");
    if (method == "DELETE") return client.Delete(path, headers);
    return client.Get(path, headers);
  }();
  Reply reply;
  reply.error = result.error();
  // Without an HTTP answer the status stays 0 and the body empty, so error alone tells a broken
  // connection from a refusal.
  if (result) {
    reply.status = result->status;
    reply.body = result->body;
    reply.content_type = result->get_header_value("Content-Type");
  }
  return reply;
}

Reply ApiClient::Get(const std::string& path, const std::string& token) const {
  return Send("GET", path, {}, token);
}

Reply ApiClient::Post(const std::string& path, const Json& body, const std::string& token) const {
  // A null body is sent as no bytes; dump() would send the text "null".
  return Send("POST", path, body.is_null() ? std::string() : body.dump(), token);
}

Reply ApiClient::PostText(const std::string& path, const std::string& body,
                          const std::string& token) const {
  return Send("POST", path, body, token);
}

Reply ApiClient::Delete(const std::string& path, const std::string& token) const {
  return Send("DELETE", path, {}, token);
}

std::string ApiClient::Bootstrap(const std::string& stable_device_id) const {
  const Reply reply = Post("/api/device/bootstrap", DevicePayload(stable_device_id));
  EXPECT_EQ(reply.status, 200) << reply.body;
  const Json body = reply.json();
  // An unparsable body comes back from json() as a discarded value, which is no object, so the
  // caller gets an empty string and not an exception.
  return body.is_object() && body["token"].is_string() ? body["token"].get<std::string>() : "";
}

std::string ApiClient::DeviceId(const std::string& token) const {
  const Reply reply = Get("/api/me", token);
  EXPECT_EQ(reply.status, 200) << reply.body;
  const Json body = reply.json();
  return body.is_object() && body["device_id"].is_string() ? body["device_id"].get<std::string>()
                                                           : "";
}

std::chrono::system_clock::time_point ServerNow(const DevserverProcess& server) {
  const auto now = ParseIso8601(server.Control("GET", "/control/clock")["now"].get<std::string>());
  // EXPECT because a fatal ASSERT needs a void function; the epoch below then stands in for a
  // missing time.
  EXPECT_TRUE(now);
  return now.value_or(std::chrono::system_clock::time_point());
}

Json DevicePayload(const std::string& stable_device_id) {
  return {{"device_fingerprint", "fp-" + stable_device_id},
          {"stable_device_id", stable_device_id},
          {"stable_id_source", "native"},
          {"device_integrity_status", "ok"},
          {"platform", "windows"},
          {"os_version", "Windows 10 Pro 22H2"},
          {"app_version", "1.7.1+67"},
          {"locale", "ru_RU"},
          {"device_name", "DESKTOP-TEST"}};
}

}  // namespace corvanta::devserver
