// Pixel formats of the RGB-to-RGB row converters: how a pixel is loaded and stored, unpacked into
// 8-bit R, G, B and packed again, and the floor mean of two destination pixels. Included only by
// the row-converter sources of this folder.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/colorconvert/color_tables.h"

namespace colorconvert::pixels {

// Gives every pixel format the same set of static members, so that the row converters can be
// written once as templates over a source S and a destination D. A pixel travels as a packed
// uint32_t: S::load reads it, convert() unpacks it to 8-bit R, G and B and packs it for D, and
// D::store writes it. Means are taken afterwards, on pixels already in the destination format. The
// color tables are passed to each unpack, pack and mean for a uniform signature, but only RGB8
// reads them.
struct Rgb {
  uint32_t r, g, b;
};

// memcpy allows p at any byte address, where a cast to uint16_t* would need alignment. The upper
// 16 bits of the result are zero.
inline uint32_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store16(uint8_t* p, uint32_t v) {
  const uint16_t h = static_cast<uint16_t>(v);
  std::memcpy(p, &h, 2);
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The floor average of each field, on the whole packed pixel; fields outside the mask (the fourth
// byte, bit 15 of RGB555) become the AND of the two.
template <uint32_t Mask>
inline uint32_t packedMean(uint32_t a, uint32_t b) {
  // Shared bits plus half of the differing bits give the floor mean without overflow: 3 and 6 give
  // 2 + (5 >> 1) = 4. The mask clears the top bit of each field after the shift, where the lowest
  // bit of the field above would otherwise land.
  return (a & b) + (((a ^ b) >> 1) & Mask);
}

struct RGB32 {
  static constexpr int kFormat = 0;
  static constexpr int kBytes = 4;
  static uint32_t load(const uint8_t* row, int32_t k) { return load32(row + 4 * k); }
  static void store(uint8_t* row, int32_t k, uint32_t v) { store32(row + 4 * k, v); }
  // The fourth byte is dropped here and pack leaves it zero, so it survives only where convert()
  // passes the raw word through.
  static Rgb unpack(uint32_t w, const ColorTables&) { return {(w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF}; }
  static uint32_t pack(Rgb c, const ColorTables&) { return c.r << 16 | c.g << 8 | c.b; }
  static uint32_t mean(uint32_t a, uint32_t b, const ColorTables&) { return packedMean<0x7F7F7F>(a, b); }
};

struct BGR32 {
  static constexpr int kFormat = 1;
  static constexpr int kBytes = 4;
  static uint32_t load(const uint8_t* row, int32_t k) { return load32(row + 4 * k); }
  static void store(uint8_t* row, int32_t k, uint32_t v) { store32(row + 4 * k, v); }
  // R sits in the low byte, the reverse of RGB32, so 0x112233 unpacks to R 0x33, G 0x22, B 0x11.
  static Rgb unpack(uint32_t w, const ColorTables&) { return {w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF}; }
  static uint32_t pack(Rgb c, const ColorTables&) { return c.b << 16 | c.g << 8 | c.r; }
  static uint32_t mean(uint32_t a, uint32_t b, const ColorTables&) { return packedMean<0x7F7F7F>(a, b); }
};

// Held as the RGB32 word without the fourth byte: B in bits 7-0, G 15-8, R 23-16.
struct RGB24 {
  static constexpr int kFormat = 2;
  static constexpr int kBytes = 3;
  static uint32_t load(const uint8_t* row, int32_t k) {
    // Read byte by byte, because a four-byte load would run one byte past the last pixel of a row.
    const uint8_t* p = row + 3 * k;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
  }
  static void store(uint8_t* row, int32_t k, uint32_t v) {
    uint8_t* p = row + 3 * k;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  }
  static Rgb unpack(uint32_t w, const ColorTables&) { return {(w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF}; }
  static uint32_t pack(Rgb c, const ColorTables&) { return c.r << 16 | c.g << 8 | c.b; }
  static uint32_t mean(uint32_t a, uint32_t b, const ColorTables&) { return packedMean<0x7F7F7F>(a, b); }
};

struct RGB565 {
  static constexpr int kFormat = 3;
  static constexpr int kBytes = 2;
  static uint32_t load(const uint8_t* row, int32_t k) { return load16(row + 2 * k); }
  static void store(uint8_t* row, int32_t k, uint32_t v) { store16(row + 2 * k, v); }
  static Rgb unpack(uint32_t v, const ColorTables&) {
    // Fields are widened by shifting alone, so the low bits stay zero: 0xFFFF gives 0xF8, 0xFC,
    // 0xF8.
    return {((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3};
  }
  static uint32_t pack(Rgb c, const ColorTables&) { return (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3); }
  // 0x7BEF has bits 15, 10 and 4 clear, the top bits of red, green and blue.
  static uint32_t mean(uint32_t a, uint32_t b, const ColorTables&) { return packedMean<0x7BEF>(a, b); }
};

struct RGB555 {
  static constexpr int kFormat = 4;
  static constexpr int kBytes = 2;
  static uint32_t load(const uint8_t* row, int32_t k) { return load16(row + 2 * k); }
  static void store(uint8_t* row, int32_t k, uint32_t v) { store16(row + 2 * k, v); }
  static Rgb unpack(uint32_t v, const ColorTables&) {
    return {((v >> 10) & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, (v & 0x1F) << 3};
  }
  static uint32_t pack(Rgb c, const ColorTables&) { return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3); }
  // 0x3DEF clears bits 14, 9 and 4, the field tops, and also bit 15.
  static uint32_t mean(uint32_t a, uint32_t b, const ColorTables&) { return packedMean<0x3DEF>(a, b); }
};

struct RGB8 {
  static constexpr int kFormat = 6;
  static constexpr int kBytes = 1;
  static uint32_t load(const uint8_t* row, int32_t k) { return row[k]; }
  static void store(uint8_t* row, int32_t k, uint32_t v) { row[k] = static_cast<uint8_t>(v); }
  static Rgb unpack(uint32_t i, const ColorTables& t) {
    // Palette words hold R in the low byte, as BGR32 does; load() yields indexes from 0 to 255.
    const uint32_t w = t.palette[i];
    return {w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF};
  }
  static uint32_t pack(Rgb c, const ColorTables& t) {
    // The map is indexed by 12 bits, four per channel: R 0xFF, G 0x80, B 0x10 read entry 0xF81.
    return t.pmap[(c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4)];
  }
  static uint32_t mean(uint32_t a, uint32_t b, const ColorTables& t) {
    const uint32_t x = t.palette[a];
    const uint32_t y = t.palette[b];
    const uint32_t sr = (x & 0xFF) + (y & 0xFF);
    const uint32_t sg = ((x >> 8) & 0xFF) + ((y >> 8) & 0xFF);
    const uint32_t sb = ((x >> 16) & 0xFF) + ((y >> 16) & 0xFF);
    // Shifting a sum by 5 halves it and keeps its top four bits in one step: 200 + 100 = 300 gives
    // 9, as does 150 >> 4. The result goes through the map, so the mean of an index with itself
    // can be a different index.
    return t.pmap[(sr >> 5) << 8 | (sg >> 5) << 4 | (sb >> 5)];
  }
};

// A source pixel in the destination format: unchanged within one format, else unpacked and packed.
template <class S, class D>
inline uint32_t convert(uint32_t raw, const ColorTables& t) {
  // Passing the raw value through keeps what unpack and pack would lose: the fourth byte, bit 15
  // of RGB555 and the exact RGB8 index.
  if constexpr (S::kFormat == D::kFormat) {
    return raw;
  } else {
    return D::pack(S::unpack(raw, t), t);
  }
}

template <class S, class D>
inline uint32_t loadConverted(const uint8_t* row, int32_t k, const ColorTables& t) {
  return convert<S, D>(S::load(row, k), t);
}

}  // namespace colorconvert::pixels
