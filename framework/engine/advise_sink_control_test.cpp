/*
 * The tests drive CQZAdviseSinkControl in two roles: passing engine events on to registered sinks,
 * and keeping pairs of media and warped times that translate one clock into the other. The fixture
 * builds a fake context with a scheduler and an interrupt state, initializes the control with it
 * and adds one recording sink. Sinks write to one shared log, so delivery, order and arguments are
 * compared as plain text. The anchor tests call SetVelocity with key-frame mode on first, because
 * anchors are refused without it. Objects are reference counted by hand, and the teardown checks
 * that the control gave its sink back.
 */
#include "framework/engine/advise_sink_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/runtime/registry_test_fakes.h"

namespace {

using registry_test::FakeContext;
using registry_test::FakeInterruptState;
using registry_test::FakeScheduler;

// Records each call as text; answers IQZPlaybackVelocityResponse when asked to.
class RecordingAdviseSink final : public IQZClientAdviseSink, public IQZPlaybackVelocityResponse {
public:
    // The log is held by reference, so it must outlive the sink; several sinks may share one log.
    RecordingAdviseSink(std::vector<std::string>& log, bool answersVelocity)
        : m_log(log), m_bAnswersVelocity(answersVelocity)
    {
    }
    virtual ~RecordingAdviseSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // A null pointer in the last entry stands for an interface this sink does not answer,
        // which is how one class plays both kinds of sink.
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZClientAdviseSink),
            QZ_QI_ENTRY(IQZClientAdviseSink),
            {&IID_IQZPlaybackVelocityResponse,
             m_bAnswersVelocity ? static_cast<IQZPlaybackVelocityResponse*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT OnPosLength(uint32_t a, uint32_t b) override { return Log("PosLength", a, b); }
    QZRESULT OnPresentationOpened() override { return Log("Opened"); }
    QZRESULT OnPresentationClosed() override { return Log("Closed"); }
    QZRESULT OnStatisticsChanged() override { return Log("Statistics"); }
    QZRESULT OnPreSeek(uint32_t a, uint32_t b) override { return Log("PreSeek", a, b); }
    QZRESULT OnPostSeek(uint32_t a, uint32_t b) override { return Log("PostSeek", a, b); }
    QZRESULT OnStop() override { return Log("Stop"); }
    QZRESULT OnPause(uint32_t a) override { return Log("Pause", a); }
    QZRESULT OnBegin(uint32_t a) override { return Log("Begin", a); }
    QZRESULT OnBuffering(uint32_t a, uint16_t b) override { return Log("Buffering", a, b); }
    QZRESULT OnContacting(const char* host) override
    {
        // Building a std::string from a null pointer is undefined, so a null host gets a visible
        // text of its own.
        m_log.push_back(std::string("Contacting ") + (host ? host : "<null>"));
        return QZR_OK;
    }
    QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps*) override { return Log("Caps"); }
    QZRESULT UpdateVelocity(int32_t v) override
    {
        // The velocity is signed and bypasses Log, whose uint32_t parameter would turn -200 into
        // 4294967096.
        m_log.push_back("Velocity " + std::to_string(v));
        return QZR_OK;
    }
    QZRESULT UpdateKeyFrameMode(bool b) override { return Log("KeyFrameMode", b ? 1 : 0); }

