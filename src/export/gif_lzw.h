// SPDX-License-Identifier: MIT
// The LZW compression of a GIF picture's indices, as the image data follows an image
// descriptor: the minimum code size (8), the codes in sub-blocks of up to 255 bytes
// and the empty block that ends them.
//
// The codes are the ones giflib (EGifPutLine) writes, so that a file is the same
// bytes whichever writes it: a clear code first; the longest string in the table is
// sent, and the string one pixel longer takes the next code; a code's width grows by
// one bit after a code is sent while the next free code does not fit in it; when the
// next free code would be 4095, a clear code is sent instead and the table starts
// again; the last string, the end code, and the last bits padded with zeros to a
// byte. The table is a hash of (prefix code, pixel) to code, emptied at each clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarvin::exporter {

class GifLzw {
  public:
    // Appends the image data of `count` indices (rows one after the other) to `out`.
    // May throw std::bad_alloc (for the table, the first time, and as `out` grows).
    void Encode(const std::uint8_t* pixels, std::size_t count, std::vector<std::uint8_t>& out);

  private:
    // The hash of (prefix, pixel) to code is a quarter full at most, so probes are
    // short, and small enough for the first-level cache: codes of 16 bits, each
    // code's key (prefix << 8 | pixel) beside it.
    static constexpr unsigned kTableBits = 14;
    std::vector<std::uint16_t> table_;  // a code, or 0 (no string has code 0 here)
    std::vector<std::uint32_t> keys_;   // by code
    // By code: the pixel and the code of the string last found or made from it (its
    // first look), or 0.
    std::vector<std::uint32_t> latest_;
};

}  // namespace zarvin::exporter
