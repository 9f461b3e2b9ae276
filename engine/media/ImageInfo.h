#pragma once
// Picture headers: format and pixel size from the first bytes of a file.
#include "engine/base/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

enum class ImageFormat { Unknown, Png, Jpeg };

struct ImageInfo {
    ImageFormat format = ImageFormat::Unknown;
    int width = 0;
    int height = 0;
};

// False for anything that is not a complete enough PNG or JPEG header
// (truncated data, zero sizes, other formats).
bool readImageInfo(const uint8_t* data, size_t size, ImageInfo& out);
inline bool readImageInfo(const std::vector<uint8_t>& data, ImageInfo& out) {
    return readImageInfo(data.data(), data.size(), out);
}

} // namespace engine