    static RecordingAdviseSink* Make(std::vector<std::string>& log, bool answersVelocity)
    {
        auto* sink = new RecordingAdviseSink(log, answersVelocity);
        // The caller owns this one reference and must Release it.
        sink->AddRef();
        return sink;
    }

private:
    QZRESULT Log(const char* name) { return Push(name); }
    QZRESULT Log(const char* name, uint32_t a) { return Push(std::string(name) + " " + std::to_string(a)); }
    QZRESULT Log(const char* name, uint32_t a, uint32_t b)
    {
        return Push(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    QZRESULT Push(std::string text)
    {
        m_log.push_back(std::move(text));
        return QZR_OK;
    }

    std::vector<std::string>& m_log;
    bool m_bAnswersVelocity;
};

class AdviseSinkControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scheduler and the interrupt state are set on the context before Init receives it, so
        // both are already there for anything Init looks up.
        engine = new FakeContext;
        engine->AddRef();
        scheduler = new FakeScheduler;
        scheduler->AddRef();
        interrupt = new FakeInterruptState;
        interrupt->AddRef();
        engine->SetScheduler(scheduler);
        engine->SetInterruptState(interrupt);
        control = new CQZAdviseSinkControl;
        control->AddRef();
        control->Init(engine);
        sink = RecordingAdviseSink::Make(log, true);
        ASSERT_EQ(control->AddAdviseSink(sink), QZR_OK);
    }
    void TearDown() override
    {
        // This must be the last reference to the control: its destruction has to drop the
        // reference taken by AddAdviseSink, leaving just the one from Make. A higher count means a
        // leaked reference.
        control->Release();
        EXPECT_EQ(sink->m_lRefCount.load(), 1);
        sink->Release();
        interrupt->Release();
        scheduler->Release();
        engine->Release();
    }

    std::vector<std::string> log;
    FakeContext* engine = nullptr;
    FakeScheduler* scheduler = nullptr;
    FakeInterruptState* interrupt = nullptr;
    CQZAdviseSinkControl* control = nullptr;
    RecordingAdviseSink* sink = nullptr;
};

