// The shared tables of the converters: colour tables with the picture adjustments folded in,
// RGB-to-YUV tables, clip tables, adjustment flags and the 8-bit palettes.
//
// The tables are never changed while a conversion reads them: a setter builds a complete new set
// from a copy of the current one and publishes it with one atomic store. A conversion takes the
// current set once at its start and reads only that set until it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace colorconvert {

// A colour table written as arithmetic: entry i is clamp((a * i + b) >> 16, lo, hi).
struct TermFit {
  int32_t a, b, lo, hi;
};

// The same in 16-bit lanes, every step wrapping to 16 bits as vector instructions do: entry i is
// clamp(((c * (i * scale + k)) >> 16) + d, lo, hi), the product c * x taken whole before the shift.
struct TermFit16 {
  int16_t scale, k, c, d, lo, hi;
};

struct ColorTables {
  // YUV-to-RGB, indexed by the 8-bit sample.
  int32_t ytab[256];
  int32_t rvtab[256];
  int32_t gutab[256];
  int32_t gvtab[256];
  int32_t butab[256];
  int32_t rutab[256];
  int32_t bvtab[256];
  // YUV-to-YUV adjustments.
  int32_t _yytab[256];
  int32_t _uutab[256];
  int32_t _vvtab[256];
  int32_t _uvtab[256];
  int32_t _vutab[256];
  // Adjustment flags: hue, saturation, brightness, contrast differ from neutral.
  int32_t is_alpha;
  int32_t is_beta;
  int32_t is_gamma;
  int32_t is_kappa;
  // RGB-to-YUV.
  int32_t yrtab[256];
  int32_t ygtab[256];
  int32_t ybtab[256];
  int32_t yytab[259];
  int32_t vrytab[359];
  int32_t ubytab[453];
  // Four byte tables of 2560 entries (clip4, clip5, clip6 at 0, 2560, 5120; clip8 at 10240),
  // each for an index v of -1152..1407 at its start + 1152 + v.
  uint8_t clip[12800];
  // Source palette (colour words, R in byte 0) and the destination map over 12-bit colours.
  uint32_t palette[256];
  uint8_t pmap[4096];

  // The seven YUV-to-RGB tables above as arithmetic (ytab, rvtab, gutab, gvtab, butab, rutab,
  // bvtab), for the vector converters; valid only while fitted is set. fitColorTerms sets both
  // from the tables: a set whose tables are changed by hand is fitted again.
  TermFit fits[7];
  int32_t fitted;
  // The seven as 16-bit arithmetic, valid only while fitted16 is set, which asks the six chroma
  // terms to be lines that their clamp leaves alone.
  TermFit16 fits16[7];
  int32_t fitted16;

  uint8_t clip8(int32_t v) const { return clip[11392 + v]; }
};

inline constexpr int32_t kClip4 = 0;
inline constexpr int32_t kClip5 = 2560;
inline constexpr int32_t kClip6 = 5120;
inline constexpr int32_t kClip8 = 10240;
inline constexpr int32_t kClipBias = 1152;

// The set every conversion starting now reads; all zero before the first initialisation.
std::shared_ptr<const ColorTables> currentColorTables();

// Runs an edit on a copy of the current set, serialised with every other edit, and publishes the
// copy when the edit returns true.
void editColorTables(const std::function<bool(ColorTables&)>& edit);

// Applies brightness, contrast, saturation and hue to the colour tables (builds the clip tables
// and palettes on the first call).
void SetSrcI420Colors(float brightness, float contrast, float saturation, float hue);
// Reports the adjustments last applied; writes nothing unless all four pointers are set.
void GetSrcI420Colors(float* brightness, float* contrast, float* saturation, float* hue);
// Rebuilds the RGB-to-YUV tables; the argument is not read.
void SetDestI420Colors(const void* unused);
// Stores a chroma resampling mode of 0 to 3 and returns the previous one; other values are
// refused and leave the mode unchanged.
int32_t SetI420ChromaResamplingMode(int32_t mode);
int32_t chromaResamplingMode();
// Finds for each of the seven YUV-to-RGB tables of a set the arithmetic that gives every entry
// exactly, in 32-bit and in 16-bit lanes; sets fitted and fitted16 only when all seven have one.
void fitColorTerms(ColorTables& tables);
// Fills the clip tables of a set; returns 0.
int32_t InitializeClipTables(ColorTables& tables);

}  // namespace colorconvert
