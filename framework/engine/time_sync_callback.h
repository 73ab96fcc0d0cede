// The time-sync callback of one renderer record: when it fires it hands the (entry, record)
// pair it owns to its handler, the source entry's time-sync step. Scheduled on the player's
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
    // SourceInfo's time-sync step for one renderer.
    using Handler = void (*)(SourceInfo* pSourceInfo, RendererInfo* pRendererInfo);

    CTimeSyncCallback(SourceInfo* pSourceInfo, RendererInfo* pRendererInfo, Handler pfHandler);
    ~CTimeSyncCallback() override;

    const Context& GetContext() const { return *m_pPair; }

private:
    struct Pair : Context {
        Handler handler;
    };
    explicit CTimeSyncCallback(Pair* pPair);
    static void Fire(void* pContext);

    Pair* m_pPair;
};
