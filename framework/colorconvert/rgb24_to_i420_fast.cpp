/*
 * Converts pairs of RGB24 rows to two luma rows and one row each of U and V, 8 pixels at a time
 * with SSSE3 or 16 with AVX2. Each group is split into 16-bit channel lanes, from which a
 * full-range luma is computed. That luma is stored in studio range, and its 2 x 2 block sums are
 * subtracted from those of red and blue to give V and U. Only whole groups are converted, and the
 * returned column count tells the caller where to go on. Without x86-64 that count is 0.
 */
#include "framework/colorconvert/rgb24_to_i420_fast.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace colorconvert {

#if defined(__x86_64__)
namespace {

// The tables' entries as (value x K + C) >> S, exact over every index they are read at:
//   yrtab  (R x 1225 + 2000) >> 12      ygtab  (G x 601 + 530) >> 10    ybtab (B x 467 + 2048) >> 12
//   yytab  min((L x 1759 + 1007) >> 11, 219) + 16
//   vrytab the sign of d times (|d| x 5133 + 4068) >> 13, clamped to +-112, plus 128
//   ubytab the sign of d times (|d| x 127 + 116) >> 8, clamped to +-112, plus 128
__attribute__((target("ssse3"))) inline __m128i scaled(__m128i values16, int16_t k, int16_t c, int shift) {
  // Puts K in the low and C in the high half of each 32-bit lane, so that a multiply-add on
  // (value, 1) pairs gives value x K + C in one step. The uint16_t cast keeps a sign extension of
  // K out of C's bits. For red 255: (255 x 1225 + 2000) >> 12 = 76.
  const __m128i kc = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(k)) |
                                    static_cast<int32_t>(c) << 16);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(values16, one), kc), shift);
  const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(values16, one), kc), shift);
  return _mm_packs_epi32(lo, hi);
}

struct Channels {
  __m128i r, g, b;  // eight 16-bit values each
};

// Byte shuffles that gather channel bytes (first at byte 0, 1 or 2, then every third byte) of
// eight RGB24 pixels into 16-bit lanes: one for the first 16 bytes, one for the 8 after them.
struct GatherMasks {
  alignas(16) int8_t fromFirst[3][16];
  alignas(16) int8_t fromSecond[3][16];
  constexpr GatherMasks() : fromFirst(), fromSecond() {
    for (int channel = 0; channel < 3; ++channel) {
      for (int lane = 0; lane < 8; ++lane) {
        const int at = channel + 3 * lane;
        // A shuffle index with its top bit set yields zero, so each channel byte comes from
        // exactly one of the two masks and the results can be ORed. For red (channel 2), lane 4
        // takes byte 14 of the first load, and lane 5 takes byte 17, which is byte 1 of the
        // second.
        fromFirst[channel][2 * lane] = static_cast<int8_t>(at < 16 ? at : -1);
        fromSecond[channel][2 * lane] = static_cast<int8_t>(at >= 16 ? at - 16 : -1);
        fromFirst[channel][2 * lane + 1] = -1;
        fromSecond[channel][2 * lane + 1] = -1;
      }
    }
  }
};
// The 16-byte alignment of every mask row is what permits the aligned loads in gather and
// gather256.
constexpr GatherMasks kGather;

__attribute__((target("ssse3"))) inline __m128i gather(__m128i first, __m128i second, int channel) {
  return _mm_or_si128(
      _mm_shuffle_epi8(first, _mm_load_si128(reinterpret_cast<const __m128i*>(kGather.fromFirst[channel]))),
      _mm_shuffle_epi8(second, _mm_load_si128(reinterpret_cast<const __m128i*>(kGather.fromSecond[channel]))));
}

// Eight RGB24 pixels (bytes B, G, R), read as exactly 24 bytes.
__attribute__((target("ssse3"))) inline Channels loadPixels8(const uint8_t* p) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Loads 8 bytes, not 16, because a full load would read past the end of the last group in a row.
  const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
  return {gather(first, second, 2), gather(first, second, 1), gather(first, second, 0)};
}

