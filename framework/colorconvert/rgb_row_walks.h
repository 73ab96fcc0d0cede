// The horizontal walks of the RGB-to-RGB row converters, shared by the single-row and the
// double-row members: for each destination column k a walk hands put(k, v, fresh) the converted
// source value v of that column, fresh being true where v was loaded or interpolated anew for
// column k rather than kept from the column before. Included only by the row-converter sources
// of this folder.
#pragma once

#include <cstdint>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/rgb_pixel_formats.h"
#include "framework/colorconvert/rgb_row_converters.h"

namespace colorconvert::walks {

template <class S, class D, class Put>
void shrink(int32_t d, const uint8_t* src, int32_t s, const ColorTables& t, Put&& put) {
  int32_t e = s >> 1;
  int32_t j = 0;
  for (int32_t k = 0; k < d; ++k) {
    put(k, pixels::loadConverted<S, D>(src, j, t), true);
    do {
      e -= d;
      ++j;
    } while (e >= 0);
    e += s;
  }
}

template <class S, class D, class Put>
void copy(int32_t d, const uint8_t* src, const ColorTables& t, Put&& put) {
  for (int32_t k = 0; k < d; ++k) put(k, pixels::loadConverted<S, D>(src, k, t), true);
}

template <class S, class D, class Put>
void stretch(int32_t d, const uint8_t* src, int32_t s, const ColorTables& t, Put&& put) {
  if (d <= 0) return;
  int32_t e = d >> 1;
  int32_t j = 0;
  uint32_t v = pixels::loadConverted<S, D>(src, 0, t);
  bool fresh = true;
  for (int32_t k = 0; k < d; ++k) {
    put(k, v, fresh);
    fresh = false;
    e -= s;
    if (e < 0) {
      e += d;
      ++j;
      if (k + 1 < d) {
        v = pixels::loadConverted<S, D>(src, j, t);
        fresh = true;
      }
    }
  }
}

// Positions h count half source pixels: P[h / 2] at even h, the mean of its neighbours at odd h.
// The final columns repeat the last value walked.
template <class S, class D, class Put>
void stretch2xPlus(int32_t d, const uint8_t* src, int32_t s, const ColorTables& t, Put&& put) {
  const int32_t finalRun = stretch2xPlusFinalRun(d, s);
  if (d <= 0) return;
  const int32_t walked = d - finalRun;
  int32_t e = d >> 1;
  int32_t h = 0;
  uint32_t left = pixels::loadConverted<S, D>(src, 0, t);
  uint32_t right = left;
  uint32_t v = left;
  bool fresh = true;
  for (int32_t k = 0; k < walked; ++k) {
    put(k, v, fresh);
    fresh = false;
    e -= 2 * s;
    if (e < 0) {
      e += d;
      ++h;
      if (k + 1 < walked) {
        if (h & 1) {
          right = pixels::loadConverted<S, D>(src, (h + 1) >> 1, t);
          v = D::mean(left, right, t);
        } else {
          left = right;
          v = left;
        }
        fresh = true;
      }
    }
  }
  for (int32_t k = walked; k < d; ++k) {
    put(k, v, fresh);
    fresh = false;
  }
}

}  // namespace colorconvert::walks
