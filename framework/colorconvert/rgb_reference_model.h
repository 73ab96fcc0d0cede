// Test support: a slow reference model of the RGB-to-RGB converters, written field by field
// from the pixel layouts, the walks and the means, independent of the library's templates.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/rgb_row_converters.h"

namespace colorconvert::reference {

// Computes the expected output of a conversion from first principles, as packed destination pixels
// in vectors. walk() decides which source pixels feed each destination column or row, converted()
// brings a source pixel into the destination format, and meanOf() blends two such pixels.
// referenceRow() combines these for one row, referenceMiddle() derives the row between two
// finished rows, and referenceImage() applies both to a rectangle. Pixels are assembled from
// bytes, lowest first, whatever the byte order of the host.
inline uint32_t readPixel(int fmt, const uint8_t* row, int32_t k) {
  uint32_t v = 0;
  for (int i = 0; i < bpp[fmt]; ++i) v |= uint32_t{row[bpp[fmt] * k + i]} << (8 * i);
  return v;
}

struct Colour {
  uint32_t r, g, b;
};

// Any format number without its own case is handled as RGB8, so v must then be a valid palette
// index.
inline Colour unpack(int fmt, uint32_t v, const ColorTables& t) {
  switch (fmt) {
    case FMT_RGB32: return {(v >> 16) & 255, (v >> 8) & 255, v & 255};
    case FMT_BGR32: return {v & 255, (v >> 8) & 255, (v >> 16) & 255};
    case FMT_RGB24: return {(v >> 16) & 255, (v >> 8) & 255, v & 255};
    case FMT_RGB565: return {((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3};
    case FMT_RGB555: return {((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3};
    default: {
      const uint32_t w = t.palette[v];
      return {w & 255, (w >> 8) & 255, (w >> 16) & 255};
    }
  }
}

inline uint32_t pack(int fmt, Colour c, const ColorTables& t) {
  switch (fmt) {
    case FMT_RGB32: return c.r << 16 | c.g << 8 | c.b;
    case FMT_BGR32: return c.b << 16 | c.g << 8 | c.r;
    case FMT_RGB24: return c.r << 16 | c.g << 8 | c.b;
    case FMT_RGB565: return (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
    case FMT_RGB555: return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
    default: return t.pmap[(c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4)];
  }
}

// Takes bits below 32, since the shift of 1u is undefined from there on. For example,
// field(0xF800, 11, 5) is 31.
inline uint32_t field(uint32_t v, int shift, int bits) { return (v >> shift) & ((1u << bits) - 1); }

inline uint32_t meanOf(int fmt, uint32_t a, uint32_t b, const ColorTables& t) {
  // Each field is extracted before adding, so the sum cannot carry into a neighbour and the
  // division rounds down: 5 and 8 give 6.
  const auto avg = [&](int shift, int bits) { return ((field(a, shift, bits) + field(b, shift, bits)) / 2) << shift; };
  // Bits that carry no colour are combined with AND, not averaged.
  const auto both = [&](int shift, int bits) { return (field(a, shift, bits) & field(b, shift, bits)) << shift; };
  switch (fmt) {
    case FMT_RGB32:
    case FMT_BGR32: return avg(0, 8) | avg(8, 8) | avg(16, 8) | both(24, 8);
    case FMT_RGB24: return avg(0, 8) | avg(8, 8) | avg(16, 8);
    case FMT_RGB565: return avg(0, 5) | avg(5, 6) | avg(11, 5);
    case FMT_RGB555: return avg(0, 5) | avg(5, 5) | avg(10, 5) | both(15, 1);
    default: {
      const Colour x = unpack(FMT_RGB8, a, t), y = unpack(FMT_RGB8, b, t);
      return t.pmap[((x.r + y.r) >> 5) << 8 | ((x.g + y.g) >> 5) << 4 | ((x.b + y.b) >> 5)];
    }
  }
}

// Which source pixels feed a destination column: one pixel (a == b) or the mean of two.
struct Origin {
  int32_t a, b;
  bool operator==(const Origin&) const = default;
};

// Returns one Origin per destination position. STRETCH2X yields 2 * s entries whatever d is, and
// the modes from STRETCH2X on need s of at least 1.
inline std::vector<Origin> walk(int mode, int32_t d, int32_t s) {
  std::vector<Origin> out;
  switch (mode) {
    case SHRINK: {
      // The error term starts at half the source extent, which centres the picks. Shrinking 4 to 3
      // starts with e = 2 and picks pixels 0, 1 and 3.
      int32_t e = s >> 1, j = 0;
      for (int32_t k = 0; k < d; ++k) {
        out.push_back({j, j});
        // The body runs at least once per column, so no source pixel is picked twice.
        do {
          e -= d;
          ++j;
        } while (e >= 0);
        e += s;
      }
      break;
    }
    case COPY:
      for (int32_t k = 0; k < d; ++k) out.push_back({k, k});
      break;
    case STRETCH: {
      int32_t e = d >> 1, j = 0;
      for (int32_t k = 0; k < d; ++k) {
        out.push_back({j, j});
        // The source index moves on only when the error goes negative, so pixels repeat: 2 to 3
        // gives 0, 1, 1. The index may reach s after the last column, but is not used then.
        e -= s;
        if (e < 0) {
          e += d;
          ++j;
        }
      }
      break;
    }
    case STRETCH2X:
      // Even columns are source pixels and odd ones means of neighbours. The last column has no
      // right neighbour and repeats pixel s - 1.
      for (int32_t k = 0; k < 2 * s - 1; ++k) out.push_back({k / 2, (k + 1) / 2});
      out.push_back({s - 1, s - 1});
      break;
    default: {
      // The final t columns repeat the one before them, since the half-step walk would run past
      // the source. With s = 2 and d = 5, t is 2; without it, column 4 would ask for the mean of
      // pixels 1 and 2, and pixel 2 does not exist.
      const int32_t t = (2 * d - (d >> 1)) / (2 * s);
      int32_t e = d >> 1, h = 0;
      for (int32_t k = 0; k < d - t; ++k) {
        // h counts half pixels: an even h is pixel h / 2 itself, an odd h the mean of the two
        // around it.
        out.push_back({h / 2, (h + 1) / 2});
        e -= 2 * s;
        if (e < 0) {
          e += d;
          ++h;
        }
      }
      // back() on an empty vector is undefined, hence the fallback.
      const Origin last = out.empty() ? Origin{0, 0} : out.back();
      for (int32_t k = d - t; k < d; ++k) out.push_back(last);
    }
  }
  return out;
}

inline uint32_t converted(int src, int dst, const uint8_t* row, int32_t j, const ColorTables& t) {
  const uint32_t raw = readPixel(src, row, j);
  return src == dst ? raw : pack(dst, unpack(src, raw, t), t);
}

inline std::vector<uint32_t> referenceRow(int dst, int src, int mode, int32_t d, const uint8_t* row, int32_t s,
                                   const ColorTables& t) {
  std::vector<uint32_t> out;
  for (const Origin& o : walk(mode, d, s)) {
    const uint32_t a = converted(src, dst, row, o.a, t);
    // Positions are compared, not values: equal neighbours still go through the mean, which can
    // change an RGB8 index. Both pixels are converted first, so rounding happens in the
    // destination's fields.
    out.push_back(o.a == o.b ? a : meanOf(dst, a, converted(src, dst, row, o.b, t), t));
  }
  return out;
}

inline std::vector<uint32_t> referenceMiddle(int dst, int mode, const std::vector<uint32_t>& upper,
                                      const std::vector<uint32_t>& lower, const ColorTables& t) {
  std::vector<uint32_t> mid(lower.size());
  if (mode != STRETCH2X) {
    for (size_t j = 0; j < lower.size(); ++j) mid[j] = meanOf(dst, upper[j], lower[j], t);
    return mid;
  }
  const size_t n = lower.size() / 2;
  // In STRETCH2X only the even columns are averaged vertically. The odd ones are then means of
  // their finished neighbours in the middle row, so the odd columns of upper and lower are not
  // read.
  for (size_t k = 0; k < n; ++k) mid[2 * k] = meanOf(dst, upper[2 * k], lower[2 * k], t);
  for (size_t k = 0; k + 1 < n; ++k) mid[2 * k + 1] = meanOf(dst, mid[2 * k], mid[2 * k + 2], t);
  // Repeats the last even column, as the horizontal walk does. The rows must hold at least two
  // pixels, or the index would wrap.
  mid[2 * n - 1] = mid[2 * n - 2];
  return mid;
}

// A whole rectangle: destination rows by the vertical walk, each row by the horizontal one;
// an in-between row is the double-row middle of its two neighbouring source rows.
inline std::vector<std::vector<uint32_t>> referenceImage(int dst, int src, const uint8_t* srcStart, int32_t srcPitch,
                                                         int32_t srcDx, int32_t srcDy, int32_t dstDx, int32_t dstDy,
                                                         const ColorTables& t) {
  const int horizontal = chooseScaleMode(dstDx, srcDx);
  const auto row = [&](int32_t j) {
    // The offset is widened before multiplying, so a large row number times the pitch is not
    // limited to 32 bits, and a negative pitch walks upwards.
    return referenceRow(dst, src, horizontal, dstDx, srcStart + static_cast<ptrdiff_t>(j) * srcPitch, srcDx, t);
  };
  std::vector<std::vector<uint32_t>> out;
  for (const Origin& o : walk(chooseScaleMode(dstDy, srcDy), dstDy, srcDy)) {
    out.push_back(o.a == o.b ? row(o.a) : referenceMiddle(dst, horizontal, row(o.a), row(o.b), t));
  }
  return out;
}

}  // namespace colorconvert::reference