// The three rounded parts reach at most 76 + 150 + 29 = 255, so their sum fits the 16-bit lanes.
__attribute__((target("ssse3"))) inline __m128i fullRangeLumaSsse3(const Channels& c) {
  return _mm_add_epi16(_mm_add_epi16(scaled(c.r, 1225, 2000, 12), scaled(c.g, 601, 530, 10)),
                       scaled(c.b, 467, 2048, 12));
}

__attribute__((target("ssse3"))) inline void storeLuma(uint8_t* y, __m128i l) {
  const __m128i studio =
      _mm_add_epi16(_mm_min_epi16(scaled(l, 1759, 1007, 11), _mm_set1_epi16(219)), _mm_set1_epi16(16));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y), _mm_packus_epi16(studio, studio));
}

// Sums of horizontal pairs over both rows, as four 32-bit values.
__attribute__((target("ssse3"))) inline __m128i blockSums(__m128i row0, __m128i row1) {
  // Adding the rows gives at most 510 per lane; the multiply-add by ones then joins neighbouring
  // columns, at most 1020 per block.
  return _mm_madd_epi16(_mm_add_epi16(row0, row1), _mm_set1_epi16(1));
}

// Reads 24 bytes from each source row and writes 8 bytes to each luma row and 4 to each chroma
// row. A pure red block has luma 76 per pixel: V comes from (1020 - 304) / 4 = 179, scaled to 112
// and stored as 240, and U from -304 / 4 = -76, scaled to -38 and stored as 90.
__attribute__((target("ssse3"))) void convert8(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                                               const uint8_t* s0, const uint8_t* s1) {
  const Channels c0 = loadPixels8(s0);
  const Channels c1 = loadPixels8(s1);
  const __m128i l0 = fullRangeLumaSsse3(c0);
  const __m128i l1 = fullRangeLumaSsse3(c1);
  storeLuma(y0, l0);
  storeLuma(y1, l1);

  const __m128i sumL = blockSums(l0, l1);
  // The block differences divided by 4, rounding toward minus infinity: V lanes 0-3, U lanes 4-7.
  const __m128i dv = _mm_srai_epi32(_mm_sub_epi32(blockSums(c0.r, c1.r), sumL), 2);
  const __m128i du = _mm_srai_epi32(_mm_sub_epi32(blockSums(c0.b, c1.b), sumL), 2);
  const __m128i d = _mm_packs_epi32(dv, du);
  // The sign is split off because the scaling works on magnitudes, so that positive and negative
  // differences round alike. The XOR with 0 or -1 and the subtraction further down put it back.
  const __m128i sign = _mm_srai_epi16(d, 15);
  const __m128i magnitude = _mm_abs_epi16(d);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i vScaled = _mm_srai_epi32(
      _mm_madd_epi16(_mm_unpacklo_epi16(magnitude, one), _mm_set1_epi32(5133 | 4068 << 16)), 13);
  const __m128i uScaled = _mm_srai_epi32(
      _mm_madd_epi16(_mm_unpackhi_epi16(magnitude, one), _mm_set1_epi32(127 | 116 << 16)), 8);
  __m128i chroma = _mm_sub_epi16(_mm_xor_si128(_mm_packs_epi32(vScaled, uScaled), sign), sign);
  chroma = _mm_max_epi16(_mm_min_epi16(chroma, _mm_set1_epi16(112)), _mm_set1_epi16(-112));
  chroma = _mm_packus_epi16(_mm_add_epi16(chroma, _mm_set1_epi16(128)), _mm_setzero_si128());
  // The low 32 bits hold the four V bytes and the next 32 the four U bytes.
  const uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(chroma));
  const auto vBytes = static_cast<uint32_t>(both);
  const auto uBytes = static_cast<uint32_t>(both >> 32);
  __builtin_memcpy(v, &vBytes, 4);
  __builtin_memcpy(u, &uBytes, 4);
}