TEST_F(AdviseSinkControlTest, EachEventReachesItsOperationWithItsArguments)
{
    struct Case {
        std::function<QZRESULT()> raise;
        const char* expected;
    };
    // Cases with two arguments use two different values, so swapped arguments would show in the
    // text. UpdateVelocity and UpdateKeyFrameMode reach the sink through its velocity response
    // interface.
    const Case cases[] = {
        {[&] { return control->OnPosLength(1500, 90000); }, "PosLength 1500 90000"},
        {[&] { return control->OnPresentationOpened(); }, "Opened"},
        {[&] { return control->OnPresentationClosed(); }, "Closed"},
        {[&] { return control->OnStatisticsChanged(); }, "Statistics"},
        {[&] { return control->OnPreSeek(10, 20); }, "PreSeek 10 20"},
        {[&] { return control->OnPostSeek(10, 20); }, "PostSeek 10 20"},
        {[&] { return control->OnStop(); }, "Stop"},
        {[&] { return control->OnPause(33); }, "Pause 33"},
        {[&] { return control->OnBegin(44); }, "Begin 44"},
        {[&] { return control->OnBuffering(2, 65); }, "Buffering 2 65"},
        {[&] { return control->OnContacting("media.example"); }, "Contacting media.example"},
        {[&] { return control->UpdateVelocity(-200); }, "Velocity -200"},
        {[&] { return control->UpdateKeyFrameMode(true); }, "KeyFrameMode 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Clearing before each case makes the comparison demand exactly one entry, so an event
        // delivered twice or to a wrong operation fails.
        log.clear();
        EXPECT_EQ(c.raise(), QZR_OK);
        EXPECT_EQ(log, (std::vector<std::string>{c.expected}));
    }
    log.clear();
    EXPECT_EQ(control->UpdateVelocityCaps(nullptr), QZR_OK);
    EXPECT_TRUE(log.empty()) << "capabilities are not fanned out";
}

TEST_F(AdviseSinkControlTest, VelocityEventsSkipSinksWithoutTheVelocityResponse)
{
    RecordingAdviseSink* plain = RecordingAdviseSink::Make(log, false);
    ASSERT_EQ(control->AddAdviseSink(plain), QZR_OK);
    control->UpdateVelocity(200);
    control->UpdateKeyFrameMode(false);
    control->OnStop();
    // Both sinks share the log: one line for each velocity event comes from the fixture's sink
    // alone, while Stop appears twice because it needs only the basic interface.
    EXPECT_EQ(log, (std::vector<std::string>{"Velocity 200", "KeyFrameMode 0", "Stop", "Stop"}));
    EXPECT_EQ(control->RemoveAdviseSink(plain), QZR_OK);
    // Removal must release the control's reference at once, not when the control is destroyed.
    EXPECT_EQ(plain->m_lRefCount.load(), 1);
    plain->Release();
}

TEST_F(AdviseSinkControlTest, MaskedPauseIsLostNotDeferred)
{
    control->SetEventMask(QZ_ADVISE_ALL_EVENTS & ~QZ_ADVISE_PAUSE);
    control->OnPause(5);
    control->OnBegin(6);
    // The full mask is restored before the scheduler runs, so a pause that had merely been queued
    // would now reach the log.
    control->SetEventMask(QZ_ADVISE_ALL_EVENTS);
    scheduler->RunAll();
    EXPECT_EQ(log, (std::vector<std::string>{"Begin 6"}));
}

TEST_F(AdviseSinkControlTest, InterruptTimeEventsKeepTheirOrderAndTheirTexts)
{
    interrupt->SetAtInterrupt(true);
    std::string host = "first.host";
    control->OnContacting(host.c_str());
    // Overwriting the string after the call shows that the control copied the text; a kept pointer
    // would deliver the new content later.
    host = "changed";
    control->OnBuffering(0, 50);
    EXPECT_TRUE(log.empty());
    interrupt->SetAtInterrupt(false);
    // No scheduler run is needed here: the first event outside interrupt time delivers the waiting
    // ones before itself.
    control->OnBegin(0);
    EXPECT_EQ(log, (std::vector<std::string>{"Contacting first.host", "Buffering 0 50", "Begin 0"}));
    EXPECT_EQ(control->RemoveAdviseSink(sink), QZR_OK);
    // A sink that is no longer registered is reported as a failure, and the next line shows that
    // it can be registered again.
    EXPECT_EQ(control->RemoveAdviseSink(sink), QZR_FAIL);
    ASSERT_EQ(control->AddAdviseSink(sink), QZR_OK);
}

TEST_F(AdviseSinkControlTest, AnswersItsInterfacesAndIsNotInterruptSafe)
{
    for (const GUID* iid : {&IID_IUnknown, &IID_IQZClientAdviseSink, &IID_IQZInterruptSafe, &IID_IQZPlaybackVelocity,
                            &IID_IQZPlaybackVelocityTimeRegulator, &IID_IQZPlaybackVelocityResponse}) {
        IUnknown* found = nullptr;
        EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&found)), QZR_OK);
        found->Release();
    }
    // Answering IID_IQZInterruptSafe only means the question can be asked; the answer itself is
    // no.
    EXPECT_FALSE(control->IsInterruptSafe());
}

TEST_F(AdviseSinkControlTest, AsAVelocityPartyItOnlyStoresVelocityAndMode)
{
    IQZPlaybackVelocityCaps* caps = nullptr;
    EXPECT_EQ(control->QueryVelocityCaps(caps), QZR_NOTIMPL);
    EXPECT_EQ(caps, nullptr);
    EXPECT_EQ(control->InitVelocityControl(nullptr), QZR_OK);
    // The last argument has no effect: SetVelocity stores just the velocity and the mode.
    EXPECT_EQ(control->SetVelocity(-300, true, true), QZR_OK);
    EXPECT_EQ(control->GetVelocity(), -300);
    EXPECT_TRUE(control->GetKeyFrameMode());
    EXPECT_EQ(control->SetKeyFrameMode(false), QZR_OK);
    EXPECT_FALSE(control->GetKeyFrameMode());
    EXPECT_EQ(control->GetKeyFrameInterval(), 0u);
    EXPECT_EQ(control->CloseVelocityControl(), QZR_OK);
    // Closing velocity control does not reset the stored velocity.
    EXPECT_EQ(control->GetVelocity(), -300);
    // SetVelocity and SetKeyFrameMode tell no sink; UpdateVelocity and UpdateKeyFrameMode are the
    // calls that do.
    EXPECT_TRUE(log.empty());
}

