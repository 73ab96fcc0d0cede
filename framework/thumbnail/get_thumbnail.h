// One picture of a local media file (a Windows Media or Kaldor file), taken at or before a time.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

// Runs on the calling thread with a media platform of its own, so requests on several threads
// run side by side. The path must be absolute ("/..."). On success *ppPixels is a malloc'd
// block of width x height x 4 bytes in red, green, blue and a fourth byte, which the caller
// frees with free(); *pBitsPerPixel is 32; *pPictureTimeMs is the picture's time and
// *pDurationMs the clip's (0 when unknown). On failure nothing but *ppPixels is written.
QZRESULT getThumbnail(const char* pszPath, unsigned ulTimeMs, char** ppPixels, int* pWidth, int* pHeight,
                      int* pBitsPerPixel, unsigned* pPictureTimeMs, unsigned* pDurationMs);
