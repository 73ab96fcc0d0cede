// The YUV-to-YUV converters from planar 4:2:0 sources: copies into I420 and YV12 with chroma
// alignment, and conversions into packed YUY2 and UYVY, with the picture adjustments.
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "framework/colorconvert/yuv_to_yuv.h"

namespace colorconvert {

// Converts planar 4:2:0 pictures into planar or packed ones, with this check as the gate that both
// conversion routines pass first. A plain form derives three planes from one pointer and calls a
// form with explicit planes, which runs the planar or the packed routine. That routine checks,
// aligns odd destination origins, refuses what it cannot convert, takes one table set and then
// writes rows. The check itself accepts a ratio of 1 or 2 per axis, so callers must test the
// ratios, and it leaves them unset when the arguments are invalid.
bool CheckConversionRects(const void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX,
                          int32_t dstY, int32_t dstDx, int32_t dstDy, const void* src, int32_t srcWidth,
                          int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy,
                          int32_t* horizontalRatio, int32_t* verticalRatio) {
  if (!converterArgumentsValid(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth, srcHeight,
                               srcPitch, srcX, srcY, srcDx, srcDy)) {
    return false;
  }
  // The product is formed in 64 bits so that doubling a large extent cannot overflow. 8 from 8
  // gives 1, 16 from 8 gives 2, and 12 from 8 gives 0, which fails the check.
  const auto ratio = [](int32_t d, int32_t s) { return d == s ? 1 : int64_t{d} == 2 * int64_t{s} ? 2 : 0; };
  *horizontalRatio = ratio(dstDx, srcDx);
  *verticalRatio = ratio(dstDy, srcDy);
  return *horizontalRatio != 0 && *verticalRatio != 0;
}

namespace {

// The picture adjustments of one conversion, from the table set taken at its start.
class Adjustments {
 public:
  // Members are initialized in the order of their declaration, so tables_ must stay declared
  // before t_, which refers into it, and t_ before the flags that read it. The pointer must not be
  // null. With apply false the tables are held but never used.
  Adjustments(std::shared_ptr<const ColorTables> tables, bool apply)
      : tables_(std::move(tables)),
        t_(*tables_),
        active_(apply && (t_.is_alpha || t_.is_beta || t_.is_gamma || t_.is_kappa)),
        hue_(t_.is_alpha != 0) {}

  // Lets a caller take a plain memcpy when no table would change a byte.
  bool active() const { return active_; }
  // The entry is cast and not clipped, so a value outside 0..255 would wrap.
  uint8_t luma(uint8_t y) const { return active_ ? static_cast<uint8_t>(t_._yytab[y]) : y; }
  // Maps a (U, V) pair at one position; with hue both components mix.
  void chroma(uint8_t& u, uint8_t& v) const {
    if (!active_) return;
    if (hue_) {
      // The new U waits in a local because the V formula still needs the old U.
      const uint8_t nu = t_.clip8(t_._uutab[u] + t_._uvtab[v]);
      v = t_.clip8(t_._vutab[u] + t_._vvtab[v]);
      u = nu;
    } else {
      // Without hue each component depends on its own table alone.
      u = static_cast<uint8_t>(t_._uutab[u]);
      v = static_cast<uint8_t>(t_._vvtab[v]);
    }
  }

