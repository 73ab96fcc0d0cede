// The fan-out objects on the stand-in media platform: the platform's own scheduler, pumped by
// hand, delivers what was raised at interrupt time.
#include "tests/support/engine/fake_media_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/error_sink_control.h"
#include "framework/engine/error_sinks_test_fakes.h"
#include "framework/runtime/qz_interrupt_interfaces.h"

namespace {

using engine_test::FakeMediaPlatform;

// An engine-like context: the platform plus an interrupt state the test sets.
class InterruptingEngine final : public IQZInterruptState {
public:
    explicit InterruptingEngine(FakeMediaPlatform* platform) : m_pPlatform(platform) {}
    virtual ~InterruptingEngine() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZInterruptState) || IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IQZInterruptState*>(this);
            AddRef();
            return QZR_OK;
        }
        return m_pPlatform->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL
    bool AtInterruptTime() override { return atInterrupt; }
    bool atInterrupt = false;

private:
    FakeMediaPlatform* m_pPlatform;
};

TEST(FakeMediaPlatform, ItsSchedulerDeliversErrorsRaisedAtInterruptTimeAfterOnePump)
{
    FakeMediaPlatform* platform = FakeMediaPlatform::Make();
    auto* engine = new InterruptingEngine(platform);
    engine->AddRef();
    std::vector<RecordedError> log;
    RecordingErrorSink* sink = RecordingErrorSink::Make(log, "app");
    {
        auto* control = new CQZErrorSinkControl;
        control->AddRef();
        control->Init(engine);
        control->AddErrorSink(sink, 0, 9);
        engine->atInterrupt = true;
        control->ErrorOccurred(3, 1, 2, "late", nullptr);
        engine->atInterrupt = false;
        EXPECT_TRUE(log.empty());
        uint32_t dueMs = 99;
        EXPECT_TRUE(platform->Scheduler()->GetNextEventDueTimeDiff(dueMs));
        EXPECT_EQ(dueMs, 0u);
        platform->Pump(10);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].userString, "late");
        control->Release();
    }
    EXPECT_EQ(sink->m_lRefCount.load(), 1);
    sink->Release();
    engine->Release();
    platform->Close();
    platform->Release();
}

TEST(FakeMediaPlatform, AnswersTheServicesOfTheEnginesContext)
{
    FakeMediaPlatform* platform = FakeMediaPlatform::Make();
    for (const GUID* iid : {&IID_IQZCommonClassFactory, &IID_IQZMutex, &IID_IQZPreferences, &IID_IQZRegistry,
                            &IID_IQZScheduler, &IID_IQZMediaPlatformKicker}) {
        IUnknown* service = nullptr;
        EXPECT_EQ(platform->QueryInterface(*iid, reinterpret_cast<void**>(&service)), QZR_OK);
        ASSERT_NE(service, nullptr);
        service->Release();
    }
    IQZSchedulerInterruptSupport* support = nullptr;
    ASSERT_EQ(platform->Scheduler()->QueryInterface(IID_IQZSchedulerInterruptSupport, reinterpret_cast<void**>(&support)),
              QZR_OK);
    EXPECT_TRUE(support->IsInterruptEnabled());
    platform->Scheduler()->interruptSupported = false;
    EXPECT_FALSE(support->IsInterruptEnabled());
    support->Release();
    platform->Scheduler()->answersInterruptSupport = false;
    void* none = nullptr;
    EXPECT_EQ(platform->Scheduler()->QueryInterface(IID_IQZSchedulerInterruptSupport, &none), QZR_NOINTERFACE);

    IQZMutex* core = nullptr;
    ASSERT_EQ(platform->QueryInterface(IID_IQZMutex, reinterpret_cast<void**>(&core)), QZR_OK);
    EXPECT_EQ(core->Lock(), QZR_OK);
    EXPECT_EQ(core->Lock(), QZR_OK) << "the core mutex is recursive";
    core->Unlock();
    core->Unlock();
    core->Release();

    platform->Kicker()->Kick(0, nullptr);
    EXPECT_EQ(platform->Kicker()->Kicks(), 1);
    platform->Close();
    platform->Release();
}

} // namespace
