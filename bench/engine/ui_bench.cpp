// Layout loading and widget lookup on a window-sized layout of 200 widgets.
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/ui/LayoutLoader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace engine;
using namespace engine::ui;

namespace {

// 10 panels, each a button with a label and an image, plus 16 more
// widgets of assorted kinds: 200 widgets with the root.
std::string makeLayout() {
    // The root's children array stays open until the last append. n counts the widgets written so
    // far and starts at 1 for the root.
    std::string s = R"({"version":1,"root":{"type":"Panel","name":"Panel_20","size":[1400,780],"children":[)";
    int n = 1;
    for (int p = 0; p < 10; ++p) {
        // JSON allows no trailing comma, so the separator goes before each panel but the first.
        if (p) s += ",";
        s += R"({"type":"Panel","name":"Panel_)" + std::to_string(p) + R"(","size":[140,780],"position":[)" +
             std::to_string(p * 140) + R"(,0],"children":[)";
        ++n;
        for (int i = 0; i < 6; ++i) {
            if (i) s += ",";
            std::string id = std::to_string(p) + "_" + std::to_string(i);
            // The tag is n before this button is counted: 2 for the first button, then 5, as each
            // button adds three widgets. Steps of 120 leave 20 units between buttons 100 high.
            s += R"({"type":"Button","name":"Button_)" + id + R"(","tag":)" + std::to_string(n) +
                 R"(,"position":[70,)" + std::to_string(60 + i * 120) +
                 R"(],"texture":"ui/bench/b.png","size":[120,100],"children":[)" +
                 R"({"type":"TextBMFont","name":"BitmapLabel_)" + id + R"(","text":"1,000","fntFile":"ui/bench/n.fnt"},)" +
                 R"({"type":"ImageView","name":"Image_)" + id + R"(","texture":"ui/bench/i.png","size":[30,30]}]})";
            n += 3;
        }
        s += "]}";
    }
    // Ten panels of 19 widgets and the root make 191, so this adds nine texts, Text_191 to
    // Text_199. At least one panel precedes them, so each can start with a comma.
    for (; n < 200; ++n) s += R"(,{"type":"Text","name":"Text_)" + std::to_string(n) + R"(","text":"Spin to win","fontSize":22})";
    s += "]}}";
    return s;
}

const std::string& layoutText() {
    // Built on the first call and then shared, so later calls cost no string building.
    static const std::string text = makeLayout();
    return text;
}

void BM_LoadLayout200FromFile(benchmark::State& state) {
    setLogEcho(false);
    const std::string path = "/tmp/tm_ui_bench_layout.csb";
    // The temporary stream closes at the end of this statement, so the whole layout is on disk
    // before the first load.
    std::ofstream(path, std::ios::binary) << layoutText();
    for (auto _ : state) {
        Widget* w = LayoutLoader::getInstance().widgetFromFile(path);
        benchmark::DoNotOptimize(w);
        // Without a drain in each pass the autoreleased trees would pile up, so the time includes
        // freeing the widgets.
        AutoreleasePool::getInstance().drain();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadLayout200FromFile);

void BM_LoadLayout200FromText(benchmark::State& state) {
    setLogEcho(false);
    for (auto _ : state) {
        Widget* w = LayoutLoader::getInstance().widgetFromJsonString(layoutText(), "bench");
        benchmark::DoNotOptimize(w);
        AutoreleasePool::getInstance().drain();
    }
}
BENCHMARK(BM_LoadLayout200FromText);

void BM_FindByNameIn200(benchmark::State& state) {
    setLogEcho(false);
    // The RefPtr must hold the root before the pool is drained, or the tree would be freed before
    // the lookups.
    RefPtr<Widget> root = LayoutLoader::getInstance().widgetFromJsonString(layoutText(), "bench");
    AutoreleasePool::getInstance().drain();
    if (!root) {
        state.SkipWithError("layout did not load");
        return;
    }
    // The last button's image: a lookup that walks nearly the whole tree.
    for (auto _ : state) {
        Widget* w = Helper::seekWidgetByName(root.get(), "Image_9_5");
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_FindByNameIn200);

} // namespace