 private:
  // Holding a reference keeps this table set alive for the whole conversion, even if another set
  // becomes current meanwhile.
  std::shared_ptr<const ColorTables> tables_;
  const ColorTables& t_;
  bool active_;
  bool hue_;
};

// Borrowed planes with a pitch in bytes for each; the caller's memory must outlive the conversion.
// The pitches are ptrdiff_t so that row offsets are computed in that width.
struct PlanarSource {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  ptrdiff_t yPitch, uPitch, vPitch;
};

// Says which chroma plane follows the luma in the destination: U for kI420, V for kYV12.
enum class ChromaOrder { kI420, kYV12 };

// Copies the usable rectangle of a planar source into a planar 4:2:0 destination. The chroma
// phase (source x and y parities against the even destination origin) decides whether a
// destination sample averages its neighbours to the right and below.
void copyPlanar(uint8_t* dst, int32_t dstHeight, int32_t dstPitch, const AlignedAxis& ax, const AlignedAxis& ay,
                const PlanarSource& s, ChromaOrder order, const Adjustments& adjust) {
  for (int32_t k = 0; k < ay.usable; ++k) {
    // The cast comes before the multiplication, so a large picture does not overflow 32 bits.
    uint8_t* out = dst + static_cast<ptrdiff_t>(ay.dst + k) * dstPitch + ax.dst;
    const uint8_t* in = s.y + static_cast<ptrdiff_t>(ay.src + k) * s.yPitch + ax.src;
    if (adjust.active()) {
      for (int32_t i = 0; i < ax.usable; ++i) out[i] = adjust.luma(in[i]);
    } else {
      std::memcpy(out, in, static_cast<size_t>(ax.usable));
    }
  }
  // The chroma planes start after the full picture height, not after the rectangle: a 16 x 12
  // destination has them at 192 and 240.
  const ptrdiff_t lumaBytes = static_cast<ptrdiff_t>(dstHeight) * dstPitch;
  uint8_t* planeU = dst + lumaBytes;
  uint8_t* planeV = planeU + lumaBytes / 4;
  // Only the pointers change places. U samples still go to planeU, which is now the later plane.
  if (order == ChromaOrder::kYV12) std::swap(planeU, planeV);
  const int32_t columns = ax.usable / 2;
  const int32_t rows = ay.usable / 2;
  // Bit 0 is an odd source x and bit 1 an odd source y: origin (3, 2) gives 1, (2, 3) gives 2 and
  // (3, 3) gives 3.
  const int32_t phase = (ax.src & 1) | (ay.src & 1) << 1;
  for (int32_t r = 0; r < rows; ++r) {
    // Halving after the multiplication spreads the half byte of an odd pitch over the rows: pitch
    // 5 puts them at 0, 2, 5 and 7.
    const ptrdiff_t outOffset = (static_cast<ptrdiff_t>(ay.dst / 2 + r) * dstPitch) / 2 + ax.dst / 2;
    uint8_t* outU = planeU + outOffset;
    uint8_t* outV = planeV + outOffset;
    const ptrdiff_t line = ay.src / 2 + r;
    // The last row is its own lower neighbour, so no chroma below the rectangle is read, and
    // averaging a value with itself returns it unchanged.
    const ptrdiff_t nextLine = r + 1 < rows ? line + 1 : line;
    const uint8_t* cu = s.u + line * s.uPitch + ax.src / 2;
    const uint8_t* cv = s.v + line * s.vPitch + ax.src / 2;
    const uint8_t* nu = s.u + nextLine * s.uPitch + ax.src / 2;
    const uint8_t* nv = s.v + nextLine * s.vPitch + ax.src / 2;
    // Bytes can be copied straight only when they need neither a neighbour nor a table.
    if (phase == 0 && !adjust.active()) {
      std::memcpy(outU, cu, static_cast<size_t>(columns));
      std::memcpy(outV, cv, static_cast<size_t>(columns));
      continue;
    }
    // The averages round up at one half: 10 and 13 give 12, and 10, 11, 12 and 14 give 49 >> 2 =
    // 12. The last column has no right neighbour inside the rectangle, so phase 1 returns it as it
    // is and phase 3 averages it only downwards.
    const auto sample = [&](const uint8_t* c, const uint8_t* n, int32_t k) -> uint8_t {
      const bool lastColumn = k + 1 == columns;
      switch (phase) {
        case 1:
          return lastColumn ? c[k] : static_cast<uint8_t>((c[k] + c[k + 1] + 1) >> 1);
        case 2:
          return static_cast<uint8_t>((c[k] + n[k] + 1) >> 1);
        case 3:
          return lastColumn ? static_cast<uint8_t>((c[k] + n[k] + 1) >> 1)
                            : static_cast<uint8_t>((c[k] + c[k + 1] + n[k] + n[k + 1] + 2) >> 2);
        default:
          return c[k];
      }
    };
    for (int32_t k = 0; k < columns; ++k) {
      // Both components are sampled before the adjustment because hue mixes them, and the tables
      // therefore see the averaged pair.
      uint8_t u = sample(cu, nu, k);
      uint8_t v = sample(cv, nv, k);
      adjust.chroma(u, v);
      outU[k] = u;
      outV[k] = v;
    }
  }
}

// What a planar target accepts and applies: kAnyPhase averages for odd source origins, kEvenOrigin
// refuses them, and kUnadjusted averages like kAnyPhase but ignores the picture adjustments.
enum class PlanarRule { kAnyPhase, kEvenOrigin, kUnadjusted };

int32_t planarToPlanar(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY,
                       int32_t dstDx, int32_t dstDy, const PlanarSource& s, int32_t srcWidth, int32_t srcHeight,
                       int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy, ChromaOrder order, PlanarRule rule) {
  int32_t hr = 0, vr = 0;
  if (!CheckConversionRects(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, s.y, srcWidth, srcHeight,
                            static_cast<int32_t>(s.yPitch), srcX, srcY, srcDx, srcDy, &hr, &vr)) {
    return -1;
  }
  const AlignedAxis ax = alignOddOrigin(dstX, dstDx, srcX, srcDx, hr);
  // Nothing left after alignment counts as success with no byte written. This comes before the
  // refusals below, so such a call returns 0 even where they would return -1.
  if (ax.empty) return 0;
  const AlignedAxis ay = alignOddOrigin(dstY, dstDy, srcY, srcDy, vr);
  if (ay.empty) return 0;
  // The parity is tested after alignment: source x 1 passes with destination x 1, since both move
  // to 2, and fails with destination x 0.
  if (rule == PlanarRule::kEvenOrigin && ((ax.src & 1) || (ay.src & 1))) return -1;
  // Ratio 2 passed the rectangle check but has no scaler here. Planar destinations need a positive
  // pitch, unlike the packed ones.
  if (dstPitch < 1 || s.yPitch < 1 || hr != 1 || vr != 1) return -1;
  // The tables are fetched once, so one picture cannot mix two settings.
  const Adjustments adjust(currentColorTables(), rule != PlanarRule::kUnadjusted);
  copyPlanar(dst, dstHeight, dstPitch, ax, ay, s, order, adjust);
  return 0;
}

// Byte order of the packed destinations as positions of Y0, U, Y1 and V in a 4-byte word.
struct YUY2Order {
  // Luma 10 and 20 with U 30 and V 40 are stored as 10 30 20 40.
  static constexpr int kY0 = 0, kU = 1, kY1 = 2, kV = 3;
};
struct UYVYOrder {
  // The same samples are stored as 30 10 40 20.
  static constexpr int kU = 0, kY0 = 1, kV = 2, kY1 = 3;
};

// Every destination row k takes luma row source y + k and chroma row (source y + k) / 2 of the
// picture, so rows pair by the source's parity whatever the destination's.
template <class Order>
int32_t planarToPacked(COLORCVT_CONVERTER2_PARAMS) {
  int32_t hr = 0, vr = 0;
  if (!CheckConversionRects(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, planeY, srcWidth, srcHeight,
                            srcPitchY, srcX, srcY, srcDx, srcDy, &hr, &vr)) {
    return -1;
  }
  // Only x is aligned. A packed destination has chroma on every row, so odd rows need no
  // adjustment and dstDy is used in full below.
  const AlignedAxis ax = alignOddOrigin(dstX, dstDx, srcX, srcDx, hr);
  if (ax.empty) return 0;
  // There is no averaging between columns here, so an x that is still odd would pair luma with the
  // wrong chroma.
  if (ax.src & 1) return -1;
  uint8_t* rows = firstRow(dst, dstHeight, dstPitch);
  // The destination pitch is absent from this test because a negative one is allowed and stores
  // the rows bottom-up.
  if (srcPitchY < 1 || srcPitchU < 1 || srcPitchV < 1 || hr != 1 || vr != 1) return -1;
  const Adjustments adjust(currentColorTables(), true);
  const int32_t words = ax.usable / 2;
  for (int32_t k = 0; k < dstDy; ++k) {
    uint8_t* out = rows + static_cast<ptrdiff_t>(dstY + k) * dstPitch + 2 * static_cast<ptrdiff_t>(ax.dst);
    const uint8_t* luma = planeY + static_cast<ptrdiff_t>(srcY + k) * srcPitchY + ax.src;
    // From source y 3 the rows take chroma rows 1, 2, 2, 3: the first row finishes a pair that
    // began above the rectangle.
    const ptrdiff_t chromaRow = (srcY + k) / 2;
    const uint8_t* u = planeU + chromaRow * srcPitchU + ax.src / 2;
    const uint8_t* v = planeV + chromaRow * srcPitchV + ax.src / 2;
    for (int32_t i = 0; i < words; ++i) {
      // Copies are needed because chroma() changes its arguments and the source planes are const.
      uint8_t cu = u[i], cv = v[i];
      adjust.chroma(cu, cv);
      uint8_t word[4];
      word[Order::kY0] = adjust.luma(luma[2 * i]);
      word[Order::kY1] = adjust.luma(luma[2 * i + 1]);
      word[Order::kU] = cu;
      word[Order::kV] = cv;
      // memcpy puts no alignment requirement on the destination address.
      std::memcpy(out + 4 * i, word, 4);
    }
  }
  return 0;
}

// The planes of the plain forms; a pitch below 1 is refused by the converters before any plane is
// read, so the planes are then not derived from it.
PlanarSource i420Source(const uint8_t* p, int32_t height, int32_t pitch) {
  if (pitch < 1 || height < 1) return {p, p, p, pitch, pitch, pitch};
  // For 16 x 8 the luma has 128 bytes, so the planes start at 128 and 160 with a pitch of 8.
  const ptrdiff_t luma = static_cast<ptrdiff_t>(height) * pitch;
  return {p, p + luma, p + luma + luma / 4, pitch, pitch / 2, pitch / 2};
}

PlanarSource yv12Source(const uint8_t* p, int32_t height, int32_t pitch) {
  // The first chroma plane in memory is V here. After the swap s.u really points to U, so the
  // routines need not know the source order.
  PlanarSource s = i420Source(p, height, pitch);
  std::swap(s.u, s.v);
  return s;
}

PlanarSource xingSource(const uint8_t* p, int32_t height, int32_t pitch) {
  if (pitch < 1 || height < 1) return {p, p, p, pitch, pitch, pitch};
  // Luma is padded to a multiple of 16 rows: 100 rows put the chroma at row 112, and 96 stay at
  // 96. The mask keeps 16 bits, so this holds for heights up to 65520.
  const uint8_t* chroma = p + static_cast<ptrdiff_t>((height + 15) & 0xFFF0) * pitch;
  // U and V share each row, with V half a pitch to the right, so both advance by the full pitch.
  return {p, chroma, chroma + pitch / 2, pitch, pitch, pitch};
}

PlanarSource explicitSource(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch, int32_t uPitch,
                            int32_t vPitch) {
  return {y, u, v, yPitch, uPitch, vPitch};
}

}  // namespace

// Both lists rely on the parameter names of the converter signatures and are usable only inside
// functions that declare them.
#define COLORCVT_DST_ARGS dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy
#define COLORCVT_SRC_RECT srcX, srcY, srcDx, srcDy

int32_t I420toI420x(COLORCVT_CONVERTER2_PARAMS) {
  return planarToPlanar(COLORCVT_DST_ARGS, explicitSource(planeY, planeU, planeV, srcPitchY, srcPitchU, srcPitchV),
                        srcWidth, srcHeight, COLORCVT_SRC_RECT, ChromaOrder::kI420, PlanarRule::kAnyPhase);
}

// Odd source origins that remain after alignment are refused here, while I420toI420x averages for
// them.
int32_t I420toYV12x(COLORCVT_CONVERTER2_PARAMS) {
  return planarToPlanar(COLORCVT_DST_ARGS, explicitSource(planeY, planeU, planeV, srcPitchY, srcPitchU, srcPitchV),
                        srcWidth, srcHeight, COLORCVT_SRC_RECT, ChromaOrder::kYV12, PlanarRule::kEvenOrigin);
}

// The planes arrive by name, so a YV12 source needs no handling of its own in this form.
int32_t YV12toYV12x(COLORCVT_CONVERTER2_PARAMS) {
  return I420toYV12x(COLORCVT_DST_ARGS, planeY, planeU, planeV, srcWidth, srcHeight, srcPitchY, srcPitchU, srcPitchV,
                     COLORCVT_SRC_RECT);
}

// The one planar form that copies samples without the picture adjustments.
int32_t YV12toI420x(COLORCVT_CONVERTER2_PARAMS) {
  return planarToPlanar(COLORCVT_DST_ARGS, explicitSource(planeY, planeU, planeV, srcPitchY, srcPitchU, srcPitchV),
                        srcWidth, srcHeight, COLORCVT_SRC_RECT, ChromaOrder::kI420, PlanarRule::kUnadjusted);
}

int32_t I420toYUY2x(COLORCVT_CONVERTER2_PARAMS) {
  return planarToPacked<YUY2Order>(COLORCVT_DST_ARGS, planeY, planeU, planeV, srcWidth, srcHeight, srcPitchY, srcPitchU,
                                   srcPitchV, COLORCVT_SRC_RECT);
}

int32_t I420toUYVYx(COLORCVT_CONVERTER2_PARAMS) {
  return planarToPacked<UYVYOrder>(COLORCVT_DST_ARGS, planeY, planeU, planeV, srcWidth, srcHeight, srcPitchY, srcPitchU,
                                   srcPitchV, COLORCVT_SRC_RECT);
}

int32_t YV12toYUY2x(COLORCVT_CONVERTER2_PARAMS) {
  return I420toYUY2x(COLORCVT_DST_ARGS, planeY, planeU, planeV, srcWidth, srcHeight, srcPitchY, srcPitchU, srcPitchV,
                     COLORCVT_SRC_RECT);
}

int32_t YV12toUYVYx(COLORCVT_CONVERTER2_PARAMS) {
  return I420toUYVYx(COLORCVT_DST_ARGS, planeY, planeU, planeV, srcWidth, srcHeight, srcPitchY, srcPitchU, srcPitchV,
                     COLORCVT_SRC_RECT);
}

// Defines a plain form: SOURCE finds the planes behind src, and TARGET does all checking and
// converting. The casts lose nothing because the pitches came from int32_t values.
#define COLORCVT_PLANAR_PLAIN(NAME, SOURCE, TARGET)                                                      \
  int32_t NAME(COLORCVT_CONVERTER_PARAMS) {                                                              \
    const PlanarSource s = SOURCE(src, srcHeight, srcPitch);                                             \
    return TARGET(COLORCVT_DST_ARGS, s.y, s.u, s.v, srcWidth, srcHeight, static_cast<int32_t>(s.yPitch), \
                  static_cast<int32_t>(s.uPitch), static_cast<int32_t>(s.vPitch), COLORCVT_SRC_RECT);    \
  }
// The source layout is settled by the second argument, which is why YV12 and XING sources can
// share the I420 targets. YV12toI420 keeps its own target because it must not adjust.
COLORCVT_PLANAR_PLAIN(I420toI420, i420Source, I420toI420x)
COLORCVT_PLANAR_PLAIN(I420toYV12, i420Source, I420toYV12x)
COLORCVT_PLANAR_PLAIN(YV12toYV12, yv12Source, I420toYV12x)
COLORCVT_PLANAR_PLAIN(YV12toI420, yv12Source, YV12toI420x)
COLORCVT_PLANAR_PLAIN(I420toYUY2, i420Source, I420toYUY2x)
COLORCVT_PLANAR_PLAIN(I420toUYVY, i420Source, I420toUYVYx)
COLORCVT_PLANAR_PLAIN(YV12toYUY2, yv12Source, I420toYUY2x)
COLORCVT_PLANAR_PLAIN(YV12toUYVY, yv12Source, I420toUYVYx)
COLORCVT_PLANAR_PLAIN(XINGtoYV12, xingSource, I420toYV12x)
COLORCVT_PLANAR_PLAIN(XINGtoYUY2, xingSource, I420toYUY2x)
COLORCVT_PLANAR_PLAIN(XINGtoUYVY, xingSource, I420toUYVYx)
#undef COLORCVT_PLANAR_PLAIN

// XING into I420: the even-origin copy of the YV12 route with the chroma planes in I420 order.
int32_t XINGtoI420(COLORCVT_CONVERTER_PARAMS) {
  // Calls the planar routine directly, since I420toI420x would also accept odd origins.
  return planarToPlanar(COLORCVT_DST_ARGS, xingSource(src, srcHeight, srcPitch), srcWidth, srcHeight, COLORCVT_SRC_RECT,
                        ChromaOrder::kI420, PlanarRule::kEvenOrigin);
}

#undef COLORCVT_SRC_RECT
#undef COLORCVT_DST_ARGS

}  // namespace colorconvert
