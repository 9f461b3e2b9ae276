// Replays the committed fuzz corpus through the fuzz entries, so every
// build checks the inputs that once mattered.
#include "engine/base/Log.h"
#include "fuzz/ReplyBatchEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The files come in the directory's own order, which the standard leaves unspecified, so no test
// may rely on it. A missing folder makes directory_iterator throw.
std::vector<std::filesystem::path> corpus(const std::string& target) {
    std::vector<std::filesystem::path> files;
    std::filesystem::path dir = std::filesystem::path(TM_SOURCE_DIR) / "fuzz" / "corpus" / target;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    return files;
}

TEST(FuzzReplay, ReplyBatchCorpus) {
    engine::setLogEcho(false);
    auto files = corpus("reply_batch");
    // An empty folder would otherwise let the loop pass without replaying anything.
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A broken invariant aborts the whole test program instead of failing this expectation.
        EXPECT_EQ(tmFuzzReplyBatch(bytes.data(), bytes.size()), 0);
    }
}

} // namespace
