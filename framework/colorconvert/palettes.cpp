/*
 * Maintains the two palette tables that 8-bit pictures need and suggests palettes to callers. One
 * table gives the colour of each index; the other maps a colour cut to four bits per channel to
 * the index of the nearest palette entry. Setting a palette updates both within a single edit of
 * the shared colour tables, whereas a suggestion touches only the caller's array. Colours carry
 * red in the low byte, then green, then blue.
 */
#include "framework/colorconvert/palettes.h"

#include <cstring>

#include "framework/colorconvert/colorcvt.h"

namespace colorconvert {

// Red is the low byte, so 0x0000FF is pure red and 0xFF0000 pure blue. The order matters: paired
// with default_palette_idx, an entry's position is its pixel value.
const uint32_t default_palette[256] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0xC0DCC0, 0xF0CAA6, 0x040404, 0x080808, 0x0C0C0C, 0x111111, 0x161616, 0x1C1C1C,
    0x222222, 0x292929, 0x555555, 0x4D4D4D, 0x424242, 0x393939, 0x818181, 0x000081,
    0x008100, 0x008181, 0x810000, 0x810081, 0x818100, 0x000033, 0x000066, 0x000099,
    0x0000CC, 0x003300, 0x003333, 0x003366, 0x003399, 0x0033CC, 0x0033FF, 0x006600,
    0x006633, 0x006666, 0x006699, 0x0066CC, 0x0066FF, 0x009900, 0x009933, 0x009966,
    0x009999, 0x0099CC, 0x0099FF, 0x00CC00, 0x00CC33, 0x00CC66, 0x00CC99, 0x00CCCC,
    0x00CCFF, 0x00FF66, 0x00FF99, 0x00FFCC, 0x330000, 0x330033, 0x330066, 0x330099,
    0x3300CC, 0x3300FF, 0x333300, 0x333333, 0x333366, 0x333399, 0x3333CC, 0x3333FF,
    0x336600, 0x336633, 0x336666, 0x336699, 0x3366CC, 0x3366FF, 0x339900, 0x339933,
    0x339966, 0x339999, 0x3399CC, 0x3399FF, 0x33CC00, 0x33CC33, 0x33CC66, 0x33CC99,
    0x33CCCC, 0x33CCFF, 0x33FF33, 0x33FF66, 0x33FF99, 0x33FFCC, 0x33FFFF, 0x660000,
    0x660033, 0x660066, 0x660099, 0x6600CC, 0x6600FF, 0x663300, 0x663333, 0x663366,
    0x663399, 0x6633CC, 0x6633FF, 0x666600, 0x666633, 0x666666, 0x666699, 0x6666CC,
    0x669900, 0x669933, 0x669966, 0x669999, 0x6699CC, 0x6699FF, 0x66CC00, 0x66CC33,
    0x66CC99, 0x66CCCC, 0x66CCFF, 0x66FF00, 0x66FF33, 0x66FF99, 0x66FFCC, 0xCC00FF,
    0xFF00CC, 0x999900, 0x993399, 0x990099, 0x9900CC, 0x990000, 0x993333, 0x990066,
    0x9933CC, 0x9900FF, 0x996600, 0x996633, 0x993366, 0x996699, 0x9966CC, 0x9933FF,
    0x999933, 0x999966, 0x999999, 0x9999CC, 0x9999FF, 0x99CC00, 0x99CC33, 0x66CC66,
    0x99CC99, 0x99CCCC, 0x99CCFF, 0x99FF00, 0x99FF33, 0x99CC66, 0x99FF99, 0x99FFCC,
    0x99FFFF, 0xCC0000, 0x990033, 0xCC0066, 0xCC0099, 0xCC00CC, 0x993300, 0xCC3333,
    0xCC3366, 0xCC3399, 0xCC33CC, 0xCC33FF, 0xCC6600, 0xCC6633, 0x996666, 0xCC6699,
    0xCC66CC, 0x9966FF, 0xCC9900, 0xCC9933, 0xCC9966, 0xCC9999, 0xCC99CC, 0xCC99FF,
    0xCCCC00, 0xCCCC33, 0xCCCC66, 0xCCCC99, 0xCCCCCC, 0xCCCCFF, 0xCCFF00, 0xCCFF33,
    0x99FF66, 0xCCFF99, 0xCCFFCC, 0xCCFFFF, 0xCC0033, 0xFF0066, 0xFF0099, 0xCC3300,
    0xFF3333, 0xFF3366, 0xFF3399, 0xFF33CC, 0xFF33FF, 0xFF6600, 0xFF6633, 0xCC6666,
    0xFF6699, 0xFF66CC, 0xCC66FF, 0xFF9900, 0xFF9933, 0xFF9966, 0xFF9999, 0xFF99CC,
    0xFF99FF, 0xFFCC00, 0xFFCC33, 0xFFCC66, 0xFFCC99, 0xFFCCCC, 0xFFCCFF, 0xFFFF33,
    0xCCFF66, 0xFFFF99, 0xFFFFCC, 0x6666FF, 0x66FF66, 0x66FFFF, 0xFF6666, 0xFF66FF,
    0xFFFF66, 0xC1C1C1, 0x5F5F5F, 0x777777, 0x868686, 0x969696, 0xCBCBCB, 0xB2B2B2,
    0xD7D7D7, 0xDDDDDD, 0xE3E3E3, 0xEAEAEA, 0xF1F1F1, 0xF8F8F8, 0xF0FBFF, 0xA4A0A0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// The identity, needed because the palette functions take an explicit index for each colour.
const uint32_t default_palette_idx[256] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};