TEST_F(AdviseSinkControlTest, OutsideKeyFrameModeTimesStayAndAnchorsAreRefused)
{
    // A velocity other than normal is not enough to warp times; with key-frame mode off both
    // conversions return their input.
    control->SetVelocity(400, false, false);
    EXPECT_EQ(control->SetCurrentTimeWarp(1000, 5000), QZR_FAIL);
    uint32_t media = 0;
    uint32_t warped = 0;
    EXPECT_EQ(control->GetLastTimeWarp(media, warped), QZR_FAIL);
    EXPECT_EQ(control->GetOriginalTime(5500), 5500u);
    EXPECT_EQ(control->GetWarpedTime(1500), 1500u);
    control->OnPosLength(5500, 3000);
    EXPECT_EQ(log, (std::vector<std::string>{"PosLength 5500 3000"}));
}

TEST_F(AdviseSinkControlTest, ForwardAnchorsMapBothWaysAndPassedOnesAreForgotten)
{
    control->SetVelocity(400, true, false);
    EXPECT_EQ(control->SetCurrentTimeWarp(1000, 5000), QZR_OK);
    // Success is returned although nothing is stored, so media time 1000 stays paired with warped
    // time 5000.
    EXPECT_EQ(control->SetCurrentTimeWarp(2000, 5000), QZR_OK) << "the same warped time records nothing";
    EXPECT_EQ(control->SetCurrentTimeWarp(3000, 6000), QZR_OK);
    uint32_t media = 0;
    uint32_t warped = 0;
    ASSERT_EQ(control->GetLastTimeWarp(media, warped), QZR_OK);
    EXPECT_EQ(media, 3000u);
    EXPECT_EQ(warped, 6000u);

    struct Case {
        uint32_t media;
        uint32_t warped;
    };
    // Media 1500 lies a quarter of the way from 1000 to 3000, giving 5000 + 1000 * 500 / 2000 =
    // 5250. Times outside the anchors are held at the nearest one, not extrapolated. GetWarpedTime
    // removes no anchor, so the order of these cases does not matter.
    for (const Case& c : {Case{1500, 5250}, Case{1000, 5000}, Case{500, 5000}, Case{3000, 6000}, Case{9000, 6000}}) {
        SCOPED_TRACE(c.media);
        EXPECT_EQ(control->GetWarpedTime(c.media), c.warped);
    }

    // The order of these four calls matters, because GetOriginalTime drops anchors that play has
    // passed. At 5500 the result is 1000 + 2000 * 500 / 1000 = 2000; at 6500 the first anchor goes
    // and 3000 + 500 = 3500 remains.
    EXPECT_EQ(control->GetOriginalTime(4000), 4000u) << "before the first anchor";
    EXPECT_EQ(control->GetOriginalTime(5500), 2000u);
    EXPECT_EQ(control->GetOriginalTime(6500), 3500u) << "the older anchor is dropped, the newer extrapolated";
    EXPECT_EQ(control->GetOriginalTime(5500), 5500u) << "now before the only anchor";

    // The position is translated to 3000 + 250 = 3250 before it reaches the sink. In the second
    // call the length of 3100 is smaller and limits it.
    control->OnPosLength(6250, 10000);
    control->OnPosLength(6250, 3100);
    EXPECT_EQ(log, (std::vector<std::string>{"PosLength 3250 10000", "PosLength 3100 3100"}));
    log.clear();
    // Seek times are passed on untranslated, so 6250 arrives as 6250.
    control->OnPreSeek(6250, 0);
    EXPECT_EQ(control->GetLastTimeWarp(media, warped), QZR_FAIL) << "a seek forgets every anchor";
    EXPECT_EQ(log, (std::vector<std::string>{"PreSeek 6250 0"}));
}

