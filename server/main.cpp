// tidemarrow-server: the game server executable.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "cli/CommandLine.h"
#include "server/Config.h"
#include "server/Crypto.h"
#include "server/Http.h"
#include "server/Log.h"

using namespace gameserver;

int main(int argc, char** argv) {
  // Memory freed by one thread and allocated by another keeps the threads'
  // heaps busy: handing it back to the system after every request (a
  // madvise, then a TLB flush on every core) cost a fifth of the writer's time.
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  std::vector<std::string> args(argv, argv + argc);
  ParseResult pr = parseCommandLine(args);
  if (pr.help) {
    std::cout << usageText("tidemarrow-server");
    return 0;
  }
  if (!pr.ok) return tmcli::usageError(std::cerr, "tidemarrow-server", pr.error);
  const Config& config = pr.config;
  setLogLevel(config.logLevel == "debug" ? LogLevel::Debug
              : config.logLevel == "warn" ? LogLevel::Warn
              : config.logLevel == "error" ? LogLevel::Error
                                           : LogLevel::Info);
  // Before the server's start, which hashes the decoy password.
  if (config.cheapPasswords) {
    setMinimalPasswordCost(true);
    GS_LOG_WARN("--cheap-passwords: passwords are hashed at the lowest cost");
  }

  // Signals go to one thread that waits for them; every other thread keeps them blocked.
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  ServerApp app(config);
  int port = 0;
  try {
    port = app.start();
  } catch (const std::exception& e) {
    GS_LOG_ERROR("cannot start: %s", e.what());
    return 1;
  }
  std::string host = config.listenHost.find(':') != std::string::npos ? "[" + config.listenHost + "]" : config.listenHost;
  std::printf("listening on http://%s:%d\n", host.c_str(), port);
  std::fflush(stdout);
  GS_LOG_INFO("serving; the directory hands out %s", app.publicUrl().c_str());
  if (config.dev) GS_LOG_WARN("--dev: test-only commands are accepted");

  std::atomic<bool> done{false};
  std::thread signals([&] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (done) return;
      if (sig == SIGUSR1) {
        app.game().setMaintenance(true);
      } else if (sig == SIGUSR2) {
        app.game().setMaintenance(false);
      } else {
        GS_LOG_INFO("signal %d: stopping after the answers in flight", sig);
        app.stop();
        return;
      }
    }
  });

  app.run();
  if (!done.exchange(true)) pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  app.stop();
  GS_LOG_INFO("stopped; database closed");
  return 0;
}
