// The entry set through which every audio-family codec is opened and driven, the record its
// decoder is initialised from, and the codec table that binds an entry set to a codec id.
// Decode and Flush are told the capacity of their output and never write past it.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

class IUnknown;

inline constexpr QZRESULT QZR_DEC_INITED = static_cast<QZRESULT>(0x80040200u);
inline constexpr QZRESULT QZR_DEC_NOT_FOUND = static_cast<QZRESULT>(0x80040201u);
inline constexpr QZRESULT QZR_DEC_NOT_INITED = static_cast<QZRESULT>(0x80040205u);

struct ewdecoder_init_params {
    // The codec may overwrite the sample rate and channels with what it will produce.
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 16;
    uint16_t channels = 0;
    uint16_t quality = 0;
    uint32_t frameSize = 0;
    uint32_t granularity = 0;
    uint32_t opaqueDataLength = 0;
    const uint8_t* opaqueData = nullptr;
};

// One codec's nine entries; every entry but the open entry takes the codec handle first.
struct EWCodecEntries {
    QZRESULT (*OpenCodec2)(void** pHandle) = nullptr;
    QZRESULT (*CloseCodec)(void* handle) = nullptr;
    uint16_t (*GetNumberOfFlavors2)(void* handle) = nullptr;
    // The value of one flavour property and its size in bytes; null (size 0) when not available.
    const void* (*GetFlavorProperty)(void* handle, uint16_t flavor, uint16_t property, uint32_t* pSize) = nullptr;
    QZRESULT (*SetFlavor)(void* handle, uint16_t flavor) = nullptr;
    QZRESULT (*InitDecoder)(void* handle, ewdecoder_init_params* pParams) = nullptr;
    // Decodes the whole coded frames of the input into at most ulOutCapacity bytes of PCM.
    // Bit k of ulLossBits is set when frame k of the input arrived.
    QZRESULT (*Decode)(void* handle, const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                       uint32_t* pOutBytes, uint32_t ulLossBits) = nullptr;
    QZRESULT (*Flush)(void* handle, uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes) = nullptr;
    QZRESULT (*FreeDecoder)(void* handle) = nullptr;
    // Optional: hands the opened codec the framework context (for the codec's preferences).
    QZRESULT (*SetContext)(void* handle, IUnknown* pContext) = nullptr;
};

// One row of the codec table: the id (compared without case), the entry set linked into the
// program for it (null while none is), and whether the flavour entries are bound.
struct EWCodecTableRow {
    const char* id;
    const EWCodecEntries* entries;
    bool bindsFlavorEntries;
};

// The row for a codec id, or null for an id outside the table.
const EWCodecTableRow* EWFindCodecRow(const char* pszId);

// Test seam: binds an entry set to the row of the id (null unbinds it) until it is changed
// again; false for an id outside the table.
bool EWSetCodecEntriesForTesting(const char* pszId, const EWCodecEntries* pEntries);
