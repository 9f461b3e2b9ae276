// tidemarrow-sim: plays seeded spins on every machine and reports the return
// to player, hit frequency, win distribution and feature frequency.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <limits>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "server/Rules.h"
#include "server/slot/Simulation.h"
#include "server/slot/Slot.h"

using namespace gameserver;
using namespace gameserver::slot;

namespace {

// For b from 1 up, kBucketNames[b] covers the wins from kEdges[b - 1] to kEdges[b]: b = 3 is
// "2-5x", from 2 to 5 total bets. The loops count to a fixed 8, so both arrays must keep eight
// entries and change together. The huge last edge leaves the top bucket open in practice.
const double kEdges[] = {0, 1, 2, 5, 10, 20, 50, 1e18};  // in total bets; the first bucket is no win
const char* kBucketNames[] = {"0", "<1x", "1-2x", "2-5x", "5-10x", "10-20x", "20-50x", ">=50x"};

// Progress on the terminal only: redirected output stays as it was.
struct TermProgress {
  // Tested on stderr, where the progress is written, so it still shows when only stdout goes to a
  // file.
  bool on = isatty(fileno(stderr)) != 0;
  void show(const char* name, long long bet, long long done, long long total) const {
    // The carriage return rewrites the same line, and the erase code removes what a longer earlier
    // text left behind. The division truncates, so 999999 of 1000000 shows 99%, and total must not
    // be 0, which the lower limit of --spins ensures.
    if (on) std::fprintf(stderr, "\r%s at %lld: %3lld%%\033[K", name, bet, done * 100 / total);
  }
  void clear() const {
    if (on) std::fprintf(stderr, "\r\033[K");
  }
};

// One played pair of machine and bet, kept for the JSON and the plot. The machine is only pointed
// to, so its definition must outlive the results.
struct Result {
  const MachineDef* m;
  int64_t bet;
  SimFigures f;
};

// Counts the cores in the process's affinity mask, not those of the whole computer: a process
// pinned to 2 of 16 cores gets 2. When the mask cannot be read, the answer is 1.
int coresGiven() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // The comma operator keeps both appends under the one if, so a quote or backslash goes out
    // with a backslash before it.
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      // Only values below 0x20 get here, so the escape is six characters and its terminator fits
      // the buffer. The unsigned cast in the test above keeps the bytes of UTF-8 letters out,
      // which are negative where char is signed.
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else out += c;
  }
  return out + "\"";
}

// JSON has no NaN or infinity, so a ratio without a finite value becomes null. Others keep six
// significant digits: 1234567 is written as 1.23457e+06.
std::string num(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string reportJson(long long seed, long long spins, int threads, double seconds, const std::vector<Result>& results) {
  std::ostringstream o;
  // The speed is taken from the rounds of all results together, while "spins" is the number asked
  // for per machine and bet.
  long long rounds = 0;
  for (const Result& r : results) rounds += r.f.rounds;
  o << "{\n  \"seed\": " << seed << ",\n  \"spins\": " << spins << ",\n  \"threads\": " << threads
    << ",\n  \"seconds\": " << num(seconds) << ",\n  \"spins_per_second\": " << num(seconds > 0 ? static_cast<double>(rounds) / seconds : 0)
    << ",\n  \"machines\": [";
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    const SimFigures& f = r.f;
    // The comma goes before each entry but the first, since JSON allows none after the last. The
    // shares multiply by 100.0 first, which makes the division a floating-point one.
    o << (i ? "," : "") << "\n    {\"index\": " << r.m->index << ", \"name\": " << jsonText(r.m->name)
      << ", \"bet\": " << r.bet << ", \"rounds\": " << f.rounds << ", \"rtp\": " << num(f.rtp())
      << ", \"rtp_half_width_95\": " << num(f.rtpHalfWidth95()) << ", \"base\": " << num(100.0 * f.baseWon / f.staked)
      << ", \"free\": " << num(100.0 * f.freeWon / f.staked) << ", \"jackpot\": " << num(f.jackpotRtp())
      << ", \"hit_rate\": " << num(f.hitRate()) << ", \"feature_every\": " << num(f.featureEvery())
      << ", \"free_spins\": " << f.freeSpins << ", \"features\": " << f.features << ", \"max_x\": " << num(f.maxX)
      << ", \"jackpots\": " << f.jackpots << ",\n     \"wins\": {\"" << kBucketNames[0] << "\": " << num(100.0 - f.hitRate());
    // Starts at 1 because the "0" bucket has no range of its own: it was written just above as
    // what the hit rate leaves of 100.
    for (int b = 1; b < 8; ++b) o << ", \"" << kBucketNames[b] << "\": " << num(f.share(kEdges[b - 1], kEdges[b]));
    o << "},\n     \"win_quantiles\": {\"median\": " << num(f.winQuantile(0.5)) << ", \"p90\": " << num(f.winQuantile(0.9))
      << ", \"p99\": " << num(f.winQuantile(0.99)) << ", \"p99.9\": " << num(f.winQuantile(0.999)) << "},\n     \"curve\": [";
    for (size_t k = 0; k < f.curve.size(); ++k)
      o << (k ? ", " : "") << "[" << f.curve[k].rounds << ", " << num(f.curve[k].rtp) << ", " << num(f.curve[k].halfWidth95) << "]";
    o << "]}";
  }
  o << "\n  ]\n}\n";
  return o.str();
}

