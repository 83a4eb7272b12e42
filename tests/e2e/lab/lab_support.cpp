/*
 * Runs programs, enters network namespaces and sends DNS queries for the lab tests. Commands go
 * through posix_spawnp in two ways: one feeds input, collects output and waits, while the other
 * leaves the process running with its output in a log, to be ended later by Terminate. The DNS
 * query is built and parsed by hand on a plain UDP socket, so it leaves from whichever namespace
 * the calling thread is in. Entering a namespace affects just that thread, which is why InNetns
 * does it on a short-lived one.
 */
#include "lab_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace corvanta::lab {
namespace {

// The pointers refer into the caller's strings, so args must outlive the result and stay
// unchanged. posix_spawnp wants mutable char pointers and a closing null, hence the callers' own
// copies.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Polls every 10 ms, because waitpid has no timeout. ECHILD counts as success: there is no such
// child left to wait for. On false the process is still unreaped.
bool Reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// Splits at the first "=", so a value may itself contain one. A file that cannot be opened leaves
// the map empty, which callers take as the lab being down.
std::map<std::string, std::string> ReadLabEnv() {
  std::map<std::string, std::string> env;
  std::ifstream in("/run/corvanta-lab/lab.env");
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

// The order is write the input, close it, read to the end, then wait. Waiting before reading could
// hang on a child whose output fills the pipe. exit_code stays -1 when the program could not start
// and is also -1 when a signal killed it.
RunResult RunCommand(const std::vector<std::string>& command, const std::string& input) {
  std::vector<std::string> args = command;
  auto argv = Argv(args);
  int in[2], out[2];
  // With O_CLOEXEC the child keeps just the copies made by dup2. Otherwise it would hold the write
  // end of its own stdin and never see end of input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  RunResult result;
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    result.output = "cannot start " + command[0] + ": " + std::strerror(spawned);
    return result;
  }
  // Inputs here are a key and a line or two: far below the pipe's buffer.
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
    result.output = "cannot write to " + command[0];
  }
  ::close(in[1]);
  char buffer[4096];
  ssize_t n;
  // read returns 0 once the write ends are closed, which is why the parent closed its own copy of
  // out[1] above.
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

pid_t Spawn(const std::vector<std::string>& command, const std::string& log_path) {
  std::vector<std::string> args = command;
  auto argv = Argv(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in order, so stderr is copied after stdout already points at the log.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + command[0]);
  return pid;
}

// The check on pid matters because kill treats 0 and negative values as groups of processes, and
// -1 is the fixture's "no client" value. The two waits together last about ten seconds at most.
bool Terminate(pid_t pid) {
  if (pid <= 0) return true;
  ::kill(pid, SIGTERM);
  if (Reap(pid, std::chrono::seconds(5))) return true;
  ::kill(pid, SIGKILL);
  return Reap(pid, std::chrono::seconds(5));
}

void EnterNetns(const std::string& ns) {
  const std::string path = "/run/netns/" + ns;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("no network namespace " + ns);
  // CLONE_NEWNET makes setns reject a descriptor for another kind of namespace. The thread then
  // holds the namespace itself, so the descriptor can be closed.
  const int rc = ::setns(fd, CLONE_NEWNET);
  ::close(fd);
  if (rc != 0) throw std::runtime_error("cannot enter " + ns + ": " + std::strerror(errno));
}

std::optional<std::vector<std::string>> QueryA(const std::string& server, const std::string& name,
                                               int timeout_ms) {
  std::string query;
  const uint16_t id = static_cast<uint16_t>(std::random_device{}());
  query += static_cast<char>(id >> 8);
  query += static_cast<char>(id & 0xff);
  // DNS header after the id: recursion desired, one question, no other records. The explicit
  // length is needed because the text contains zero bytes.
  query += std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
  std::size_t start = 0;
  // Writes each label behind its length: "a.bc" becomes 1 a 2 b c. At the last label find gives
  // npos, min turns it into the name's size, and start then passes the size and ends the loop.
  while (start <= name.size()) {
    const auto dot = std::min(name.find('.', start), name.size());
    query += static_cast<char>(dot - start);
    query += name.substr(start, dot - start);
    start = dot + 1;
  }
  // A zero byte closes the name, followed by type 1 (A) and class 1 (Internet).
  query += std::string("\x00\x00\x01\x00\x01", 5);

  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(53);
  inet_pton(AF_INET, server.c_str(), &to.sin_addr);
  std::optional<std::vector<std::string>> answers;
  if (::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
      static_cast<ssize_t>(query.size())) {
    pollfd pfd{fd, POLLIN, 0};
    unsigned char reply[512];
    while (!answers && ::poll(&pfd, 1, timeout_ms) == 1) {
      const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
      // Datagrams shorter than the 12-byte header or with another id are ignored, and the wait
      // goes on.
      if (n < 12 || reply[0] != (id >> 8) || reply[1] != (id & 0xff)) continue;
      // Set before parsing, so a reply without A records gives an empty list and not nullopt.
      answers.emplace();
      // Skip the question (an echo of ours), then read the answer records.
      std::size_t pos = query.size();
      const int count = (reply[6] << 8) | reply[7];
      for (int i = 0; i < count && pos < static_cast<std::size_t>(n); ++i) {
        // Top bits 11 mark a two-byte pointer to an earlier name; a name written out is labels up
        // to a zero byte.
        if ((reply[pos] & 0xc0) == 0xc0) {
          pos += 2;
        } else {
          while (pos < static_cast<std::size_t>(n) && reply[pos] != 0) pos += reply[pos] + 1;
          pos += 1;
        }
        // Ten fixed bytes follow the name: type, class, four bytes of TTL and the data length at
        // offset 8.
        if (pos + 10 > static_cast<std::size_t>(n)) break;
        const int type = (reply[pos] << 8) | reply[pos + 1];
        const int length = (reply[pos + 8] << 8) | reply[pos + 9];
        pos += 10;
        if (type == 1 && length == 4 && pos + 4 <= static_cast<std::size_t>(n)) {
          char text[INET_ADDRSTRLEN];
          inet_ntop(AF_INET, reply + pos, text, sizeof text);
          answers->push_back(text);
        }
        // Steps over the data of records of other types too, such as a CNAME ahead of the address.
        pos += static_cast<std::size_t>(length);
      }
    }
  }
  ::close(fd);
  return answers;
}

}  // namespace corvanta::lab
