// Packing a spin request and splitting a full reply batch.
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times both directions of the client's message traffic: filling and packing one request, and
// cutting a 1024-byte batch into replies. A new CMessage is built in each pass, so its
// construction counts too. The batch is made once by fullBatch before the loop, which leaves only
// splitBatch in the timing.
void BM_PackSpinRequest(benchmark::State& state) {
    engine::setLogEcho(false);
    for (auto _ : state) {
        CMessage m;
        m.setCmdId(12);
        m.setPlayId(123456);
        m.setInt(50000);
        m.setChar(1);
        m.pack();
        benchmark::DoNotOptimize(m.getBuffer());
    }
}
BENCHMARK(BM_PackSpinRequest);

// 1024 bytes: the count, then replies of mixed sizes back to back.
std::vector<unsigned char> fullBatch() {
    // Two bytes are held for the count, which is known only after the replies are written.
    std::vector<unsigned char> b = {0, 0};
    short count = 0;
    const int sizes[] = {4, 8, 12, 40, 100};
    for (int i = 0;; ++i) {
        int n = sizes[i % 5];
        // Each size includes the four header bytes, so 4 means an empty reply. Six rounds of 164
        // bytes, then 4, 8 and 12, give 33 replies ending at byte 1010; the next 40 would not fit,
        // and 14 zeros fill the rest.
        if (b.size() + n > 1024) break;
        b.push_back(static_cast<unsigned char>(n >> 8));
        b.push_back(static_cast<unsigned char>(n & 0xFF));
        b.push_back(0x00);
        b.push_back(0xC9);
        for (int k = 4; k < n; ++k) b.push_back(static_cast<unsigned char>(k));
        ++count;
    }
    while (b.size() < 1024) b.push_back(0);
    b[0] = static_cast<unsigned char>(count >> 8);
    b[1] = static_cast<unsigned char>(count & 0xFF);
    return b;
}

void BM_SplitFullBatch(benchmark::State& state) {
    engine::setLogEcho(false);
    const std::vector<unsigned char> batch = fullBatch();
    for (auto _ : state) {
        auto replies = CHttpManager::splitBatch(batch.data(), batch.size());
        benchmark::DoNotOptimize(replies.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_SplitFullBatch);

} // namespace
