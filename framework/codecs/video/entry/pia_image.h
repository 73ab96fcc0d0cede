// The small object framework the Vistrel decoder is built on: its status values and their
// framework result codes, picture format ids, image formats and images, the allocation hooks
// and the CPU information record.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/runtime/qz_result.h"

namespace vistrel {

// The decoder's internal status; mapped to result codes only at the entry points.
enum PIA_Status : int {
    PIA_OK = 0,
    PIA_FAILURE = 1,
    PIA_OUT_OF_MEMORY = 2,
    PIA_NOT_IMPLEMENTED = 3,
    PIA_ACCESS_DENIED = 4,
    PIA_ACCESS_DENIED_2 = 5,
    PIA_MISSING_POINTER = 6,
    PIA_SIZE_OUT_OF_RANGE = 7,
    PIA_UNSUPPORTED_FORMAT = 8,
    PIA_NOT_IMPLEMENTED_2 = 9,
    PIA_VALUE_OUT_OF_RANGE = 10,
    PIA_NOTHING_TO_FILTER = 11,
};

inline QZRESULT PIA_Status_to_QZ_RESULT(int status)
{
    static constexpr QZRESULT kResults[12] = {
        QZR_OK,           QZR_FAIL,     QZR_OUTOFMEMORY,       QZR_NOTIMPL,    QZR_ACCESSDENIED, QZR_ACCESSDENIED,
        QZR_POINTER,      QZR_INVALID_PARAMETER, QZR_BAD_FORMAT, QZR_NOTIMPL, QZR_INVALID_PARAMETER, QZR_FAIL,
    };
    return status >= 0 && status < 12 ? kResults[status] : QZR_FAIL;
}

// Format ids: 11 planar YUV 4:2:0 output; 19 start-code and 23 segmented compressed input.
using PIA_FID = uint32_t;
inline constexpr PIA_FID kFidYUV420 = 11;
inline constexpr PIA_FID kFidYUV420Same = 12;
inline constexpr PIA_FID kFidYVU420 = 13;
inline constexpr PIA_FID kFidYVU410 = 10;
inline constexpr PIA_FID kFidStartCodeStream = 19;
inline constexpr PIA_FID kFidSegmentedStream = 23;

// Bit 0: not planar by default (ids 1..8, 15 and 24 on); bit 1: planar YUV (ids 10..13).
inline constexpr uint8_t _pia_fid_info[24] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};

inline uint8_t piaFidInfo(PIA_FID fid) { return fid < 24 ? _pia_fid_info[fid] : 1; }

struct PIA_Image_Format {
    uint32_t fid = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t visibleWidth = 0;
    uint32_t visibleHeight = 0;
    uint32_t visibleX = 0;
    uint32_t visibleY = 0;
    uint32_t isPlanarDefault = 1;
    uint32_t yPitch = 0;
    uint32_t uPitch = 0;
    uint32_t vPitch = 0;
    uint32_t dataSize = 0;

    void Clear() { *this = PIA_Image_Format{}; }
    void Propagate_Defaults()
    {
        visibleWidth = width;
        visibleHeight = height;
        visibleX = visibleY = 0;
        const uint8_t info = piaFidInfo(fid);
        isPlanarDefault = (info & 1) ? 0 : 1;
        if (info & 2) {
            yPitch = width;
            uPitch = vPitch = fid == kFidYVU410 ? width / 4 : width / 2;
        }
    }
    // A format {fid, width, height} completed with the defaults.
    static PIA_Image_Format Make(PIA_FID fid, uint32_t width, uint32_t height)
    {
        PIA_Image_Format format;
        format.fid = fid;
        format.width = width;
        format.height = height;
        format.Propagate_Defaults();
        return format;
    }
};

struct PIA_Image : PIA_Image_Format {
    uint32_t timestamp = 0;
    uint8_t* yPlane = nullptr;
    uint8_t* uPlane = nullptr;
    uint8_t* vPlane = nullptr;

    void setFormat(const PIA_Image_Format& format) { static_cast<PIA_Image_Format&>(*this) = format; }
    void Set_Buffer_Pointers(uint8_t* buffer)
    {
        yPlane = buffer;
        uPlane = vPlane = nullptr;
        if (!buffer) {
            return;
        }
        if (fid == kFidYUV420 || fid == kFidYUV420Same) {
            uPlane = buffer + visibleHeight * yPitch;
            vPlane = uPlane + visibleHeight * uPitch / 2;
        } else if (fid == kFidYVU410 || fid == kFidYVU420) {
            vPlane = buffer + visibleHeight * yPitch;
            uPlane = vPlane + ((visibleHeight * vPitch) >> (fid == kFidYVU410 ? 2 : 1));
        }
    }
};

// Allocation hooks: a request of 0 bytes takes 1; zero clears the block.
inline void* PIA_Allocate(size_t size, int zero)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block && zero) {
        std::memset(block, 0, size == 0 ? 1 : size);
    }
    return block;
}

inline void PIA_Free(void* block) { std::free(block); }

struct PIA_CPU_Information {
    uint32_t processorKind = 0;
    uint32_t reserved[2] = {};
    uint32_t featureWord = 0;
};

inline void PIA_Identify_CPU(PIA_CPU_Information& info)
{
    info.processorKind = 2;
    info.featureWord = 3;
}

}  // namespace vistrel
