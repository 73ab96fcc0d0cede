// The video renderer layer's inspection and rewriting of per-frame timestamps inside video
// payloads, and its packet time-offset handler, reached through one replaceable table. Without
// a table installed no payload carries internal timestamps and no handler is made.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_file_format_interfaces.h"

struct KaldorInternalTimestampOps {
    // Non-zero when the payload carries per-frame timestamps.
    int (*HasInternalTimestamps)(const uint8_t* pData, uint32_t ulLength);
    // Copies the payload into the destination, adding (bAdd) or subtracting the offset from
    // every frame timestamp; never writes beyond the capacity.
    QZRESULT (*OffsetInternalTimestamps)(const uint8_t* pSource, uint32_t ulLength, uint32_t ulPacketTime,
                                         uint32_t ulOffset, bool bAdd, uint8_t* pDest, uint32_t ulCapacity,
                                         uint32_t& ulOutLength);
    // A packet time-offset handler over the context, with one reference for the caller.
    QZRESULT (*CreatePacketTimeOffsetHandler)(IUnknown* pContext, IQZPacketTimeOffsetHandler*& pHandler);
};

// Installs the table (null: none) and returns the one before.
const KaldorInternalTimestampOps* SetKaldorInternalTimestampOps(const KaldorInternalTimestampOps* pOps);

int HasInternalTimestamps(const uint8_t* pData, uint32_t ulLength);
QZRESULT OffsetInternalTimestamps(const uint8_t* pSource, uint32_t ulLength, uint32_t ulPacketTime, uint32_t ulOffset,
                                  bool bAdd, uint8_t* pDest, uint32_t ulCapacity, uint32_t& ulOutLength);
QZRESULT CreatePacketTimeOffsetHandler(IUnknown* pContext, IQZPacketTimeOffsetHandler*& pHandler);
