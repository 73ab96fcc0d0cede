/*
 * Checks the published colour tables against worked values for neutral, single and combined
 * adjustments, and checks the tolerance, clip tables and chroma mode. Tests set values through the
 * public entry points and then read a fresh set from currentColorTables. Because that state is
 * shared by the whole process, the fixture initialises it before and after each test.
 */
#include "framework/colorconvert/color_tables.h"

#include <gtest/gtest.h>

#include "framework/colorconvert/colorcvt.h"

namespace colorconvert {
namespace {

class ColorTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { COLORCVT_InitColorConverter(); }
  void TearDown() override { COLORCVT_InitColorConverter(); }
  // Moves away from the current values first, so that the wanted values always rebuild.
  static void apply(float b, float c, float s, float h) {
    // If the current values already equal the shifted ones, this call changes nothing, but the
    // next still differs by 0.5, far over the 0.01 tolerance.
    COLORCVT_SetColorAdjustments(b + 0.5f, c + 0.5f, s + 0.5f, h + 0.5f);
    COLORCVT_SetColorAdjustments(b, c, s, h);
  }
  static std::shared_ptr<const ColorTables> tables() { return currentColorTables(); }
};

TEST_F(ColorTablesTest, NeutralSettingsGiveStudioToFullRange) {
  auto t = tables();
  EXPECT_EQ(t->ytab[16], 0);
  EXPECT_EQ(t->ytab[128], 130);
  EXPECT_EQ(t->ytab[235], 255);
  EXPECT_EQ(t->ytab[0], 0);
  EXPECT_EQ(t->ytab[255], 255);
  // Chroma is centred on 128, so the ends are not symmetric: -128 * 1.596 rounds to -204 and 127 *
  // 1.596 to 203.
  EXPECT_EQ(t->rvtab[0], -204);
  EXPECT_EQ(t->rvtab[255], 203);
  EXPECT_EQ(t->gvtab[0], 104);
  EXPECT_EQ(t->gutab[0], 50);
  EXPECT_EQ(t->gutab[255], -50);
  EXPECT_EQ(t->butab[0], -258);
  EXPECT_EQ(t->butab[255], 256);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(t->_yytab[i], i);
    EXPECT_EQ(t->_uutab[i], i);
    EXPECT_EQ(t->_vvtab[i], i);
    EXPECT_EQ(t->rutab[i], 0);
    EXPECT_EQ(t->bvtab[i], 0);
  }
  EXPECT_EQ(t->is_alpha + t->is_beta + t->is_gamma + t->is_kappa, 0);
}

TEST_F(ColorTablesTest, BrightnessAndContrast) {
  apply(1.0f, 0.0f, 0.0f, 0.0f);
  auto t = tables();
  // 255 * 1.4142 is 360.6: the RGB luma term may pass 255, while the YUV one on the next line is
  // clipped.
  EXPECT_EQ(t->ytab[235], 361);
  EXPECT_EQ(t->_yytab[235], 255);
  EXPECT_EQ(t->_yytab[16], 16);
  EXPECT_EQ(t->is_gamma, 1);
  EXPECT_EQ(t->is_alpha + t->is_beta + t->is_kappa, 0);

  apply(0.0f, 1.0f, 0.0f, 0.0f);
  // A held set never changes, so the pointer must be fetched again after each apply.
  t = tables();
  // Contrast 2 gives (70 - 16) * 2 - 109.5 = -1.5, limited to 0. The YUV table below does not
  // limit it first: -1.5 rounds to -2, and 16 - 2 is 14.
  EXPECT_EQ(t->ytab[70], 0);
  EXPECT_EQ(t->ytab[71], 1);
  EXPECT_EQ(t->ytab[181], 255);
  EXPECT_EQ(t->_yytab[70], 14);
  EXPECT_EQ(t->is_kappa, 1);

  apply(0.0f, -1.0f, 0.0f, 0.0f);
  t = tables();
  EXPECT_EQ(t->ytab[0], 54);
  EXPECT_EQ(t->ytab[255], 203);
}

TEST_F(ColorTablesTest, HueRotation) {
  apply(0.0f, 0.0f, 0.0f, 1.0f);
  auto t = tables();
  // At 135 degrees the cosine is -0.7071, so 127 * -0.7071 * 1.596 gives -143: red now falls as V
  // rises.
  EXPECT_EQ(t->rvtab[255], -143);
  EXPECT_EQ(t->rutab[255], -102);
  EXPECT_EQ(t->butab[255], -181);
  EXPECT_EQ(t->bvtab[255], 255);
  EXPECT_EQ(t->_uutab[0], 219);
  EXPECT_EQ(t->_uvtab[0], -128);
  EXPECT_EQ(t->_vutab[0], 64);
  EXPECT_EQ(t->is_alpha, 1);
  EXPECT_EQ(t->is_beta + t->is_gamma + t->is_kappa, 0);

  // Hue 3 builds the tables of hue 1 but is stored as given.
  apply(0.0f, 0.0f, 0.0f, 3.0f);
  EXPECT_EQ(tables()->rvtab[255], -143);
  float b, c, s, h;
  COLORCVT_GetColorAdjustments(&b, &c, &s, &h);
  EXPECT_EQ(h, 3.0f);
}

