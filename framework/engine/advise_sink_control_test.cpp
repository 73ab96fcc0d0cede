#include "framework/engine/advise_sink_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/runtime/registry_test_fakes.h"

namespace {

using registry_test::FakeContext;
using registry_test::FakeInterruptState;
using registry_test::FakeScheduler;

// Records each call as text; answers IQZPlaybackVelocityResponse when asked to.
class RecordingAdviseSink final : public IQZClientAdviseSink, public IQZPlaybackVelocityResponse {
public:
    RecordingAdviseSink(std::vector<std::string>& log, bool answersVelocity)
        : m_log(log), m_bAnswersVelocity(answersVelocity)
    {
    }
    virtual ~RecordingAdviseSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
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
        m_log.push_back(std::string("Contacting ") + (host ? host : "<null>"));
        return QZR_OK;
    }
    QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps*) override { return Log("Caps"); }
    QZRESULT UpdateVelocity(int32_t v) override
    {
        m_log.push_back("Velocity " + std::to_string(v));
        return QZR_OK;
    }
    QZRESULT UpdateKeyFrameMode(bool b) override { return Log("KeyFrameMode", b ? 1 : 0); }

    static RecordingAdviseSink* Make(std::vector<std::string>& log, bool answersVelocity)
    {
        auto* sink = new RecordingAdviseSink(log, answersVelocity);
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
    EXPECT_EQ(log, (std::vector<std::string>{"Velocity 200", "KeyFrameMode 0", "Stop", "Stop"}));
    EXPECT_EQ(control->RemoveAdviseSink(plain), QZR_OK);
    EXPECT_EQ(plain->m_lRefCount.load(), 1);
    plain->Release();
}

TEST_F(AdviseSinkControlTest, MaskedPauseIsLostNotDeferred)
{
    control->SetEventMask(QZ_ADVISE_ALL_EVENTS & ~QZ_ADVISE_PAUSE);
    control->OnPause(5);
    control->OnBegin(6);
    control->SetEventMask(QZ_ADVISE_ALL_EVENTS);
    scheduler->RunAll();
    EXPECT_EQ(log, (std::vector<std::string>{"Begin 6"}));
}

TEST_F(AdviseSinkControlTest, InterruptTimeEventsKeepTheirOrderAndTheirTexts)
{
    interrupt->SetAtInterrupt(true);
    std::string host = "first.host";
    control->OnContacting(host.c_str());
    host = "changed";
    control->OnBuffering(0, 50);
    EXPECT_TRUE(log.empty());
    interrupt->SetAtInterrupt(false);
    control->OnBegin(0);
    EXPECT_EQ(log, (std::vector<std::string>{"Contacting first.host", "Buffering 0 50", "Begin 0"}));
    EXPECT_EQ(control->RemoveAdviseSink(sink), QZR_OK);
    EXPECT_EQ(control->RemoveAdviseSink(sink), QZR_FAIL);
    ASSERT_EQ(control->AddAdviseSink(sink), QZR_OK);
}

TEST_F(AdviseSinkControlTest, AnswersItsInterfacesAndIsNotInterruptSafe)
{
    for (const GUID* iid : {&IID_IUnknown, &IID_IQZClientAdviseSink, &IID_IQZInterruptSafe, &IID_IQZPlaybackVelocityResponse}) {
        IUnknown* found = nullptr;
        EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&found)), QZR_OK);
        found->Release();
    }
    EXPECT_FALSE(control->IsInterruptSafe());
}

} // namespace
