/*
 * Turns picture headers into colour ids, and ids into row pitches, image sizes and new headers,
 * all from one constant table whose row number is the id. Reading a header compares it with that
 * table in id order and then with a list of aliases, while writing one copies the chosen row's
 * values out. Each record carries match bits that say which header fields count, and the same bits
 * decide whether a written header gets colour masks. Nothing is kept between calls, so the
 * functions may be called in any order.
 */
#include "framework/site/bitmap_formats.h"

#include <cstring>

namespace {

// Bits of a record's match field: a set bit means that the header field must agree with the
// record. Fields whose bit is clear are ignored, so the YV12 record accepts a header with any bit
// count.
constexpr uint32_t kMatchCompression = 1;
constexpr uint32_t kMatchBitCount = 2;
constexpr uint32_t kMatchMasks = 4;
constexpr uint32_t kMatchAll = kMatchCompression | kMatchBitCount | kMatchMasks;

struct BitmapFormatRecord {
    uint32_t match;
    uint32_t compression;
    uint16_t bitCount;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    // Scales a width to the bytes of a row. Planar formats such as I420 have 1 here, which gives
    // the row of the luma plane alone. Alias records leave it 0, as it is not read from them.
    int32_t bytesPerPixel;
};

// The first character lands in the lowest byte, so I, 4, 2, 0 gives 0x30323449. Going through
// uint8_t keeps a negative char from spreading its sign over the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kRgbPlain = 0;
constexpr uint32_t kRgbMasks = 3;

// Indexed by id; id 14 has no record (match 0 is never tried).
constexpr BitmapFormatRecord kBitmapFormats[CID_FORMAT_COUNT] = {
    {kMatchCompression, FourCC('I', '4', '2', '0'), 12, 0, 0, 0, 1},
    {kMatchCompression, FourCC('Y', 'V', '1', '2'), 12, 0, 0, 0, 1},
    {kMatchCompression, FourCC('Y', 'V', 'U', '9'), 9, 0, 0, 0, 1},
    {kMatchCompression, FourCC('Y', 'U', 'Y', '2'), 16, 0, 0, 0, 2},
    {kMatchCompression, FourCC('U', 'Y', 'V', 'Y'), 16, 0, 0, 0, 2},
    {kMatchCompression | kMatchBitCount, kRgbPlain, 32, 0, 0, 0, 4},
    {kMatchCompression | kMatchBitCount, kRgbPlain, 24, 0, 0, 0, 3},
    {kMatchAll, kRgbMasks, 16, 0xF800, 0x7E0, 0x1F, 2},
    {kMatchAll, kRgbMasks, 16, 0x7C00, 0x3E0, 0x1F, 2},
    {kMatchCompression | kMatchBitCount, kRgbPlain, 8, 0, 0, 0, 1},
    {kMatchCompression, FourCC('X', 'I', 'N', 'G'), 16, 0, 0, 0, 1},
    {kMatchCompression | kMatchBitCount, FourCC('A', 'R', 'G', 'B'), 32, 0, 0, 0, 4},
    {kMatchCompression, FourCC('Y', 'U', 'V', 'A'), 20, 0, 0, 0, 1},
    {kMatchCompression, FourCC('Y', 'U', 'Y', '2'), 16, 0, 0, 0, 2},
    {0, 0, 0, 0, 0, 0, 0},
    {kMatchAll, kRgbMasks, 32, 0xFF, 0xFF00, 0xFF0000, 4},
    {kMatchAll, kRgbPlain, 24, 0xFF, 0xFF00, 0xFF0000, 3},
    {kMatchAll, kRgbPlain, 32, 0xFF00, 0xFF0000, 0xFF000000, 4},
    {kMatchAll, kRgbMasks, 16, 0xF00, 0xF0, 0xF, 2},
    {kMatchCompression, FourCC('M', 'C', '1', '2'), 12, 0, 0, 0, 1},
    {kMatchCompression, FourCC('M', 'C', 'A', 'M'), 12, 0, 0, 0, 1},
    {kMatchCompression, FourCC('M', 'C', 'S', '3'), 12, 0, 0, 0, 1},
    {kMatchCompression, FourCC('I', 'G', 'O', 'R'), 12, 0, 0, 0, 1},
    {kMatchCompression, FourCC('D', 'V', 'P', 'F'), 12, 0, 0, 0, 1},
    {kMatchCompression, FourCC('L', 'B', 'V', 'A'), 1, 0, 0, 0, 1},
    {kMatchCompression, FourCC('N', 'V', '2', '1'), 12, 0, 0, 0, 1},
};

// The id is stored beside the pattern because the row number means nothing here, and several
// patterns may lead to one id. A new alias must go before the last row, which would otherwise
// catch its headers first.
struct BitmapAliasRecord {
    BitmapFormatRecord format;
    int32_t cid;
};

// Other spellings of the formats, tried in order when no format matched; the last matches
// anything.
constexpr BitmapAliasRecord kBitmapAliases[] = {
    {{kMatchCompression, FourCC('2', 'V', 'U', 'Y'), 0, 0, 0, 0, 0}, CID_I420},
    {{kMatchCompression, FourCC('Y', 'U', 'V', 'A'), 0, 0, 0, 0, 0}, CID_YUVA},
    {{kMatchAll, kRgbMasks, 32, 0xFF000000, 0xFF0000, 0xFF00, 0}, CID_RGB32},
    {{kMatchAll, kRgbMasks, 16, 0xF800, 0x7C0, 0x3E, 0}, CID_RGB565},
    {{kMatchAll, kRgbMasks, 32, 0xFF0000, 0xFF00, 0xFF, 0}, CID_RGB32},
    {{kMatchCompression | kMatchBitCount, FourCC('3', 'B', 'G', 'R'), 32, 0, 0, 0, 0}, CID_RGB32},
    {{kMatchAll, kRgbMasks, 24, 0xFF0000, 0xFF00, 0xFF, 0}, CID_RGB24},
    {{kMatchCompression | kMatchBitCount, FourCC('3', 'B', 'G', 'R'), 24, 0, 0, 0, 0}, CID_RGB24},
    {{kMatchCompression, FourCC('B', 'G', 'R', ' '), 0, 0, 0, 0, 0}, CID_RGB24},
    {{kMatchCompression, FourCC('6', 'B', 'G', 'R'), 0, 0, 0, 0, 0}, CID_RGB565},
    {{kMatchCompression | kMatchBitCount, kRgbPlain, 16, 0, 0, 0, 0}, CID_RGB555},
    {{kMatchCompression, FourCC('5', 'B', 'G', 'R'), 0, 0, 0, 0, 0}, CID_RGB555},
    {{kMatchCompression, FourCC('T', 'I', 'B', '8'), 0, 0, 0, 0, 0}, CID_RGB8},
    {{0, 0, 0, 0, 0, 0, 0}, CID_UNKNOWN},
};

// Collects a bit for each selected field that agrees and wants exactly the selected set. The three
// masks share one bit, so a single differing mask loses it. A record with match 0 selects nothing
// and fits every header, which is why id 14 has to be kept out of the search.
bool BitmapHeaderMatches(const BitmapFormatRecord& record, const QZBitmapInfoHeader& header)
{
    uint32_t matched = 0;
    if ((record.match & kMatchCompression) && header.compression == record.compression)
        matched |= kMatchCompression;
    if ((record.match & kMatchBitCount) && header.bitCount == record.bitCount)
        matched |= kMatchBitCount;
    if ((record.match & kMatchMasks) && header.redMask == record.red && header.greenMask == record.green &&
        header.blueMask == record.blue)
        matched |= kMatchMasks;
    return matched == record.match;
}

// Must hold before an id is used as a table index or as a shift count, since callers may pass any
// int, such as -1 or CID_FORMAT_COUNT.
bool BitmapHasRecord(int cid) { return cid >= 0 && cid < CID_FORMAT_COUNT && cid != CID_UNKNOWN; }

// Ids whose rows are padded to 4 bytes: 5 to 9, 11, 15, 16 and 18.
constexpr uint32_t kBitmapPaddedRows = 0x58BE0;

// Multiplies before dividing, so the fraction is dropped only once: I420 at 176 x 144 is 76032 / 2
// = 38016. Ids with no case here, such as CID_XING, give 0.
uint32_t BitmapImageSize(int cid, uint32_t w, uint32_t h)
{
    switch (cid) {
    case CID_I420:
    case CID_YV12:
    case CID_NV21:
        return w * h * 3 / 2;
    case CID_YVU9:
        return w * h * 9 / 8;
    case CID_YUY2:
    case CID_UYVY:
        return w * h * 2;
    case CID_YUVA:
        return w * h * 5 / 2;
    case CID_RGB32:
    case CID_RGB24:
    case CID_RGB565:
    case CID_RGB555:
    case CID_RGB8:
    case CID_ARGB:
    case CID_BGR32:
    case CID_BGR24:
    case CID_XRGB32:
    case CID_RGB444:
        // Each row is rounded up to 4 bytes before the height counts: RGB24 at 101 x 2 has 303
        // bytes in a row, stored as 304, so 608 in all.
        return ((w * static_cast<uint32_t>(kBitmapFormats[cid].bytesPerPixel) + 3) & ~3u) * h;
    default:
        return 0;
    }
}

}  // namespace