TEST_F(ColorTablesTest, SaturationClipsChromaOnlyWithoutHue) {
  // Hue 0.005 is under the flag's tolerance, so chroma is clipped to a byte; 0.02 further down is
  // over it and leaves -53 and 307 in place.
  apply(0.0f, 0.0f, 1.0f, 0.005f);
  auto t = tables();
  EXPECT_EQ(t->is_alpha, 0);
  EXPECT_EQ(t->is_beta, 1);
  EXPECT_EQ(t->_uutab[0], 0);
  EXPECT_EQ(t->_uutab[255], 255);

  apply(0.0f, 0.0f, 1.0f, 0.02f);
  t = tables();
  EXPECT_EQ(t->is_alpha, 1);
  EXPECT_EQ(t->_uutab[0], -53);
  EXPECT_EQ(t->_uutab[255], 307);

  apply(0.0f, 0.0f, -1.0f, 0.0f);
  t = tables();
  EXPECT_EQ(t->rvtab[255], 72);
  // Saturation -1 scales chroma by about 0.354 and does not remove it: -128 becomes -45, and 128 -
  // 45 is 83.
  EXPECT_EQ(t->_uutab[0], 83);
  EXPECT_EQ(t->_uutab[255], 173);
}

TEST_F(ColorTablesTest, ChangesWithinToleranceKeepEverything) {
  apply(0.2f, 0.0f, 0.0f, 0.0f);
  auto before = tables();
  COLORCVT_SetColorAdjustments(0.209f, 0.009f, -0.009f, 0.005f);
  // Compares addresses, not contents. Holding the old set in before keeps its address from being
  // reused by a new one.
  EXPECT_EQ(tables(), before) << "no new table set is published";
  float b, c, s, h;
  COLORCVT_GetColorAdjustments(&b, &c, &s, &h);
  EXPECT_EQ(b, 0.2f);
  EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(h, 0.0f);

  // Just over the tolerance in saturation alone, which is enough to rebuild and to store all four
  // values.
  COLORCVT_SetColorAdjustments(0.2f, 0.0f, 0.0101f, 0.0f);
  EXPECT_NE(tables(), before);
  COLORCVT_GetColorAdjustments(&b, &c, &s, &h);
  EXPECT_EQ(s, 0.0101f);
  EXPECT_EQ(tables()->is_beta, 1);
}

TEST_F(ColorTablesTest, GetWritesNothingWithANullPointer) {
  float b = 7, c = 7, s = 7;
  // One null pointer must stop all the writes, so the 7s have to survive.
  COLORCVT_GetColorAdjustments(&b, &c, &s, nullptr);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(s, 7);
}

TEST_F(ColorTablesTest, RgbToYuvTables) {
  auto t = tables();
  EXPECT_EQ(t->yytab[255], 235);
  // Indexes 256 to 258 lie past a byte's range but still have entries, held at 235.
  EXPECT_EQ(t->yytab[258], 235);
  EXPECT_EQ(t->yytab[0], 16);
  // Index 0 stands for a difference of -179, 179 for none and 358 for +179; the blue table below
  // is centred on 226 in the same way.
  EXPECT_EQ(t->vrytab[0], 16);
  EXPECT_EQ(t->vrytab[179], 128);
  EXPECT_EQ(t->vrytab[358], 240);
  EXPECT_EQ(t->ubytab[0], 16);
  EXPECT_EQ(t->ubytab[226], 128);
  EXPECT_EQ(t->ubytab[452], 240);
  EXPECT_EQ(t->yrtab[255], 76);
  EXPECT_EQ(t->ygtab[255], 150);
  EXPECT_EQ(t->ybtab[255], 29);
}

TEST_F(ColorTablesTest, ClipTables) {
  auto t = tables();
  const auto at = [&](int32_t table, int32_t v) { return t->clip[table + kClipBias + v]; };
  // The two ends of the index range, the first and last of the 2560 entries.
  EXPECT_EQ(t->clip8(-1152), 0);
  EXPECT_EQ(t->clip8(1407), 255);
  EXPECT_EQ(t->clip8(100), 100);
  EXPECT_EQ(at(kClip8, -1), 0);
  EXPECT_EQ(at(kClip5, 255), 31);
  EXPECT_EQ(at(kClip5, 8), 1);
  EXPECT_EQ(at(kClip4, 256), 15);
  EXPECT_EQ(at(kClip6, 255), 63);
  EXPECT_EQ(at(kClip6, -5), 0);
}

TEST_F(ColorTablesTest, ChromaResamplingMode) {
  // Each call answers with the mode before it: 0 from SetUp here, then 3 on the next line.
  EXPECT_EQ(SetI420ChromaResamplingMode(3), 0);
  EXPECT_EQ(SetI420ChromaResamplingMode(1), 3);
  // Values outside 0-3 are refused: the mode stays and the current one is answered.
  EXPECT_EQ(SetI420ChromaResamplingMode(4), 1);
  EXPECT_EQ(SetI420ChromaResamplingMode(-1), 1);
  EXPECT_EQ(chromaResamplingMode(), 1);
  COLORCVT_InitColorConverter();
  EXPECT_EQ(chromaResamplingMode(), 0);
}

}  // namespace
}  // namespace colorconvert
