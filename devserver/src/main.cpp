// corvanta-devserver: the local stand-in for the service (see --help).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "options.h"
#include "server.h"

using corvanta::devserver::DevServer;
using corvanta::devserver::Options;

int main(int argc, char** argv) {
  // A client that hangs up mid-answer must not kill the server.
  ::signal(SIGPIPE, SIG_IGN);
  // Block the stop signals before any thread exists, so all of them inherit
  // the mask and only sigwait() below sees the signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bool help = false;
  auto parsed = corvanta::devserver::ParseOptions({argv + 1, argv + argc}, help);
  if (auto* message = std::get_if<std::string>(&parsed)) {
    (help ? std::cout : std::cerr) << (help ? "" : "corvanta-devserver: ") << *message
                                   << (help ? "" : "\n" + corvanta::devserver::Usage());
    return help ? 0 : 2;
  }

  std::unique_ptr<DevServer> server;
  try {
    server = std::make_unique<DevServer>(std::move(std::get<Options>(parsed)));
    server->Start();
  } catch (const std::exception& e) {
    std::cerr << "corvanta-devserver: " << e.what() << std::endl;
    return 1;
  }
  const auto control = server->control_port();
  std::printf("ready https=%d control=%s ca=%s\n", server->https_port(),
              control ? std::to_string(*control).c_str() : "-", server->ca_path().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop_signals, &signal);
  std::cerr << "stopping\n";
  server->Stop();
  if (!server->WaitStopped(std::chrono::seconds(2))) {
    // A client still holds a keep-alive connection; its worker would only
    // notice after the idle timeout. Everything is saved, so just go.
    std::cerr.flush();
    std::_Exit(0);
  }
  server.reset();
  return 0;
}
