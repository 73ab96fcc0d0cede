// The decode pipeline's thumbnail service as the image generator calls it: the picture nearest to a
// time of a file, as width x height 32-bit pixels in a buffer the caller frees with std::free, with
// the picture's own time and the file's duration in milliseconds. The pipeline installs its
// service; until then every request fails.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

using QZThumbnailService = QZRESULT (*)(const char* pszPath, uint32_t ulTimeMs, uint8_t** ppPixels, uint32_t* pulWidth,
                                        uint32_t* pulHeight, uint32_t* pulBitsPerPixel, uint32_t* pulActualTimeMs,
                                        uint32_t* pulDurationMs);

// Answers the service replaced.
QZThumbnailService QZSetThumbnailService(QZThumbnailService service);

QZRESULT getThumbnail(const char* pszPath, uint32_t ulTimeMs, uint8_t** ppPixels, uint32_t* pulWidth,
                      uint32_t* pulHeight, uint32_t* pulBitsPerPixel, uint32_t* pulActualTimeMs,
                      uint32_t* pulDurationMs);
