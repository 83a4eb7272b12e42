#pragma once

#include <sys/types.h>

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvanta::lab {

// The lab's description written by `scripts/lab up`; empty when it is down.
std::map<std::string, std::string> ReadLabEnv();

struct RunResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// Runs a program (looked up in PATH) to completion, feeding `input` on stdin,
// so secrets travel through a pipe and never on the command line.
RunResult RunCommand(const std::vector<std::string>& argv, const std::string& input = {});

// Starts a program in the background; gives its PID.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log_path);
// SIGTERM, bounded wait, SIGKILL. True when it exited.
bool Terminate(pid_t pid);

// Runs `body` on a thread that has entered network namespace `ns`; sockets it
// creates live there. The calling thread never changes namespace.
template <class Body>
auto InNetns(const std::string& ns, Body body) -> decltype(body());

void EnterNetns(const std::string& ns);  // throws std::runtime_error

// One DNS query for an A record, sent to server:53 from the current thread's
// namespace; gives the IPv4 answers (empty when the reply had none), nothing
// when no reply with the query's id came within `timeout_ms`.
std::optional<std::vector<std::string>> QueryA(const std::string& server, const std::string& name,
                                               int timeout_ms);

template <class Body>
auto InNetns(const std::string& ns, Body body) -> decltype(body()) {
  using Result = decltype(body());
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<Result>, int, Result>> result;
  std::thread worker([&] {
    try {
      EnterNetns(ns);
      if constexpr (std::is_void_v<Result>) {
        body();
        result = 0;
      } else {
        result = body();
      }
    } catch (...) {
      error = std::current_exception();
    }
  });
  worker.join();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace corvanta::lab
