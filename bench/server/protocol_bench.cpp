// Cost of the framing work done for every game request.
#include <benchmark/benchmark.h>

#include "server/Replies.h"
#include "server/Rules.h"
#include "server/Wire.h"

using namespace gameserver;

static void BM_DecodeLoginRequest(benchmark::State& state) {
  PayloadWriter w;
  w.putChar(0).putString("device-account-0123456789").putChar(2).putString("1.6.0").putString("Pixel 7|14").putString("{}");
  // Encoded once outside the loop, so the timed part is decoding alone.
  Bytes req = encodeRequest(0, 101, w.bytes());
  for (auto _ : state) {
    Request r;
    benchmark::DoNotOptimize(decodeRequest(req.data(), req.size(), r));
    // Fields come out in the order they were put in: the leading char must be consumed before the
    // string can be read. The later fields are left unread.
    Reader rd(r.payload);
    rd.getChar();
    benchmark::DoNotOptimize(rd.getString(256));
  }
}
BENCHMARK(BM_DecodeLoginRequest);

static void BM_LoginAnswer(benchmark::State& state) {
  PlayerRecord p;
  p.id = 42;
  p.ladder = fullVideoLadder();
  p.autoSpinLevels = autoSpinUnlockLevels();
  const bool classic[4] = {};
  std::vector<MachineEntry> machines(4);
  for (auto _ : state) {
    // Both replies are rebuilt on each pass, so the figure covers building them as well as
    // packing.
    std::vector<Bytes> rs{buildPlayerRecord(p, 30), buildMachineList(machines, classic)};
    Bytes body;
    benchmark::DoNotOptimize(packBatch(rs, body));
  }
}
BENCHMARK(BM_LoginAnswer);

static void BM_PackFullBatch(benchmark::State& state) {
  // Forty copies of one finished reply with a 96-character string, built before timing starts.
  std::vector<Bytes> news(40, ReplyWriter(307).putString(std::string(96, 'x')).finish());
  for (auto _ : state) {
    Bytes body;
    benchmark::DoNotOptimize(packBatch(news, body));
  }
}
BENCHMARK(BM_PackFullBatch);