__attribute__((target("ssse3"))) void convertRows(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                                                  const uint8_t* s0, const uint8_t* s1, int32_t columns) {
  // The column count must be a multiple of 8, since every step converts a whole group. A column
  // takes 3 source bytes, and two columns share one chroma sample.
  for (int32_t x = 0; x < columns; x += 8) convert8(y0 + x, y1 + x, u + x / 2, v + x / 2, s0 + 3 * x, s1 + 3 * x);
}


// The same arithmetic sixteen pixels at a time: each 128-bit half of a register holds one group
// of eight pixels, laid out as above.
#define COLORCVT_AVX2 __attribute__((target("avx2")))

// Unpacking and packing both stay inside each 128-bit half, so the final pack restores the order
// that the unpacks split up.
COLORCVT_AVX2 inline __m256i scaled256(__m256i values16, int16_t k, int16_t c, int shift) {
  const __m256i kc = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(k)) |
                                       static_cast<int32_t>(c) << 16);
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(values16, one), kc), shift);
  const __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(values16, one), kc), shift);
  return _mm256_packs_epi32(lo, hi);
}

struct Channels256 {
  __m256i r, g, b;
};

COLORCVT_AVX2 inline __m256i gather256(__m256i first, __m256i second, int channel) {
  // The byte shuffle can only pick from its own 128-bit half, so both halves get the same mask.
  const __m256i a = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kGather.fromFirst[channel])));
  const __m256i b = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kGather.fromSecond[channel])));
  return _mm256_or_si256(_mm256_shuffle_epi8(first, a), _mm256_shuffle_epi8(second, b));
}

// Sixteen RGB24 pixels, read as exactly 48 bytes.
COLORCVT_AVX2 inline Channels256 loadRgb24x16(const uint8_t* p) {
  const auto at = [p](int offset) { return reinterpret_cast<const __m128i*>(p + offset); };
  // The lower half gets bytes 0 to 15 and the upper half bytes 24 to 39; the 8 bytes that complete
  // each group go into the second register.
  const __m256i first = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(at(0))), _mm_loadu_si128(at(24)), 1);
  const __m256i second =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(at(16))), _mm_loadl_epi64(at(40)), 1);
  return {gather256(first, second, 2), gather256(first, second, 1), gather256(first, second, 0)};
}

COLORCVT_AVX2 inline __m256i fullRangeLuma256(const Channels256& c) {
  return _mm256_add_epi16(_mm256_add_epi16(scaled256(c.r, 1225, 2000, 12), scaled256(c.g, 601, 530, 10)),
                          scaled256(c.b, 467, 2048, 12));
}

// Stores the low 8 bytes of each half: the results of the first and of the second group.
COLORCVT_AVX2 inline void storeHalves(uint8_t* p, int secondOffset, int bytes, __m256i v) {
  const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(v)));
  const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_extracti128_si256(v, 1)));
  __builtin_memcpy(p, &lo, bytes);
  __builtin_memcpy(p + secondOffset, &hi, bytes);
}

COLORCVT_AVX2 inline void storeLuma256(uint8_t* y, __m256i l) {
  const __m256i studio = _mm256_add_epi16(_mm256_min_epi16(scaled256(l, 1759, 1007, 11), _mm256_set1_epi16(219)),
                                          _mm256_set1_epi16(16));
  storeHalves(y, 8, 8, _mm256_packus_epi16(studio, studio));
}

COLORCVT_AVX2 inline __m256i blockSums256(__m256i row0, __m256i row1) {
  return _mm256_madd_epi16(_mm256_add_epi16(row0, row1), _mm256_set1_epi16(1));
}

