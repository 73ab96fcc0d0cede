/*
 * Passes one heap-allocated pair to the base callback as its context and frees it on destruction.
 */
#include "framework/engine/time_sync_callback.h"

// Delegates so that the base class and m_pPair share one allocation.
CTimeSyncCallback::CTimeSyncCallback(SourceInfo* pSourceInfo, RendererInfo* pRendererInfo, Handler pfHandler)
    : CTimeSyncCallback(new Pair{{pSourceInfo, pRendererInfo}, pfHandler})
{
}

CTimeSyncCallback::CTimeSyncCallback(Pair* pPair) : CQZGenericCallback(pPair, &CTimeSyncCallback::Fire), m_pPair(pPair)
{
}

CTimeSyncCallback::~CTimeSyncCallback() { delete m_pPair; }

void CTimeSyncCallback::Fire(void* pContext)
{
    auto* pPair = static_cast<Pair*>(pContext);
    if (pPair->handler)
        pPair->handler(pPair->sourceInfo, pPair->rendererInfo);
}