TEST_F(AdviseSinkControlTest, BackwardAnchorsRunAgainstTheWarpedClock)
{
    control->SetVelocity(-200, true, false);
    control->SetCurrentTimeWarp(8000, 6000);
    control->SetCurrentTimeWarp(4000, 5000);
    // Media time falls from 8000 to 4000 while warped time falls from 6000 to 5000, so the
    // midpoint 6000 maps to 5500.
    EXPECT_EQ(control->GetWarpedTime(6000), 5500u);
    EXPECT_EQ(control->GetWarpedTime(3000), 5000u) << "beyond the newest anchor";
    EXPECT_EQ(control->GetWarpedTime(9000), 6000u) << "before every anchor";
    EXPECT_EQ(control->GetOriginalTime(6500), 6500u) << "before the first anchor";
    EXPECT_EQ(control->GetOriginalTime(5500), 6000u);
    EXPECT_EQ(control->GetOriginalTime(4500), 3500u);
    // Only the anchor 4000 at 5000 is left after the previous call; going back 4500 from 4000
    // would pass zero.
    EXPECT_EQ(control->GetOriginalTime(500), 0u) << "extrapolation stops at the start";
}

TEST_F(AdviseSinkControlTest, LargeTimeDifferencesInterpolateWithoutOverflow)
{
    // 200 s of media over 100 s of warped time: the products of the differences pass 32 bits.
    control->SetVelocity(200, true, false);
    control->SetCurrentTimeWarp(0, 1000);
    control->SetCurrentTimeWarp(200000, 101000);
    // The product is 100000 * 100000 = 10000000000, beyond the 4294967295 that 32 bits hold.
    EXPECT_EQ(control->GetWarpedTime(100000), 51000u);
    EXPECT_EQ(control->GetWarpedTime(150000), 76000u);
    EXPECT_EQ(control->GetOriginalTime(51000), 100000u);
    EXPECT_EQ(control->GetOriginalTime(101000 - 1), 199998u);
}

TEST_F(AdviseSinkControlTest, FullRingsDoubleAndKeepTheirAnchorsInOrder)
{
    control->SetVelocity(200, true, false);
    ASSERT_EQ(control->GetRingCapacity(), CQZAdviseSinkControl::kInitialRingCapacity);
    // Each step changes the warped time, since a repeated one would not be stored and the rings
    // would not fill.
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(control->SetCurrentTimeWarp(i * 20, i * 10), QZR_OK);
    EXPECT_EQ(control->GetRingCapacity(), 4096u);
    EXPECT_EQ(control->SetCurrentTimeWarp(4096 * 20, 4096 * 10), QZR_OK);
    EXPECT_EQ(control->GetRingCapacity(), 8192u);
    uint32_t media = 0;
    uint32_t warped = 0;
    ASSERT_EQ(control->GetLastTimeWarp(media, warped), QZR_OK);
    EXPECT_EQ(media, 4096u * 20);
    EXPECT_EQ(warped, 4096u * 10);
    EXPECT_EQ(control->GetOriginalTime(5), 10u) << "the oldest anchors came along, in order";
    // Reaching this time drops the 4095 oldest anchors one by one and then interpolates in the
    // last pair, so an anchor misplaced by the growth near the end would show.
    EXPECT_EQ(control->GetOriginalTime(4096 * 10 - 5), 4096u * 20 - 10);
}

TEST_F(AdviseSinkControlTest, MaskBitsChangedFromTwoThreadsAreNotLost)
{
    // The application thread mutes and unmutes while the engine thread masks its own bits.
    auto toggle = [this](uint32_t bit) {
        // Each round ends with the bit set, so the full mask must be back at the end. An update
        // that was not atomic could write back a stale copy of the other thread's bit.
        for (int i = 0; i < 200000; ++i) {
            control->ClearEventBits(bit);
            control->SetEventBits(bit);
        }
    };
    std::thread application(toggle, QZ_ADVISE_POS_LENGTH);
    toggle(QZ_ADVISE_PAUSE);
    // The mask is read only after the join, when no thread can still be changing it.
    application.join();
    EXPECT_EQ(control->GetEventMask(), QZ_ADVISE_ALL_EVENTS);
}

} // namespace