int32_t MapFourCCtoCID(int32_t fourcc)
{
    // Where formats share a compression the lowest id wins: 0 gives CID_RGB32, 3 gives CID_RGB565,
    // and YUY2 gives id 3 rather than 13. Aliases are not consulted.
    for (int cid = 0; cid < CID_FORMAT_COUNT; ++cid) {
        if (BitmapHasRecord(cid) && kBitmapFormats[cid].compression == static_cast<uint32_t>(fourcc))
            return cid;
    }
    return CID_UNKNOWN;
}

int32_t GetBitmapColor(const QZBitmapInfoHeader* header)
{
    if (!header)
        return CID_UNKNOWN;
    // Row order decides between records that both fit. A plain 32-bit header is CID_RGB32 whatever
    // its masks hold, because id 5 comes first and does not look at them.
    for (int cid = 0; cid < CID_FORMAT_COUNT; ++cid) {
        if (BitmapHasRecord(cid) && BitmapHeaderMatches(kBitmapFormats[cid], *header))
            return cid;
    }
    // Reached only when no format fits. Masks 0xF800, 0x7C0, 0x3E at 16 bits miss ids 7 and 8, for
    // instance, and are taken as CID_RGB565 here.
    for (const BitmapAliasRecord& alias : kBitmapAliases) {
        if (BitmapHeaderMatches(alias.format, *header))
            return alias.cid;
    }
    return CID_UNKNOWN;
}

