/*
 * Runs a time-sync callback on a fake platform's scheduler and checks that it fires once with its
 * own pair, then not at all after a cancel. The handler is a plain function pointer, so its
 * results go through a global that the test resets first.
 */
#include "framework/engine/time_sync_callback.h"

#include <gtest/gtest.h>

#include "framework/engine/renderer_info.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using engine_test::FakeMediaPlatform;

// Makes a recognisable pointer that is only compared, and must not be dereferenced.
SourceInfo* SyncEntry(uintptr_t n)
{
    return reinterpret_cast<SourceInfo*>(n);
}

struct Fired {
    SourceInfo* sourceInfo = nullptr;
    RendererInfo* rendererInfo = nullptr;
    int count = 0;
};
Fired g_fired;

void RecordTimeSync(SourceInfo* pSourceInfo, RendererInfo* pRendererInfo)
{
    g_fired.sourceInfo = pSourceInfo;
    g_fired.rendererInfo = pRendererInfo;
    ++g_fired.count;
}

TEST(CTimeSyncCallbackTest, FiresWithItsPairOnTheSchedulerUnlessCancelled)
{
    g_fired = {};
    FakeMediaPlatform* pPlatform = FakeMediaPlatform::Make();
    RendererInfo record;
    auto* pCallback = new CTimeSyncCallback(SyncEntry(64), &record, &RecordTimeSync);
    pCallback->AddRef();
    EXPECT_EQ(pCallback->GetContext().rendererInfo, &record);

    pCallback->ScheduleRelative(pPlatform->Scheduler(), 20);
    pPlatform->Pump(10);
    EXPECT_EQ(g_fired.count, 0);
    // Pumps until the callback fires, giving up after 100 rounds.
    for (int i = 0; i < 100 && g_fired.count == 0; ++i)
        pPlatform->Pump(10);
    EXPECT_EQ(g_fired.count, 1);
    EXPECT_EQ(g_fired.sourceInfo, SyncEntry(64));
    EXPECT_EQ(g_fired.rendererInfo, &record);

    // The same object can be scheduled again after firing.
    pCallback->ScheduleRelative(pPlatform->Scheduler(), 20);
    pCallback->Cancel(pPlatform->Scheduler());
    pPlatform->Pump(100);
    EXPECT_EQ(g_fired.count, 1);

    EXPECT_EQ(pCallback->Release(), 0u);
    pPlatform->Close();
    pPlatform->Release();
}

} // namespace
