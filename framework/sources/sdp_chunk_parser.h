// A table-driven reader for a piece of SDP text: the lines that one kind of chunk may hold
// become header properties; the others may be collected as the header's "SDPData".
#pragma once

#include <cstdint>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_values_interfaces.h"

// The chunk tables: 0 session ("s=", "b="); 1 media ("m=", "a=rtpmap:", "a=control:"
// dropped, "b=", the buffer attributes); 2 and 3 nothing; 4 format ("a=cliprect:",
// "a=x-bufferdelay:", "a=fmtp:"); 5 alternates; 6 bandwidth ("b=").
enum SDPChunkContext : uint32_t {
    kSDPChunkSession = 0,
    kSDPChunkMedia = 1,
    kSDPChunkFormat = 4,
    kSDPChunkAlternate = 5,
    kSDPChunkBandwidth = 6,
    kSDPChunkLast = 6,
};

// Reads the chunk into the header, which is made through the factory when null (and
// released and nulled again when the chunk fails). QZR_INVALID_PARAMETER for a context above
// 6; an empty text is QZR_OK with a header, else QZR_FAIL.
QZRESULT SDPParseChunk(const char* pText, uint32_t ulLength, IQZValues*& pHeader, IQZCommonClassFactory* pCCF,
                       uint32_t ulContext, bool bCollect);