namespace {

// Clearing the top byte also guarantees that no stored colour equals 0xFFFFFFFF, the mark of an
// unset entry.
constexpr uint32_t kColourMask = 0x00FFFFFF;

// Entry i is (i - 256) squared, for differences of -255..255 at i = 1..511.
struct Squares {
  // The offset of 256 keeps the index positive: 16 * r - channel runs from -255 to 240, so entries
  // 1 to 496 are read.
  int32_t sq[512];
  constexpr Squares() : sq() {
    for (int32_t i = 0; i < 512; ++i) sq[i] = (i - 256) * (i - 256);
  }
};
constexpr Squares kSquares;

int32_t channel(uint32_t colour, int shift) { return static_cast<int32_t>((colour >> shift) & 0xFF); }

}  // namespace

int32_t SetSrcRGB8Palette(ColorTables& t, int32_t count, const uint32_t* colours, const uint32_t* indexes) {
  // Marks every entry as unset. This precedes the check of count, so a negative count still clears
  // the old palette, and indexes not listed keep the mark.
  std::memset(t.palette, 0xFF, sizeof t.palette);
  if (count < 0) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t n = indexes[i];
    // Stops at the first index out of range; entries stored before it remain.
    if (n > 255) return -1;
    const uint32_t w = colours[i] & kColourMask;
    // The first colour given for an index wins: a later, different one is ignored without an
    // error.
    if (t.palette[n] == 0xFFFFFFFF || t.palette[n] == w) t.palette[n] = w;
  }
  return count;
}

int32_t SetDestRGB8Palette(ColorTables& t, int32_t count, const uint32_t* colours, const uint32_t* indexes) {
  // With no colours there is nothing to map to, so the previous map stays.
  if (count < 1) return count;
  for (int32_t r = 0; r < 16; ++r) {
    for (int32_t g = 0; g < 16; ++g) {
      for (int32_t b = 0; b < 16; ++b) {
        int32_t best = 0;
        // A single colour needs no search, since every cell maps to position 0.
        if (count >= 2) {
          int32_t bestDistance = -1;
          for (int32_t p = 0; p < count; ++p) {
            // Each cell is represented by its lowest corner, 16 times the 4-bit value, so r = 15
            // is compared as 240. Against a channel of 241 that contributes 1. The sum is at most
            // 3 * 255 * 255 = 195075.
            const int32_t distance = kSquares.sq[256 + 16 * r - channel(colours[p], 0)] +
                                     kSquares.sq[256 + 16 * g - channel(colours[p], 8)] +
                                     kSquares.sq[256 + 16 * b - channel(colours[p], 16)];
            // A negative best means that none has been found yet. The strict comparison keeps the
            // earliest entry when two are equally near.
            if (bestDistance < 0 || distance < bestDistance) {
              bestDistance = distance;
              best = p;
            }
          }
        }
        // Stores the caller's index for the colour, not its position in the list.
        t.pmap[(r << 8) | (g << 4) | b] = static_cast<uint8_t>(indexes[best]);
      }
    }
  }
  return count;
}

int32_t SuggestDestRGB8Palette(int32_t count, uint32_t* colours) {
  if (count < 0) return count;
  // The grid is the finest that fits the free entries: step 51 gives 6 levels per channel and 216
  // colours, step 64 gives 5 and 125, step 85 gives 4 and 64. With fewer than 64 free, nothing is
  // added.
  const int32_t free = 256 - count;
  int32_t step;
  if (free >= 216) {
    step = 51;
  } else if (free >= 125) {
    step = 64;
  } else if (free >= 64) {
    step = 85;
  } else {
    return count;
  }
  const int32_t given = count;
  int32_t n = count;
  // Running to 256 inclusive gives step 64 its fifth level, which is cut to 255 below. Steps 51
  // and 85 end on 255 exactly.
  for (int32_t r = 0; r <= 256; r += step) {
    for (int32_t g = 0; g <= 256; g += step) {
      for (int32_t b = 0; b <= 256; b += step) {
        const uint32_t w = static_cast<uint32_t>(r > 255 ? 255 : r) |
                           static_cast<uint32_t>(g > 255 ? 255 : g) << 8 |
                           static_cast<uint32_t>(b > 255 ? 255 : b) << 16;
        bool known = false;
        // Only the caller's colours need checking, since grid colours never repeat. If black was
        // the one colour given, 215 are added and 216 returned.
        for (int32_t i = 0; i < given && !known; ++i) known = (colours[i] & kColourMask) == w;
        // Writes past the caller's count entries, so the array must have room for the additions;
        // 256 entries are enough whenever a grid is added.
        if (!known) colours[n++] = w;
      }
    }
  }
  return n;
}

// Only the destination map starts from the default palette: the source palette stays black until a
// caller sets one.
void InitializePalettes(ColorTables& t) {
  SetDestRGB8Palette(t, 256, default_palette, default_palette_idx);
}

}  // namespace colorconvert

int32_t COLORCVT_SetRGB8Palette(int32_t count, const uint32_t* colours, const uint32_t* indexes) {
  int32_t result = 0;
  // Both tables change in one edit, so that source and destination palettes belong together.
  colorconvert::editColorTables([&](colorconvert::ColorTables& t) {
    const int32_t source = colorconvert::SetSrcRGB8Palette(t, count, colours, indexes);
    result = colorconvert::SetDestRGB8Palette(t, count, colours, indexes);
    // The destination map is rebuilt whatever the source step returned; a failure there only
    // replaces the count with -1.
    if (source < 0) result = -1;
    return true;
  });
  return result;
}

int32_t COLORCVT_SuggestRGB8Palette(int32_t count, uint32_t* colours) {
  return colorconvert::SuggestDestRGB8Palette(count, colours);
}
