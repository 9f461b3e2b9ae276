// tidemarrow-load: logs in N guests against a local server, one fresh
// connection per request as the client does, then runs heartbeats, and
// prints requests per second with p50/p99 latency.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/CommandLine.h"
#include "server/Config.h"
#include "server/Crypto.h"
#include "server/Wire.h"

using namespace gameserver;
using Clock = std::chrono::steady_clock;

namespace {

bool loopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Figures gathered from all workers. The mutex guards the two vectors while workers run; failures
// is atomic and is counted without it.
struct Stats {
  std::mutex m;
  std::vector<double> login, heartbeat;
  std::atomic<int> failures{0};
};

// Takes its own copy because it sorts, then picks the nearest rank without interpolating. For 200
// samples and p 0.99, 0.99 * 199 + 0.5 is 197.51, so index 197. No samples give 0, which happens
// for heartbeats when --heartbeats is 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t idx = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(idx, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  std::string target, label = "server";
  int players = 200, heartbeats = 20, concurrency = 16;
  tmcli::CommandLine cli("tidemarrow-load",
                         "Logs in guests on a local tidemarrow-server and runs heartbeats; prints\n"
                         "requests per second and p50/p99 latency.");
  cli.app().add_option("--target", target, "the server (loopback addresses only)")->type_name("HOST:PORT");
  cli.number("--players", players, 1, 5000, "guests to log in (default 200, at most 5000)");
  cli.number("--heartbeats", heartbeats, 0, 1000, "heartbeats per guest after its login (default 20, at most 1000)");
  cli.number("--concurrency", concurrency, 1, 128, "simultaneous clients (default 16, at most 128)");
  cli.app().add_option("--label", label, "name printed with the figures (for example the backend)")->type_name("TEXT");
  if (int code = cli.parse(argc, argv, std::cout, std::cerr); code != tmcli::kGoOn) return code;
  std::string host;
  int port = 0;
  if (target.empty() || !splitHostPort(target, host, port) || port == 0)
    return cli.fail(std::cerr, "--target HOST:PORT is required");
  // Checked before the first connection, so a refused target receives no request.
  if (!loopback(host)) return cli.fail(std::cerr, "only loopback targets are allowed, not '" + host + "'");

  Stats stats;
  std::atomic<int> nextPlayer{0};
  // Becomes part of the guest names, so that a new run does not reuse the names of an earlier one.
  const std::string run = randomToken().substr(0, 8);
  // Runs on several workers at once: the client is local to the call, and lat has to be a vector
  // that no other thread touches.
  auto post = [&](const Bytes& req, const std::string& cookie, std::string* setCookie, std::vector<double>& lat) {
    httplib::Client c(host, port);
    c.set_connection_timeout(10, 0);
    c.set_read_timeout(30, 0);
    httplib::Headers h;
    if (!cookie.empty()) h.emplace("Cookie", cookie);
    // The connection is opened inside Post, so the measured time includes connecting as well as
    // the answer.
    auto t0 = Clock::now();
    auto r = c.Post("/game", h, std::string(req.begin(), req.end()), "application/x-www-form-urlencoded");
    // Recorded before the answer is checked, so failed requests count in the totals and
    // percentiles too.
    lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::vector<Bytes> out;
    if (!r || r->status != 200 || !splitBatch(r->body, out)) {
      // The old value is compared, so the first five failures of the whole run are printed and
      // later ones are just counted.
      if (stats.failures++ < 5) {
        std::lock_guard<std::mutex> lock(stats.m);
        if (!r) std::fprintf(stderr, "tidemarrow-load: request failed: %s\n", httplib::to_string(r.error()).c_str());
        else std::fprintf(stderr, "tidemarrow-load: HTTP %d, %zu-byte body that is not a batch\n", r->status, r->body.size());
      }
      return out;
    }
    if (setCookie) *setCookie = r->get_header_value("Set-Cookie");
    return out;
  };

  auto t0 = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < concurrency; ++w) {
    workers.emplace_back([&] {
      // Samples stay in the worker until its end, which keeps lock waiting out of the request
      // loop.
      std::vector<double> login, beat;
      // The atomic counter gives each guest number to one worker. Each worker stops at its first
      // number past the end, so 200 players with 16 workers leave the counter at 216.
      for (int n = nextPlayer++; n < players; n = nextPlayer++) {
        PayloadWriter pw;
        pw.putChar(0).putString("load-" + run + "-" + std::to_string(n));
        pw.putChar(2).putString("1.6.0").putString("tidemarrow-load").putString("");
        std::string cookie;
        auto rs = post(encodeRequest(0, 101, pw.bytes()), "", &cookie, login);
        // A guest whose login got no proper answer sends no heartbeats, so the request total can
        // fall below players * (1 + heartbeats).
        if (rs.empty() || replyCommand(rs[0]) != 101) continue;
        // The payload starts after the first four bytes of the reply, and the player id is its
        // first field.
        Reader rd(rs[0].data() + 4, rs[0].size() - 4);
        int32_t id = rd.getInt();
        // Cuts off the attributes: "a=b; Path=/" is sent back as "a=b". Without a semicolon the
        // whole value stays.
        cookie = cookie.substr(0, cookie.find(';'));
        for (int b = 0; b < heartbeats; ++b) post(encodeRequest(id, 100, {}), cookie, nullptr, beat);
      }
      std::lock_guard<std::mutex> lock(stats.m);
      stats.login.insert(stats.login.end(), login.begin(), login.end());
      stats.heartbeat.insert(stats.heartbeat.end(), beat.begin(), beat.end());
    });
  }
  // After the joins no worker is left, so stats is read below without the lock.
  for (auto& t : workers) t.join();
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();

  std::vector<double> all = stats.login;
  all.insert(all.end(), stats.heartbeat.begin(), stats.heartbeat.end());
  std::printf("%s: %zu requests (%zu logins, %zu heartbeats) in %.2f s with %d clients, %d failed\n", label.c_str(), all.size(),
              stats.login.size(), stats.heartbeat.size(), secs, concurrency, stats.failures.load());
  // The rate divides all requests, failed ones included, by the wall time from starting the
  // workers to the last join.
  std::printf(
      "%s: %.0f requests/s; all p50 %.2f ms p99 %.2f ms; login p50 %.2f ms p99 %.2f ms; heartbeat p50 %.2f ms p99 %.2f ms\n",
      label.c_str(), static_cast<double>(all.size()) / secs, percentile(all, 0.5), percentile(all, 0.99),
      percentile(stats.login, 0.5), percentile(stats.login, 0.99), percentile(stats.heartbeat, 0.5),
      percentile(stats.heartbeat, 0.99));
  // One failed request is enough for exit status 1, so a script can notice it.
  return stats.failures == 0 ? 0 : 1;
}