int32_t GetBitmapPitch2(int cid, int width)
{
    if (!BitmapHasRecord(cid))
        return 0;
    // The pitch of this format does not depend on the width.
    if (cid == CID_XING)
        return 768;
    const int32_t bytes = width * kBitmapFormats[cid].bytesPerPixel;
    // An RGB565 row of 101 pixels is 202 bytes and becomes 204, while a YUY2 row of the same width
    // stays at 202.
    if (kBitmapPaddedRows & (1u << cid))
        return (bytes + 3) & ~3;
    return bytes;
}

int32_t GetBitmapPitch(const QZBitmapInfoHeader* header)
{
    return header ? GetBitmapPitch2(GetBitmapColor(header), header->width) : 0;
}

int MakeBitmap(QZBitmapInfoHeader* header, int room, int cid, int width, int height, int palette, int colours)
{
    if (!header || !BitmapHasRecord(cid) || width < 1 || height < 1)
        return 0;
    const BitmapFormatRecord& record = kBitmapFormats[cid];
    // The longer form is only for records that match on masks; the size field says 52 in both
    // cases.
    const int length = (record.match & kMatchMasks) ? kBitmapHeaderWithMasks : kBitmapHeaderSize;
    // Of the table's rows only CID_RGB8 meets all three conditions.
    const bool paletted = record.match == (kMatchCompression | kMatchBitCount) && record.compression == kRgbPlain &&
                          record.bitCount <= 8;
    // The palette arguments are only checked, not stored in the header, and with colours at 0 the
    // palette is not looked at.
    if (paletted && colours != 0 && (palette == 0 || colours < 1 || colours > 256))
        return 0;
    // The last of the refusals. All of them come before the first write, so a result of 0 means
    // the caller's memory is unchanged.
    if (room < length)
        return 0;
    std::memset(static_cast<void*>(header), 0, static_cast<size_t>(length));
    header->size = kBitmapHeaderSize;
    header->width = width;
    header->height = height;
    header->planes = 1;
    header->imageSize = BitmapImageSize(cid, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    header->compression = record.compression;
    header->bitCount = record.bitCount;
    if (record.match & kMatchMasks) {
        header->redMask = record.red;
        header->greenMask = record.green;
        header->blueMask = record.blue;
    }
    return length;
}

bool IsYUVColor(int32_t cid)
{
    // Ids left out, such as CID_MC12 and CID_LIBVA, count as not YUV, and so does any number
    // outside the id range.
    switch (cid) {
    case CID_I420:
    case CID_YV12:
    case CID_YVU9:
    case CID_YUY2:
    case CID_UYVY:
    case CID_XING:
    case CID_YUVA:
    case CID_DVPF:
    case CID_NV21:
        return true;
    default:
        return false;
    }
}
