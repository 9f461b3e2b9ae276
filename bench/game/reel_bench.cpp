// One frame of five spinning reels, and decoding one spin answer.
#include "Classes/machine/CMachine.h"
#include "Classes/machine/reels/CSingleReel.h"
#include "Classes/net/CMessage.h"
#include "engine/base/Log.h"
#include "engine/ui/Widget.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times two separate parts of a spin: moving five started reels on by 1/30 second, and decoding a
// spin answer into a CMachine. The answer is written once with CMessage setters, and its payload
// is then put behind a reply header. The setters must follow the order in which parseMachine reads
// the fields, so a change to one needs a change to the other.
void BM_FiveReelsOneFrame(benchmark::State& state) {
    engine::setLogEcho(false);
    engine::RefPtr<engine::ui::Widget> parent = engine::adoptRef(new engine::ui::Widget());
    std::vector<engine::RefPtr<CSingleReel>> reels;
    std::vector<int> strip;
    for (int i = 0; i < 30; ++i) strip.push_back(i % 13);
    for (short c = 0; c < 5; ++c) {
        reels.push_back(engine::adoptRef(new CSingleReel(strip, "machine_first/icon")));
        reels.back()->init(parent.get(), 4, c, 200, 179, 50, 120);
        reels.back()->startReel();
    }
    for (auto _ : state) {
        for (auto& r : reels) r->update(1.f / 30);
        benchmark::DoNotOptimize(reels[0]->getIconView(0));
    }
}
BENCHMARK(BM_FiveReelsOneFrame);

void BM_ParseVideoSpinAnswer(benchmark::State& state) {
    engine::setLogEcho(false);
    CMessage w;
    w.setChar(15);
    for (int i = 0; i < 15; ++i) w.setChar(static_cast<char>(i % 13));
    for (int list = 0; list < 2; ++list) {
        // Both lists carry their length first. Every third entry is 0x1F, the five low bits set,
        // which makes ten of the thirty non-zero.
        w.setChar(30);
        for (int i = 0; i < 30; ++i) w.setChar(static_cast<char>(i % 3 == 0 ? 0x1F : 0));
    }
    w.setInt(12000);
    w.setBool(false);
    w.setChar(1);
    w.setBool(false);
    w.setInt(0);
    w.setChar(0);
    w.setChar(0);
    w.setBool(false);
    // getPos counts the request header as well, so it is taken off here. The reply has its own
    // header of four bytes, length and command, and the length includes them.
    int payload = w.getPos() - CMessage::kRequestHeaderSize;
    std::vector<unsigned char> raw = {static_cast<unsigned char>((payload + 4) >> 8),
                                      static_cast<unsigned char>((payload + 4) & 0xFF), 0, 12};
    raw.insert(raw.end(), w.getBuffer() + CMessage::kRequestHeaderSize, w.getBuffer() + w.getPos());
    CMachine machine;
    for (auto _ : state) {
        // Each pass needs a fresh message because parsing uses it up, so copying and unpacking are
        // timed too. The machine is reused.
        CMessage m;
        m.setBytes(raw.data(), raw.size());
        m.unpack();
        machine.parseMachine(&m);
        benchmark::DoNotOptimize(machine.getStopsVec().data());
    }
}
BENCHMARK(BM_ParseVideoSpinAnswer);

}  // namespace
