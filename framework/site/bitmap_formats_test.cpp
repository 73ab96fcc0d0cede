/*
 * Checks the colour-format functions against literal numbers: headers to ids, compressions to ids,
 * pitches, and the headers that MakeBitmap writes. The expected values are written out by hand
 * instead of being taken from the format table, so a changed row shows up as a failure. Headers
 * come either from a helper that sets the fields directly or from a marked byte buffer that shows
 * exactly which bytes were written.
 */
#include "framework/site/bitmap_formats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The height is fixed at 10 because neither the colour id nor the pitch depends on it. Masks
// default to 0, which is enough for formats that are not told apart by them.
QZBitmapInfoHeader BitmapHeaderOf(uint32_t compression, uint16_t bitCount, int32_t width, uint32_t red = 0,
                                  uint32_t green = 0, uint32_t blue = 0)
{
    QZBitmapInfoHeader header;
    header.size = 52;
    header.width = width;
    header.height = 10;
    header.planes = 1;
    header.bitCount = bitCount;
    header.compression = compression;
    header.redMask = red;
    header.greenMask = green;
    header.blueMask = blue;
    return header;
}

// Room for the largest header a format can need, filled with a marker first.
struct BitmapRoom {
    // The 80 bytes exceed the longest header of 64, so a write past the end lands on a marker and
    // is seen. The alignment is needed because Header() uses the bytes as a header in place.
    alignas(QZBitmapInfoHeader) unsigned char bytes[80];
    BitmapRoom() { std::memset(bytes, 0xAB, sizeof(bytes)); }
    QZBitmapInfoHeader* Header() { return reinterpret_cast<QZBitmapInfoHeader*>(bytes); }
};

TEST(BitmapFormats, HeadersMapToTheirColourIds)
{
    // The rows cover direct matches and aliases. 0x59555632 is the alias 2VUY, which gives
    // CID_I420, and 0x42475241 is ARGB, which needs 32 bits: with 24 it fits no format or alias
    // and ends as CID_UNKNOWN.
    struct Case {
        uint32_t compression;
        uint16_t bitCount;
        uint32_t red, green, blue;
        int32_t cid;
    } cases[] = {
        {0, 32, 0, 0, 0, CID_RGB32},
        {0, 16, 0, 0, 0, CID_RGB555},
        {3, 16, 0xF800, 0x7E0, 0x1F, CID_RGB565},
        {3, 16, 0x7C00, 0x3E0, 0x1F, CID_RGB555},
        {3, 16, 0xF800, 0x7C0, 0x3E, CID_RGB565},
        {3, 32, 0xFF0000, 0xFF00, 0xFF, CID_RGB32},
        {3, 32, 0xFF, 0xFF00, 0xFF0000, CID_BGR32},
        {0, 24, 0, 0, 0, CID_RGB24},
        {0x32595559, 16, 0, 0, 0, CID_YUY2},
        {0x59555632, 16, 0, 0, 0, CID_I420},
        {0x30323449, 12, 0, 0, 0, CID_I420},
        {0x3132564E, 12, 0, 0, 0, CID_NV21},
        {0x42475241, 32, 0, 0, 0, CID_ARGB},
        {0x42475241, 24, 0, 0, 0, CID_UNKNOWN},
        {0x20524742, 0, 0, 0, 0, CID_RGB24},
        {0x38424954, 0, 0, 0, 0, CID_RGB8},
        {0x31323334, 12, 0, 0, 0, CID_UNKNOWN},
    };
    for (const Case& c : cases) {
        const QZBitmapInfoHeader header = BitmapHeaderOf(c.compression, c.bitCount, 16, c.red, c.green, c.blue);
        // The compression is printed in hex on failure, and the stream is set back to decimal for
        // the bit count.
        EXPECT_EQ(GetBitmapColor(&header), c.cid) << std::hex << c.compression << " " << std::dec << c.bitCount;
    }
    EXPECT_EQ(GetBitmapColor(nullptr), CID_UNKNOWN);
}

TEST(BitmapFormats, FourCCsAndPitches)
{
    // A bare compression carries no bit count or masks, so 0 and 3 resolve to the first id that
    // uses them, 5 and 7.
    EXPECT_EQ(MapFourCCtoCID(0), CID_RGB32);
    EXPECT_EQ(MapFourCCtoCID(3), CID_RGB565);
    EXPECT_EQ(MapFourCCtoCID(0x32595559), CID_YUY2);
    EXPECT_EQ(MapFourCCtoCID(0x474E4958), CID_XING);
    EXPECT_EQ(MapFourCCtoCID(0x4156424C), CID_LIBVA);
    EXPECT_EQ(MapFourCCtoCID(0x12345678), CID_UNKNOWN);

    const QZBitmapInfoHeader rgb24 = BitmapHeaderOf(0, 24, 100);
    EXPECT_EQ(GetBitmapPitch(&rgb24), 300);
    // 101 pixels of 3 bytes are 303, padded to 304; the 100 pixels above need no padding at 300.
    const QZBitmapInfoHeader rgb24Odd = BitmapHeaderOf(0, 24, 101);
    EXPECT_EQ(GetBitmapPitch(&rgb24Odd), 304);
    const QZBitmapInfoHeader i420 = BitmapHeaderOf(0x30323449, 12, 101);
    EXPECT_EQ(GetBitmapPitch(&i420), 101);
    const QZBitmapInfoHeader xing = BitmapHeaderOf(0x474E4958, 16, 33);
    EXPECT_EQ(GetBitmapPitch(&xing), 768);
    const QZBitmapInfoHeader unknown = BitmapHeaderOf(0x31323334, 12, 64);
    EXPECT_EQ(GetBitmapPitch(&unknown), 0);
    EXPECT_EQ(GetBitmapPitch2(CID_YUY2, 101), 202);
    EXPECT_EQ(GetBitmapPitch2(CID_RGB565, 101), 204);
    // Three pixels of 2 bytes are 6, padded to 8. Three of 4 bytes are 12 and already a multiple
    // of 4.
    EXPECT_EQ(GetBitmapPitch2(CID_RGB444, 3), 8);
    EXPECT_EQ(GetBitmapPitch2(CID_XRGB32, 3), 12);
    EXPECT_EQ(GetBitmapPitch2(CID_FORMAT_COUNT, 100), 0);
    EXPECT_EQ(GetBitmapPitch2(-1, 100), 0);
}

