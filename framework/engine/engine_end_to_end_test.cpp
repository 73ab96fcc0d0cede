// The engine end to end on the stand-in media platform: the process-wide engine with the
// platform as its context makes a real player, whose advise, client-state and error sinks
// receive what was raised at (stand-in) interrupt time after one scheduler turn, in order;
// error texts come from the "CORE" resources; closing the player and the engine leaves no
// live object behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/client_engine.h"
#include "framework/engine/qz_player.h"
#include "tests/support/engine/fake_core_resources.h"
#include "tests/support/engine/fake_engine_factories.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using engine_test::FakeCoreResourceServices;
using engine_test::FakeMediaPlatform;
using engine_test::ScopedFakeEngineFactories;

class SwitchableInterruptState final : public IQZInterruptState {
public:
    virtual ~SwitchableInterruptState() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZInterruptState), QZ_QI_ENTRY(IQZInterruptState)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    bool AtInterruptTime() override { return atInterrupt; }
    bool atInterrupt = false;
};

// One application object that is an advise, a client-state and an error sink, recording
// every call into one log.
class ApplicationSinks final : public IQZClientAdviseSink, public IQZClientStateAdviseSink, public IQZErrorSink {
public:
    virtual ~ApplicationSinks() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZClientAdviseSink),
            QZ_QI_ENTRY(IQZClientAdviseSink),
            QZ_QI_ENTRY(IQZClientStateAdviseSink),
            QZ_QI_ENTRY(IQZErrorSink),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnPosLength(uint32_t, uint32_t) override { return Log("OnPosLength"); }
    QZRESULT OnPresentationOpened() override { return Log("OnPresentationOpened"); }
    QZRESULT OnPresentationClosed() override { return Log("OnPresentationClosed"); }
    QZRESULT OnStatisticsChanged() override { return Log("OnStatisticsChanged"); }
    QZRESULT OnPreSeek(uint32_t, uint32_t) override { return Log("OnPreSeek"); }
    QZRESULT OnPostSeek(uint32_t, uint32_t) override { return Log("OnPostSeek"); }
    QZRESULT OnStop() override { return Log("OnStop"); }
    QZRESULT OnPause(uint32_t) override { return Log("OnPause"); }
    QZRESULT OnBegin(uint32_t ulTime) override { return Log("OnBegin(" + std::to_string(ulTime) + ")"); }
    QZRESULT OnBuffering(uint32_t, uint16_t unPercent) override
    {
        return Log("OnBuffering(" + std::to_string(unPercent) + ")");
    }
    QZRESULT OnContacting(const char*) override { return Log("OnContacting"); }
    QZRESULT OnStateChange(uint16_t unOld, uint16_t unNew) override
    {
        return Log("state(" + std::to_string(unOld) + "," + std::to_string(unNew) + ")");
    }
    QZRESULT ErrorOccurred(uint8_t unSeverity, uint32_t, uint32_t ulUserCode, const char* pszUserString,
                           const char*) override
    {
        return Log("error(" + std::to_string(unSeverity) + "," + std::to_string(ulUserCode) + "," +
                   (pszUserString ? pszUserString : "") + ")");
    }

    std::vector<std::string> log;

private:
    QZRESULT Log(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }
};

template <class I, class O>
I* AskEndToEnd(O* pObject, const GUID& iid)
{
    I* answered = nullptr;
    pObject->QueryInterface(iid, reinterpret_cast<void**>(&answered));
    return answered;
}

TEST(EngineEndToEnd, PlayerSinksHearInterruptTimeEventsAfterOneSchedulerTurnAndNothingLeaks)
{
    const int32_t start = CQZBaseCountingObject::m_lNumObjects.load();
    ScopedFakeEngineFactories fakes;
    FakeMediaPlatform* platform = FakeMediaPlatform::Make();
    auto* resources = new FakeCoreResourceServices(platform);
    resources->AddRef();
    resources->reader->strings[1001] = "General error.";

    IQZClientEngine* engine = nullptr;
    ASSERT_EQ(QZDLL_CreateEngine(engine), QZR_OK);
    IQZContextUser* contextUser = AskEndToEnd<IQZContextUser>(engine, IID_IQZContextUser);
    ASSERT_NE(contextUser, nullptr);
    EXPECT_EQ(contextUser->RegisterContext(platform), QZR_OK);
    contextUser->Release();
    IQZOverrideDefaultServices* overrides = AskEndToEnd<IQZOverrideDefaultServices>(engine, IID_IQZOverrideDefaultServices);
    ASSERT_NE(overrides, nullptr);
    overrides->OverrideServices(static_cast<IQZNetServices*>(resources));
    overrides->Release();
    auto* interruptState = new SwitchableInterruptState;
    static_cast<QZClientEngine*>(engine)->SetInterruptStateStandIn(interruptState);

    IQZPlayer* player = nullptr;
    ASSERT_EQ(engine->CreatePlayer(player), QZR_OK);
    ASSERT_NE(player, nullptr);
    auto* qzPlayer = static_cast<QZPlayer*>(player);

    auto* sinks = new ApplicationSinks;
    sinks->AddRef();
    ASSERT_EQ(qzPlayer->AddAdviseSink(sinks), QZR_OK);
    IQZClientStateAdviseSinkControl* stateControl =
        AskEndToEnd<IQZClientStateAdviseSinkControl>(player, IID_IQZClientStateAdviseSinkControl);
    ASSERT_NE(stateControl, nullptr);
    ASSERT_EQ(stateControl->AddClientStateAdviseSink(sinks), QZR_OK);
    stateControl->Release();
    IQZErrorSinkControl* errorControl = AskEndToEnd<IQZErrorSinkControl>(player, IID_IQZErrorSinkControl);
    ASSERT_NE(errorControl, nullptr);
    ASSERT_EQ(errorControl->AddErrorSink(sinks, 0, 9), QZR_OK);
    errorControl->Release();

    interruptState->atInterrupt = true;
    qzPlayer->GetClientStateAdviseSink()->OnStateChange(0, 1);
    qzPlayer->GetAdviseSinkControl()->OnBegin(1500);
    qzPlayer->GetErrorSinkControl()->ErrorOccurred(3, QZR_FAIL, 18, "late", nullptr);
    qzPlayer->GetAdviseSinkControl()->OnBuffering(1, 40);
    interruptState->atInterrupt = false;
    EXPECT_TRUE(sinks->log.empty());

    platform->Pump();
    EXPECT_EQ(sinks->log, (std::vector<std::string>{"state(0,1)", "OnBegin(1500)", "OnBuffering(40)", "error(3,18,late)"}));

    IQZErrorMessages* messages = AskEndToEnd<IQZErrorMessages>(engine, IID_IQZErrorMessages);
    ASSERT_NE(messages, nullptr);
    IQZBuffer* text = messages->GetErrorText(QZR_FAIL);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(text->GetBuffer()), "General error.");
    text->Release();
    EXPECT_EQ(messages->GetErrorText(QZR_NOINTERFACE), nullptr);
    messages->Release();

    EXPECT_EQ(engine->ClosePlayer(player), QZR_OK);
    player->Release();
    EXPECT_EQ(QZDLL_CloseEngine(engine), QZR_OK);
    sinks->Release();
    resources->Release();
    platform->Close();
    platform->Release();
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), start);
}

} // namespace
