/*
 * Starts the server as a child process, reads its ports and CA path from the first line it prints,
 * and then steers it over HTTP through its control port. The constructor returns only once that
 * line has been read and checked, so the other methods can rely on the ports. Start-up failures
 * detected after the temporary folder exists go through Abandon, which shares Stop with the
 * destructor. The child's stdout carries the ready line, while its stderr goes to the log file
 * that LogText reads.
 */
#include "devserver_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "control.h"

namespace corvanta::devserver {
namespace {

std::string BinaryPath() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("CORVANTA_DEVSERVER_BIN"); env && *env) return env;
  return CORVANTA_DEVSERVER_PATH;
}

// Reaps `pid` within `limit`; true when it exited.
bool WaitFor(pid_t pid, int& status, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to reap, so waiting longer is pointless; `status`
    // then keeps its old value.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

DevserverProcess::DevserverProcess() : DevserverProcess(Options{}) {}

DevserverProcess::DevserverProcess(Options options) : options_(std::move(options)) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char root[] = "/tmp/corvanta-devserver-test-XXXXXX";
  if (!::mkdtemp(root)) throw std::runtime_error("mkdtemp failed");
  temp_root_ = root;
  state_dir_ = options_.state_dir.empty() ? temp_root_ + "/state" : options_.state_dir;
  log_path_ = temp_root_ + "/devserver.log";

  std::vector<std::string> args = {BinaryPath(), "--listen",  "127.0.0.1:0", "--state-dir",
                                   state_dir_,   "--control", "127.0.0.1:0"};
  // These go last, so a caller can repeat a flag given above, as the whole-program test does with
  // --listen to get port 8443.
  args.insert(args.end(), options_.extra_args.begin(), options_.extra_args.end());
  // The pointers lead into the strings of `args`, which must stay unchanged until the exec. The
  // list is built before the fork because the child may not allocate.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the server; the copies dup2 makes lack
  // the flag and survive.
  if (::pipe2(out, O_CLOEXEC) != 0) Abandon("pipe failed");
  const int log_fd = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent PID reveals that.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    if (log_fd >= 0) ::dup2(log_fd, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (log_fd >= 0) ::close(log_fd);
  if (pid_ < 0) {
    ::close(out[0]);
    // stdout_fd_ is not set yet, so Stop could not have closed the pipe's read end.
    Abandon("fork failed");
  }
  stdout_fd_ = out[0];

  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + options_.ready_timeout;
  // The line may arrive in pieces. Each poll gets only the time left, so the pieces share one
  // ready_timeout.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd pfd{stdout_fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) == 0) {
      Abandon("devserver not ready in time");
    }
    char buffer[512];
    const ssize_t n = ::read(stdout_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of file, seen only because the parent closed its own write end. A failed exec
    // ends up here too.
    if (n <= 0) {
      Abandon("devserver exited before it was ready");
    }
    line.append(buffer, static_cast<std::size_t>(n));
  }
  line.resize(line.find('\n'));
  std::istringstream fields(line);
  std::string word;
  fields >> word;
  while (fields >> word) {
    // "https=40123" starts with the six-character prefix, so atoi reads 40123. A missing or
    // non-numeric port stays 0 and is refused below.
    if (word.rfind("https=", 0) == 0) https_port_ = std::atoi(word.c_str() + 6);
    if (word.rfind("control=", 0) == 0) control_port_ = std::atoi(word.c_str() + 8);
    if (word.rfind("ca=", 0) == 0) ca_path_ = word.substr(3);
  }
  if (https_port_ <= 0 || control_port_ <= 0 || ca_path_.empty()) {
    Abandon("unexpected ready line: " + line);
  }
}

void DevserverProcess::Abandon(const std::string& what) {
  // The destructor will not run for a constructor that throws: clean up here.
  Stop();
  // Read after Stop, so the server's last words are included, and before the folder holding the
  // log is removed.
  const std::string log = LogText();
  std::error_code ignored;
  std::filesystem::remove_all(temp_root_, ignored);
  temp_root_.clear();
  throw std::runtime_error(what + "; log:\n" + log);
}

DevserverProcess::~DevserverProcess() {
  Stop();
  std::error_code ignored;
  if (!temp_root_.empty()) std::filesystem::remove_all(temp_root_, ignored);
}

std::string DevserverProcess::base_url() const {
  return "https://localhost:" + std::to_string(https_port_);
}

int DevserverProcess::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (!WaitFor(pid_, wait_status_, std::chrono::seconds(5))) {
      ::kill(pid_, SIGKILL);
      WaitFor(pid_, wait_status_, std::chrono::seconds(5));
    }
    // The PID may be reused once reaped, so a later call must not signal it.
    pid_ = -1;
  }
  if (stdout_fd_ >= 0) {
    ::close(stdout_fd_);
    stdout_fd_ = -1;
  }
  return wait_status_;
}

DevserverProcess::Json DevserverProcess::Control(const std::string& method, const std::string& path,
                                                 const Json& body) const {
  httplib::Client client("127.0.0.1", control_port_);
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(std::chrono::seconds(10));
  // A null body is sent as empty text, not as the word "null". GET and DELETE ignore the body.
  const std::string text = body.is_null() ? std::string() : body.dump();
  httplib::Result result = [&] {
    if (method == "GET") return client.Get(path);
    if (method == "POST") return client.Post(path, text, "application/json");
    if (method == "PUT") return client.Put(path, text, "application/json");
    if (method == "DELETE") return client.Delete(path);
    throw std::invalid_argument("unsupported method " + method);
  }();
  // No HTTP answer came at all, for instance on a refused connection or a timeout; error statuses
  // are handled next.
  if (!result) {
    throw std::runtime_error("control " + method + " " + path + ": " +
                             httplib::to_string(result.error()));
  }
  if (result->status < 200 || result->status > 299) {
    throw std::runtime_error("control " + method + " " + path + ": " +
                             std::to_string(result->status) + " " + result->body);
  }
  return result->body.empty() ? Json() : Json::parse(result->body);
}

std::int64_t DevserverProcess::QueueFault(const Json& fault) const {
  return Control("POST", "/control/faults", fault)["id"].get<std::int64_t>();
}

void DevserverProcess::ClearFaults() const { Control("DELETE", "/control/faults"); }

void DevserverProcess::SetNotices(const Json& notices) const {
  Control("PUT", "/control/notices", notices);
}

void DevserverProcess::SetAccess(const Json& access) const {
  Control("PUT", "/control/access", access);
}

void DevserverProcess::BlockDevice(const std::string& stable_device_id, bool blocked) const {
  Control("POST", "/control/block", {{"stable_device_id", stable_device_id}, {"blocked", blocked}});
}

void DevserverProcess::AdvanceClock(std::chrono::seconds by) const {
  // The count is in whole seconds: a caller's std::chrono::minutes(2) arrives as 120.
  Control("POST", "/control/clock", {{"advance_seconds", by.count()}});
}

DevserverProcess::Json DevserverProcess::ReceivedRequests() const {
  return Control("GET", "/control/requests");
}

std::string DevserverProcess::JournaledAuthorization(const std::string& header_value) {
  return JournalAuthorization(header_value);
}

void DevserverProcess::ClearRequests() const { Control("DELETE", "/control/requests"); }

DevserverProcess::Json DevserverProcess::State() const { return Control("GET", "/control/state"); }

std::string DevserverProcess::LogText() const {
  // Reads the file afresh on each call; one that cannot be opened gives an empty string.
  std::ifstream in(log_path_);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace corvanta::devserver