TEST(BitmapFormats, MakeBitmapFillsTheHeaderForTheFormat)
{
    BitmapRoom rgb565;
    ASSERT_EQ(MakeBitmap(rgb565.Header(), 64, CID_RGB565, 320, 240, 0, 0), 64);
    const QZBitmapInfoHeader& h = *rgb565.Header();
    EXPECT_EQ(h.size, 52u);
    // 320 pixels of 2 bytes are 640 a row, times 240 rows.
    EXPECT_EQ(h.imageSize, 153600u);
    EXPECT_EQ(h.compression, 3u);
    EXPECT_EQ(h.bitCount, 16);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.redMask, 0xF800u);
    EXPECT_EQ(h.greenMask, 0x7E0u);
    EXPECT_EQ(h.blueMask, 0x1Fu);
    // The long header is cleared over all 64 bytes, and the byte after it must still hold the
    // marker.
    for (int i = 52; i < 64; ++i)
        EXPECT_EQ(rgb565.bytes[i], 0) << i;
    EXPECT_EQ(rgb565.bytes[64], 0xAB);
    EXPECT_EQ(GetBitmapColor(&h), CID_RGB565);

    // CID_RGB565 needs 64 bytes, so 52 are refused and even the first byte stays untouched.
    BitmapRoom small;
    EXPECT_EQ(MakeBitmap(small.Header(), 52, CID_RGB565, 320, 240, 0, 0), 0);
    EXPECT_EQ(small.bytes[0], 0xAB);

    BitmapRoom i420;
    ASSERT_EQ(MakeBitmap(i420.Header(), 52, CID_I420, 176, 144, 0, 0), 52);
    EXPECT_EQ(i420.Header()->imageSize, 38016u);
    EXPECT_EQ(i420.Header()->bitCount, 12);
    EXPECT_EQ(i420.Header()->compression, 0x30323449u);
    EXPECT_EQ(i420.bytes[52], 0xAB);

    BitmapRoom xing;
    // The result is the length used, 52, and not the 64 offered, because this format has no masks.
    ASSERT_EQ(MakeBitmap(xing.Header(), 64, CID_XING, 176, 144, 0, 0), 52);
    EXPECT_EQ(xing.Header()->imageSize, 0u);

    BitmapRoom rgb24;
    ASSERT_EQ(MakeBitmap(rgb24.Header(), 64, CID_RGB24, 101, 2, 0, 0), 52);
    EXPECT_EQ(rgb24.Header()->imageSize, 608u);

    // One buffer serves all the refusals, so a single look at its first byte afterwards shows that
    // none of them wrote.
    BitmapRoom refused;
    EXPECT_EQ(MakeBitmap(nullptr, 64, CID_I420, 16, 16, 0, 0), 0);
    EXPECT_EQ(MakeBitmap(refused.Header(), 64, CID_UNKNOWN, 16, 16, 0, 0), 0);
    // 26 is one past the last id, 25.
    EXPECT_EQ(MakeBitmap(refused.Header(), 64, 26, 16, 16, 0, 0), 0);
    EXPECT_EQ(MakeBitmap(refused.Header(), 64, -1, 16, 16, 0, 0), 0);
    EXPECT_EQ(MakeBitmap(refused.Header(), 64, CID_I420, 0, 16, 0, 0), 0);
    // An eight-bit picture with colours needs a palette and at most 256 of them.
    EXPECT_EQ(MakeBitmap(refused.Header(), 64, CID_RGB8, 16, 16, 0, 16), 0);
    EXPECT_EQ(MakeBitmap(refused.Header(), 64, CID_RGB8, 16, 16, 1, 257), 0);
    EXPECT_EQ(refused.bytes[0], 0xAB);
    // Exactly 256 colours with a palette is the upper limit that is accepted. This call has to
    // come after the marker check, as it overwrites the buffer.
    EXPECT_EQ(MakeBitmap(refused.Header(), 64, CID_RGB8, 16, 16, 1, 256), 52);
}

TEST(BitmapFormats, ColourIdsKeepTheirNumbers)
{
    // Each id stands at the position of its own number. The format table is indexed by id and the
    // padded-row bits are numbered by it, so renumbering an id would pair it with another format's
    // row.
    const int32_t ids[] = {CID_I420,  CID_YV12,  CID_YVU9,  CID_YUY2,   CID_UYVY,   CID_RGB32, CID_RGB24,
                           CID_RGB565, CID_RGB555, CID_RGB8, CID_XING,   CID_ARGB,   CID_YUVA,  CID_YUVU,
                           CID_UNKNOWN, CID_BGR32, CID_BGR24, CID_XRGB32, CID_RGB444, CID_MC12,  CID_MCAM,
                           CID_MCS3,  CID_IGOR,  CID_DVPF,  CID_LIBVA,  CID_NV21};
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(ids[i], i);
    EXPECT_EQ(CID_UNKNOWN, CID_LIST_END);
}

}  // namespace
