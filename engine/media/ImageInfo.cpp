/*
 * Recognises a PNG or JPEG by its leading bytes and reads the pixel size without decoding the
 * picture. readImageInfo tries the PNG reader, then the JPEG one, and resets the result before
 * each try and after a failure, so a false return always leaves a default ImageInfo.
 */
#include "engine/media/ImageInfo.h"

namespace engine {
namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

bool readPng(const uint8_t* d, size_t n, ImageInfo& out) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, 4
    // of width and 4 of height.
    if (n < 24) return false;
    for (int i = 0; i < 8; ++i)
        if (d[i] != sig[i]) return false;
    // The first chunk must be IHDR.
    if (d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') return false;
    uint32_t w = be32(d + 16), h = be32(d + 20);
    // Larger values would not fit the int fields.
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return false;
    out.format = ImageFormat::Png;
    out.width = int(w);
    out.height = int(h);
    return true;
}

bool isSof(uint8_t m) {
    // SOF0..SOF15 minus DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool readJpeg(const uint8_t* d, size_t n, ImageInfo& out) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return false;
        uint8_t m = d[i + 1];
        if (m == 0xFF) { ++i; continue; }            // fill byte
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) { i += 2; continue; }
        if (m == 0xD9 || m == 0xDA) return false;     // image data before any frame header
        uint16_t len = be16(d + i + 2);
        // The length counts its own two bytes but not the marker, so with i = 2 and len = 16 the
        // next marker is at 20. Below 2 it would be malformed.
        if (len < 2 || i + 2 + len > n) return false;
        if (isSof(m)) {
            // Seven bytes cover the length, the precision byte, the height and the width, so the
            // reads below stay inside the segment.
            if (len < 7) return false;
            uint16_t h = be16(d + i + 5), w = be16(d + i + 7);
            if (w == 0 || h == 0) return false;
            out.format = ImageFormat::Jpeg;
            out.width = w;
            out.height = h;
            return true;
        }
        i += 2 + len;
    }
    return false;
}

} // namespace

bool readImageInfo(const uint8_t* data, size_t size, ImageInfo& out) {
    out = ImageInfo{};
    if (!data) return false;
    if (readPng(data, size, out)) return true;
    out = ImageInfo{};
    if (readJpeg(data, size, out)) return true;
    out = ImageInfo{};
    return false;
}

} // namespace engine
