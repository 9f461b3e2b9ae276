#pragma once
// Fuzz entry over the reply-batch splitter and the message readers. Shared by
// the libFuzzer target and the corpus replay test. Aborts when an invariant
// of the record breaks; returns 0 otherwise.
#include <cstddef>
#include <cstdint>

int tmFuzzReplyBatch(const uint8_t* data, size_t size);
