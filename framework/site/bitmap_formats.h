// Colour-format ids and picture headers: which id a header describes, the row pitch of a
// format, and a header made for a format and size.
#pragma once

#include <cstdint>

#include "framework/colorconvert/colorcvt.h"
#include "framework/interfaces/site_geometry.h"

// Bytes MakeBitmap needs for a format whose header carries colour masks, and for the others.
inline constexpr int kBitmapHeaderWithMasks = 64;
inline constexpr int kBitmapHeaderSize = 52;

// The first id whose format has this compression (masks and bit counts not looked at).
int32_t MapFourCCtoCID(int32_t fourcc);
// The id the header describes; CID_UNKNOWN for a null header or no matching format.
int32_t GetBitmapColor(const QZBitmapInfoHeader* header);
// True for the colour ids of YUV pictures, which sites neither outline nor compose over.
bool IsYUVColor(int32_t cid);
// Bytes per row of the header's picture.
int32_t GetBitmapPitch(const QZBitmapInfoHeader* header);
int32_t GetBitmapPitch2(int cid, int width);
// Fills the header (room bytes at it) for a picture of the format; the bytes used (52 or 64),
// or 0 when nothing was written.
int MakeBitmap(QZBitmapInfoHeader* header, int room, int cid, int width, int height, int palette, int colours);