// Enough for text between tags only. Quotes pass through unchanged, so the result must not be put
// into an attribute.
std::string xmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

// One panel per machine and bet: the running return (line) in its 95 % band
// (shaded) over the rounds played, on a logarithmic scale, and the final
// return (dashed).
std::string plotSvg(long long seed, const std::vector<Result>& results) {
  const int cols = 2, pw = 460, ph = 250, ml = 56, mr = 16, mt = 34, mb = 40, top = 40;
  // Rounds up, so an odd last panel gets its own row: 5 results give (5 + 1) / 2 = 3 rows.
  const int rows = static_cast<int>((results.size() + cols - 1) / cols);
  const int width = cols * pw, height = top + rows * ph;
  std::ostringstream o;
  char buf[256];
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
    << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">\n";
  o << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  std::snprintf(buf, sizeof buf, "Running return to player with its 95%% band (seed %lld)", seed);
  o << "<text x=\"" << width / 2 << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" << buf << "</text>\n";
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    const std::vector<SimPoint>& c = r.f.curve;
    // Panels fill row by row. For i = 3, column 1 and row 1 give x0 = 460 + 56 = 516 and y0 = 40 +
    // 250 + 34 = 324, the top left corner of the plot area inside the margins.
    const int x0 = static_cast<int>(i % cols) * pw + ml, y0 = top + static_cast<int>(i / cols) * ph + mt;
    const int w = pw - ml - mr, h = ph - mt - mb;
    const double final = r.f.rtp(), hw = r.f.rtpHalfWidth95();
    std::snprintf(buf, sizeof buf, "%s, bet %lld: %.2f%% \u00b1 %.2f", r.m->name, static_cast<long long>(r.bet), final, hw);
    // A title longer than 56 bytes gets the smaller font to fit its panel. It is escaped only
    // here, after the length is taken, so entities do not count towards it.
    o << "<text x=\"" << x0 + w / 2 << "\" y=\"" << y0 - 10 << "\" text-anchor=\"middle\" font-size=\""
      << (std::strlen(buf) > 56 ? 10 : 12) << "\">" << xmlText(buf)
      << "</text>\n";
    o << "<rect x=\"" << x0 << "\" y=\"" << y0 << "\" width=\"" << w << "\" height=\"" << h
      << "\" fill=\"none\" stroke=\"#888\"/>\n";
    // Without points the panel keeps its title and frame; the code below needs a first and a last
    // point.
    if (c.empty()) continue;
    // The y range: what the band spans after the first tenth of the points, and the final return.
    double lo = final - hw, hi = final + hw;
    // The earliest points rest on few rounds, and their wide band would flatten the rest of the
    // curve. With 120 points the scan starts at index 12; with fewer than 10 it takes them all.
    for (size_t k = c.size() / 10; k < c.size(); ++k) {
      lo = std::min(lo, c[k].rtp - c[k].halfWidth95);
      hi = std::max(hi, c[k].rtp + c[k].halfWidth95);
    }
    // A pad of at least 1 keeps the range from being empty, as Y divides by it: with lo and hi
    // both 95 the axis runs from 94 to 96.
    double pad = std::max(1.0, (hi - lo) * 0.1);
    lo = std::floor(lo - pad);
    hi = std::ceil(hi + pad);
    const double lx0 = std::log10(static_cast<double>(std::max(1LL, c.front().rounds)));
    // Keeps the two ends apart when the curve has a single point, since X divides by their
    // difference.
    const double lx1 = std::max(lx0 + 1e-9, std::log10(static_cast<double>(std::max(1LL, c.back().rounds))));
    // Equal factors take equal widths: on a curve from 100 to 1000000 rounds, 10000 lies at (4 -
    // 2) / (6 - 2), the middle. Counts below 1 are read as 1, as zero has no logarithm.
    auto X = [&](long long n) { return x0 + w * (std::log10(static_cast<double>(std::max(1LL, n))) - lx0) / (lx1 - lx0); };
    // SVG's y grows downwards, hence the 1.0 minus. The clamp holds early points that the range
    // left out at the frame's edge instead of letting them run into other panels.
    auto Y = [&](double v) { return y0 + h * (1.0 - (std::clamp(v, lo, hi) - lo) / (hi - lo)); };
    // Grid and labels.
    const double step = hi - lo > 40 ? 10 : hi - lo > 16 ? 5 : hi - lo > 6 ? 2 : 1;
    // Starts at the first multiple of step inside the range: lo = 93 with step 2 gives 94.
    for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
      std::snprintf(buf, sizeof buf, "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#eee\"/>"
                    "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%g%%</text>\n",
                    x0, x0 + w, Y(v), Y(v), x0 - 4, Y(v) + 4, v);
      o << buf;
    }
    // One grid line per power of ten. The factor 1.0001 absorbs the rounding of log10 and pow, so
    // a curve ending exactly at 1000000 keeps its last line.
    for (long long d = 1; static_cast<double>(d) <= std::pow(10.0, lx1) * 1.0001; d *= 10) {
      // Powers left of the first point would fall outside the frame; the small tolerance keeps one
      // that coincides with it.
      if (std::log10(static_cast<double>(d)) < lx0 - 1e-9) continue;
      const char* unit = d >= 1000000000 ? "G" : d >= 1000000 ? "M" : d >= 1000 ? "k" : "";
      // Shortens the label together with unit: 100000 becomes 100 and "k".
      long long shown = d >= 1000000000 ? d / 1000000000 : d >= 1000000 ? d / 1000000 : d >= 1000 ? d / 1000 : d;
      std::snprintf(buf, sizeof buf, "<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%d\" y2=\"%d\" stroke=\"#eee\"/>"
                    "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%lld%s</text>\n",
                    X(d), X(d), y0, y0 + h, X(d), y0 + h + 14, shown, unit);
      o << buf;
    }
    o << "<text x=\"" << x0 + w / 2 << "\" y=\"" << y0 + h + 30 << "\" text-anchor=\"middle\" fill=\"#555\">rounds played</text>\n";
    // The band, then the line over it, then the final return.
    o << "<polygon fill=\"#9ecae1\" fill-opacity=\"0.6\" stroke=\"none\" points=\"";
    // The upper edge runs left to right and the loop after it brings the lower edge back right to
    // left, so the polygon closes without crossing itself. The comma operator puts both the
    // formatting and the append in the loop's body.
    for (const SimPoint& p : c) std::snprintf(buf, sizeof buf, "%.1f,%.1f ", X(p.rounds), Y(p.rtp + p.halfWidth95)), o << buf;
    for (auto it = c.rbegin(); it != c.rend(); ++it)
      std::snprintf(buf, sizeof buf, "%.1f,%.1f ", X(it->rounds), Y(it->rtp - it->halfWidth95)), o << buf;
    o << "\"/>\n<polyline fill=\"none\" stroke=\"#08519c\" stroke-width=\"1.5\" points=\"";
    for (const SimPoint& p : c) std::snprintf(buf, sizeof buf, "%.1f,%.1f ", X(p.rounds), Y(p.rtp)), o << buf;
    o << "\"/>\n";
    std::snprintf(buf, sizeof buf, "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#d62728\" stroke-dasharray=\"4 3\"/>\n",
                  x0, x0 + w, Y(final), Y(final));
    o << buf;
  }
  o << "</svg>\n";
  return o.str();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  // Closing flushes the buffer, so a write that fails only then still shows in the stream's state
  // tested below. A failed open is reported the same way.
  f.close();
  return static_cast<bool>(f);
}

}  // namespace

