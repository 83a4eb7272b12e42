// The whole program under the ui lane's X server against the service
// stand-in, with the fake tunnel: the scripted run (scripted_host.cpp) goes
// from the first start through a connect, a support request and the account's
// deletion to a new session, and this test checks what the service received
// and what the program logged. A loopback DNS responder answers the tunnel's
// DNS probe.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "devserver_process.h"
#include "linux_test_util.h"

namespace corvanta {
namespace {

using host::testing::ReadFile;
using host::testing::TempDir;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;

// Answers every query on 127.0.0.1:53 with an empty, successful answer.
class LoopbackDnsResponder {
 public:
  LoopbackDnsResponder() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    bound_ = true;
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackDnsResponder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }
  int answered() const { return answered_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      unsigned char packet[512];
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t n =
          recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
      if (n < 12) continue;
      packet[2] = 0x81;  // a response, recursion desired
      packet[3] = 0x80;  // recursion available, no error
      sendto(fd_, packet, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), from_size);
      ++answered_;
    }
  }

  int fd_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

bool PortFree(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

std::vector<nlohmann::json> LogLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_object()) lines.push_back(std::move(entry));
  }
  return lines;
}

TEST(WholeProgramTest, FirstStartToANewSessionAfterTheAccountIsDeleted) {
  // The program's development build talks to the stand-in on this port and
  // trusts the CA in this folder.
  // A run just before leaves the port in TIME_WAIT for up to a minute.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(75);
  while (!PortFree(8443) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (!PortFree(8443)) GTEST_SKIP() << "127.0.0.1:8443 stays taken (scripts/run?)";
  LoopbackDnsResponder dns;
  if (!dns.bound()) GTEST_SKIP() << "cannot answer DNS on 127.0.0.1:53 (needs root)";
  devserver::DevserverProcess::Options options;
  options.extra_args = {"--listen", "127.0.0.1:8443"};
  options.state_dir = CORVANTA_DEVSERVER_STATE_DIR;
  devserver::DevserverProcess server(options);
  ASSERT_EQ(server.https_port(), 8443);

  TempDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_STATE_HOME", QString::fromStdString(home / "state"));
  environment.insert("XDG_DATA_HOME", QString::fromStdString(home / "data"));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home / "config"));
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("CORVANTA_SCRIPT_RESULT", QString::fromStdString(home / "result.txt"));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(CORVANTA_SCRIPTED_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  const bool finished = program.waitForFinished(150000);
  if (!finished) program.kill();
  const std::string result = ReadFile(home / "result.txt").value_or("(no result)");
  const std::string stderr_text = program.readAllStandardError().toStdString();
  ASSERT_TRUE(finished) << result << stderr_text;
  ASSERT_EQ(program.exitCode(), 0) << result << "\n" << stderr_text.substr(0, 20000);

  // What the service received, in order of the kinds that matter.
  std::vector<std::string> calls;
  std::string support_body;
  for (const auto& request : server.ReceivedRequests()) {
    const std::string call =
        request["method"].get<std::string>() + " " + request["path"].get<std::string>();
    calls.push_back(call);
    if (call == "POST /api/support/requests") support_body = request["body"].dump();
  }
  auto count = [&](const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
  };
  EXPECT_EQ(count("POST /api/device/bootstrap"), 2);
  EXPECT_EQ(count("POST /api/support/requests"), 1);
  EXPECT_EQ(count("DELETE /api/me/account"), 1);
  EXPECT_THAT(support_body, HasSubstr("Не подключается из дома"));
  EXPECT_THAT(result, HasSubstr("second_device_id="));

  // The log: the connect's flow, the probe answered, and no error line but
  // the session that the deletion ended (the reload's 401).
  const std::string log = ReadFile(home / "state/Corvanta/logs/corvanta.log").value_or("");
  std::set<std::string> error_tags;
  bool probe_reachable = false;
  for (const auto& line : LogLines(log)) {
    const std::string tag = line.value("tag", "");
    if (line.value("message", "") == "ERROR") error_tags.insert(tag);
    if (tag == "vpn_flow" && line.dump().find("dns_probe_advisory") != std::string::npos &&
        line.dump().find("\"reachable\":true") != std::string::npos) {
      probe_reachable = true;
    }
  }
  EXPECT_THAT(error_tags, IsSubsetOf(std::set<std::string>{"api_error"})) << log;
  EXPECT_TRUE(probe_reachable) << log;
  EXPECT_GE(dns.answered(), 1);
}

}  // namespace
}  // namespace corvanta
