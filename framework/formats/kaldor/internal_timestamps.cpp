/*
 * Holds one process-wide atomic pointer to the table of operations and forwards each call through
 * it. Every function loads the pointer once into a local, so a concurrent exchange can't change
 * the table between check and call; the table isn't owned here and must outlive calls in progress.
 */
#include "framework/formats/kaldor/internal_timestamps.h"

#include <atomic>

namespace {

std::atomic<const KaldorInternalTimestampOps*> g_pKaldorTimestampOps{nullptr};

}  // namespace

const KaldorInternalTimestampOps* SetKaldorInternalTimestampOps(const KaldorInternalTimestampOps* pOps)
{
    return g_pKaldorTimestampOps.exchange(pOps);
}

int HasInternalTimestamps(const uint8_t* pData, uint32_t ulLength)
{
    // A null table, null data or zero length gives 0 without reaching the table.
    const KaldorInternalTimestampOps* pOps = g_pKaldorTimestampOps.load();
    return pOps && pData && ulLength ? pOps->HasInternalTimestamps(pData, ulLength) : 0;
}

QZRESULT OffsetInternalTimestamps(const uint8_t* pSource, uint32_t ulLength, uint32_t ulPacketTime, uint32_t ulOffset,
                                  bool bAdd, uint8_t* pDest, uint32_t ulCapacity, uint32_t& ulOutLength)
{
    // Cleared first, so the QZR_NOTIMPL return leaves a length of 0.
    ulOutLength = 0;
    const KaldorInternalTimestampOps* pOps = g_pKaldorTimestampOps.load();
    if (!pOps)
        return QZR_NOTIMPL;
    return pOps->OffsetInternalTimestamps(pSource, ulLength, ulPacketTime, ulOffset, bAdd, pDest, ulCapacity,
                                          ulOutLength);
}

QZRESULT CreatePacketTimeOffsetHandler(IUnknown* pContext, IQZPacketTimeOffsetHandler*& pHandler)
{
    pHandler = nullptr;
    const KaldorInternalTimestampOps* pOps = g_pKaldorTimestampOps.load();
    if (!pOps || !pOps->CreatePacketTimeOffsetHandler)
        return QZR_NOTIMPL;
    return pOps->CreatePacketTimeOffsetHandler(pContext, pHandler);
}