// Options are parsed first, then each chosen machine is played at each chosen bet and printed at
// once, and the files are written from the collected results. The exit code is 1 for a file that
// cannot be written or a return outside --check; when parsing ends the run, its own code is
// returned.
int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();  // the wall time includes building the machines
  // Zero threads means the option was not given, as --threads accepts nothing below 1.
  long long spins = 1000000, seed = 1, threads = 0;
  std::string reportPath, plotPath;
  std::vector<int> machines;
  std::vector<int32_t> bets;
  // A negative lo means no --check was given, since accepted bounds start at 0.
  double lo = -1, hi = -1;
  tmcli::CommandLine cli("tidemarrow-sim", "Plays seeded spins on the slot machines and prints their figures.");
  CLI::App& app = cli.app();
  cli.number("--spins", spins, 1LL, 1000000000LL, "paid spins per machine and bet (default 1000000, at most 1000000000)");
  cli.number("--seed", seed, 0LL, std::numeric_limits<long long>::max(),
             "generator seed (default 1); the same seed gives the same figures");
  app.add_option_function<std::vector<std::string>>(
         "--machine",
         [&machines](const std::vector<std::string>& given) {
           for (const std::string& s : given) {
             int v = 0;
             // The range lets 4 through to machineByIndex, whose null rejects an index without a
             // machine. The playing loop relies on this when it dereferences the lookup. A
             // repeated index is kept and played again.
             if (!tmcli::parseWhole(s, 0, 8, v) || !machineByIndex(v))
               throw CLI::ValidationError("no machine " + s + " (use 0-3 or 5-8)");
             machines.push_back(v);
           }
         },
         "MACHINE_INDEX 0-3 or 5-8; repeat for several (default: all)")
      ->type_name("I")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option_function<std::vector<std::string>>(
         "--bet",
         [&bets](const std::vector<std::string>& given) {
           const auto& full = fullVideoLadder();
           for (const std::string& s : given) {
             int32_t v = 0;
             if (!tmcli::parseWhole(s, 1, std::numeric_limits<int32_t>::max(), v) ||
                 std::find(full.begin(), full.end(), v) == full.end())
               throw CLI::ValidationError(s + " is not on the video ladder");
             bets.push_back(v);
           }
         },
         "video-ladder bet to play (default: 500 and 250000); repeatable")
      ->type_name("B")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cli.number("--threads", threads, 1LL, 1024LL,
             "threads to play on (default: every core this process may use); the figures do not depend on it");
  app.add_option("--report", reportPath, "also write the figures, with each running return, as JSON to FILE")
      ->type_name("FILE");
  app.add_option("--plot", plotPath, "also draw each machine's running return and its 95% band as SVG to FILE")
      ->type_name("FILE");
  app.add_option_function<std::string>(
         "--check",
         [&lo, &hi](const std::string& s) {
           const auto colon = s.find(':');
           const double top = 1e9;
           // The order matters: hi < lo is compared only once both halves have been parsed. Equal
           // bounds are accepted.
           if (colon == std::string::npos || !tmcli::parseReal(s.substr(0, colon), 0, top, lo) ||
               !tmcli::parseReal(s.substr(colon + 1), 0, top, hi) || hi < lo)
             throw CLI::ValidationError("--check needs LO:HI, for example 94:97");
         },
         "exit 1 when a return falls outside LO..HI percent")
      ->type_name("LO:HI");
  app.footer(
      "Free spins a paid spin starts (on the video machines through the box selector, a box picked at random)\n"
      "are played at once at its bet and counted in its return. Progress shows on a terminal only; the last\n"
      "line gives the paid spins played, the wall time and the paid spins per second.");
  if (int code = cli.parse(argc, argv, std::cout, std::cerr); code != tmcli::kGoOn) return code;
  // Filled in after parsing because the callbacks append: defaults set beforehand would be played
  // in addition to the machines asked for. The same holds for the bets.
  if (machines.empty())
    for (const MachineDef* m : allMachines()) machines.push_back(m->index);
  if (bets.empty()) bets = {fullVideoLadder().front(), fullVideoLadder().back()};

  if (threads == 0) threads = coresGiven();
  bool outside = false;
  const TermProgress progress;
  std::vector<Result> results;
  std::printf("seed %lld, %lld paid spins per machine and bet (each with the free spins it starts), %lld thread%s\n", seed,
              spins, threads, threads == 1 ? "" : "s");
  std::printf("%-44s %8s %8s %6s %7s %7s %7s %7s %8s %7s\n", "machine", "bet", "RTP%", "+-95%", "base%", "free%", "hit%",
              "feat 1/", "fs/feat", "max x");
  for (int index : machines) {
    const MachineDef& m = *machineByIndex(index);
    for (int32_t videoBet : bets) {
      // Bets are named on the video ladder and converted to the machine's own, so the bet printed
      // may differ from the one given. One bet goes in, and front() takes its counterpart.
      int64_t bet = ladderFor(m, {videoBet}, kClassicDivisor, kFourRowDivisor).front();
      SimOptions options;
      options.threads = static_cast<int>(threads);
      // The running return is asked for only when a file will hold it.
      options.curvePoints = reportPath.empty() && plotPath.empty() ? 0 : 120;
      options.progress = [&](long long done) { progress.show(m.name, bet, done, spins); };
      // Unsigned arithmetic lets a large seed wrap around, where signed overflow would be
      // undefined. Seed 1 on machine 2 gives 1000005. The bet is not part of it, so all bets on a
      // machine start from the same generator seed.
      SimFigures f = simulate(m, bet, spins, static_cast<uint64_t>(seed) * uint64_t{1000003} + static_cast<uint64_t>(index),
                              options);
      // Must come before the table row, or on a terminal the row would be printed over the
      // progress text.
      progress.clear();
      double rtp = f.rtp();
      // Free spins per feature is shown as 0 when no feature came, which avoids dividing by zero.
      std::printf("%-44s %8lld %8.2f %6.2f %7.2f %7.2f %7.2f %7.0f %8.2f %7.0f\n", m.name, static_cast<long long>(bet),
                  rtp, f.rtpHalfWidth95(), 100.0 * f.baseWon / f.staked, 100.0 * f.freeWon / f.staked, f.hitRate(),
                  f.featureEvery(), f.features ? static_cast<double>(f.freeSpins) / static_cast<double>(f.features) : 0,
                  f.maxX);
      std::printf("    wins:");
      std::printf(" %s %.3f%%", kBucketNames[0], 100.0 - f.hitRate());
      for (int b = 1; b < 8; ++b) std::printf(" %s %.3f%%", kBucketNames[b], f.share(kEdges[b - 1], kEdges[b]));
      std::printf("\n    winning rounds in bets: median %.2f, p90 %.2f, p99 %.2f, p99.9 %.2f\n", f.winQuantile(0.5),
                  f.winQuantile(0.9), f.winQuantile(0.99), f.winQuantile(0.999));
      if (m.classicList)
        std::printf("    jackpot: %.2f%% of the return (%lld won, %.0f coins paid, %.0f still in the pool)\n",
                    f.jackpotRtp(), f.jackpots, f.jackpotWon, f.jackpotOwed);
      // Both bounds count as inside. The unrounded return is compared, so 97.004 prints as 97.00
      // yet fails 94:97. The run goes on, so the other machines and the files are still produced.
      if (lo >= 0 && (rtp < lo || rtp > hi)) outside = true;
      // The figures are moved out, so f must not be read after this.
      results.push_back({&m, bet, std::move(f)});
    }
  }
  // Taken before the files are written, so their time does not lower the speed reported.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  long long played = 0;
  for (const Result& r : results) played += r.f.rounds;
  // Last, so that everything above it stays the same for the same seed (but the thread count in the header).
  std::printf("%lld paid spins in %.3f s: %.0f paid spins per second on %lld thread%s\n", played, seconds,
              seconds > 0 ? static_cast<double>(played) / seconds : 0.0, threads, threads == 1 ? "" : "s");
  // The JSON is built only when a path was given. A failure here ends the program before the plot
  // is drawn and before the --check message.
  if (!reportPath.empty() && !writeFile(reportPath, reportJson(seed, spins, static_cast<int>(threads), seconds, results))) {
    std::fprintf(stderr, "tidemarrow-sim: cannot write %s\n", reportPath.c_str());
    return 1;
  }
  if (!plotPath.empty() && !writeFile(plotPath, plotSvg(seed, results))) {
    std::fprintf(stderr, "tidemarrow-sim: cannot write %s\n", plotPath.c_str());
    return 1;
  }
  if (outside) {
    std::printf("a return lies outside %.2f..%.2f %%\n", lo, hi);
    return 1;
  }
  return 0;
}
