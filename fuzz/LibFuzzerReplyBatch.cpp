// libFuzzer driver (clang builds only).
#include "engine/base/Log.h"
#include "fuzz/ReplyBatchEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static's initializer runs on the first input only, silencing log echo once.
    static bool quiet = (engine::setLogEcho(false), true);
    (void)quiet;
    return tmFuzzReplyBatch(data, size);
}
