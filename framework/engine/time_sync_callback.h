// The time-sync callback of one renderer record: when it fires it calls its source entry's
// TimeSyncCallback with the (entry, record) pair it owns. Scheduled on the player's
// scheduler with ScheduleRelative, cancelled with Cancel.
#pragma once

#include "framework/runtime/generic_callback.h"

class SourceInfo;
struct RendererInfo;

class CTimeSyncCallback : public CQZGenericCallback {
public:
    struct Context {
        SourceInfo* sourceInfo;
        RendererInfo* rendererInfo;
    };

    CTimeSyncCallback(SourceInfo* pSourceInfo, RendererInfo* pRendererInfo);
    ~CTimeSyncCallback() override;

    const Context& GetContext() const { return *m_pPair; }

private:
    explicit CTimeSyncCallback(Context* pPair);
    static void Fire(void* pContext);

    Context* m_pPair;
};