// Follows convert8 step by step. A constant or rounding changed in one must be changed in the
// other, or the output would depend on the processor.
COLORCVT_AVX2 inline void convert16(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0,
                                    const uint8_t* s1) {
  const Channels256 c0 = loadRgb24x16(s0);
  const Channels256 c1 = loadRgb24x16(s1);
  const __m256i l0 = fullRangeLuma256(c0);
  const __m256i l1 = fullRangeLuma256(c1);
  storeLuma256(y0, l0);
  storeLuma256(y1, l1);
  const __m256i sumL = blockSums256(l0, l1);
  const __m256i dv = _mm256_srai_epi32(_mm256_sub_epi32(blockSums256(c0.r, c1.r), sumL), 2);
  const __m256i du = _mm256_srai_epi32(_mm256_sub_epi32(blockSums256(c0.b, c1.b), sumL), 2);
  const __m256i d = _mm256_packs_epi32(dv, du);
  const __m256i sign = _mm256_srai_epi16(d, 15);
  const __m256i magnitude = _mm256_abs_epi16(d);
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i vScaled = _mm256_srai_epi32(
      _mm256_madd_epi16(_mm256_unpacklo_epi16(magnitude, one), _mm256_set1_epi32(5133 | 4068 << 16)), 13);
  const __m256i uScaled = _mm256_srai_epi32(
      _mm256_madd_epi16(_mm256_unpackhi_epi16(magnitude, one), _mm256_set1_epi32(127 | 116 << 16)), 8);
  __m256i chroma = _mm256_sub_epi16(_mm256_xor_si256(_mm256_packs_epi32(vScaled, uScaled), sign), sign);
  chroma = _mm256_max_epi16(_mm256_min_epi16(chroma, _mm256_set1_epi16(112)), _mm256_set1_epi16(-112));
  chroma = _mm256_packus_epi16(_mm256_add_epi16(chroma, _mm256_set1_epi16(128)), _mm256_setzero_si256());
  // Each half: four V bytes, then four U bytes.
  storeHalves(v, 4, 4, chroma);
  // Shifting each half right by 32 bits brings its U bytes to the bottom, where storeHalves picks
  // them up.
  storeHalves(u, 4, 4, _mm256_srli_epi64(chroma, 32));
}

COLORCVT_AVX2 void convertRows256(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0,
                                  const uint8_t* s1, int32_t columns) {
  // Here the column count must be a multiple of 16.
  for (int32_t x = 0; x < columns; x += 16) {
    convert16(y0 + x, y1 + x, u + x / 2, v + x / 2, s0 + 3 * x, s1 + 3 * x);
  }
}

}  // namespace

VectorPath bestVectorPath() {
  // Determined on the first call and kept for later ones; the wider path is asked for first.
  static const VectorPath best = __builtin_cpu_supports("avx2")    ? VectorPath::Avx2
                                 : __builtin_cpu_supports("ssse3") ? VectorPath::Ssse3
                                                                   : VectorPath::None;
  return best;
}

int32_t rgb24RowsAverageVector(VectorPath path, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                               const uint8_t* s0, const uint8_t* s1, int32_t width, const ColorTables& t) {
  // In a built table entry 258 is clamped: (258 x 1759 + 1007) >> 11 = 222 becomes 219, plus 16 is
  // 235. The vector code reads no table itself, so this is the one place that notices tables not
  // yet built.
  if (t.yytab[258] != 235) return 0;
  // The path is taken as given, so the caller must pass one that the processor can run.
  switch (path) {
    case VectorPath::Avx2: {
      // Rounds down to whole groups: 45 columns give 32 here and 40 on the SSSE3 path. Both are
      // even, so the remaining columns start on a chroma block boundary.
      const int32_t done = width & ~15;
      convertRows256(y0, y1, u, v, s0, s1, done);
      return done;
    }
    case VectorPath::Ssse3: {
      const int32_t done = width & ~7;
      convertRows(y0, y1, u, v, s0, s1, done);
      return done;
    }
    case VectorPath::None: break;
  }
  return 0;
}

#else

VectorPath bestVectorPath() { return VectorPath::None; }

int32_t rgb24RowsAverageVector(VectorPath, uint8_t*, uint8_t*, uint8_t*, uint8_t*, const uint8_t*, const uint8_t*,
                               int32_t, const ColorTables&) {
  return 0;
}

#endif

}  // namespace colorconvert
