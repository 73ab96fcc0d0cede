// The player's QueryInterface: every row of its own table, the interfaces answered only
// conditionally, and the order in which it hands queries on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/player_brokers.h"
#include "framework/engine/player_test_fixture.h"
#include "framework/engine/qz_player.h"
#include "framework/runtime/packet_hook_manager.h"
#include "framework/runtime/qz_interrupt_interfaces.h"

namespace {

using engine_test::AsUnknown;
using engine_test::FakeClientContext;
using engine_test::PlayerTest;
using engine_test::RecordingViewSource;

// Asks the object for iid; the pointer it answered (released again), or null.
void* Ask(IUnknown* object, const GUID& iid)
{
    void* found = reinterpret_cast<void*>(1);
    const QZRESULT result = object->QueryInterface(iid, &found);
    if (QZ_FAILED(result)) {
        EXPECT_EQ(found, nullptr);
        return nullptr;
    }
    static_cast<IUnknown*>(found)->Release();
    return found;
}

constexpr GUID kContextAndEngineId = {0x3D7E1C55, 0x0A1B, 0x4C2D, {0x8E, 0x3F, 0x40, 0x51, 0x62, 0x73, 0x84, 0x95}};
constexpr GUID kEngineOnlyId = {0x3D7E1C56, 0x0A1B, 0x4C2D, {0x8E, 0x3F, 0x40, 0x51, 0x62, 0x73, 0x84, 0x95}};
constexpr GUID kNobodysId = {0x3D7E1C57, 0x0A1B, 0x4C2D, {0x8E, 0x3F, 0x40, 0x51, 0x62, 0x73, 0x84, 0x95}};

TEST_F(PlayerTest, EveryRowOfTheTableAnswersThePlayerAsThatInterfaceWithAReference)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    QZPlayer* p = player;
    IQZPlayer* primary = p;
    struct Row {
        const char* name;
        const GUID* iid;
        void* expected;
    };
    const Row rows[] = {
        {"IQZPlayer", &IID_IQZPlayer, static_cast<IQZPlayer*>(p)},
        {"IQZQuickSeek", &IID_IQZQuickSeek, static_cast<IQZQuickSeek*>(p)},
        {"IQZPlayer2", &IID_IQZPlayer2, static_cast<IQZPlayer2*>(p)},
        {"IQZPendingStatus", &IID_IQZPendingStatus, static_cast<IQZPendingStatus*>(p)},
        {"IQZAuthenticationManager", &IID_IQZAuthenticationManager, static_cast<IQZAuthenticationManager*>(p)},
        {"IQZAuthenticationManager2", &IID_IQZAuthenticationManager2, static_cast<IQZAuthenticationManager2*>(p)},
        {"IQZGroupSink", &IID_IQZGroupSink, static_cast<IQZGroupSink*>(p)},
        {"IQZAudioPlayerResponse", &IID_IQZAudioPlayerResponse, static_cast<IQZAudioPlayerResponse*>(p)},
        {"IQZAudioPlayerManager", &IID_IQZAudioPlayerManager, static_cast<IQZAudioPlayerManager*>(p)},
        {"IQZRegistryID", &IID_IQZRegistryID, static_cast<IQZRegistryID*>(p)},
        {"IQZErrorMessages", &IID_IQZErrorMessages, static_cast<IQZErrorMessages*>(p)},
        {"IQZLayoutSiteGroupManager", &IID_IQZLayoutSiteGroupManager, static_cast<IQZLayoutSiteGroupManager*>(p)},
        {"IQZPersistenceManager", &IID_IQZPersistenceManager, primary},
        {"IQZDriverStreamManager", &IID_IQZDriverStreamManager, primary},
        {"IQZRendererUpgrade", &IID_IQZRendererUpgrade, static_cast<IQZRendererUpgrade*>(p)},
        {"IQZInternalReset", &IID_IQZInternalReset, static_cast<IQZInternalReset*>(p)},
        {"IQZPlayerState", &IID_IQZPlayerState, static_cast<IQZPlayerState*>(p)},
        {"IQZClientState", &IID_IQZClientState, static_cast<IQZClientState*>(p)},
        {"IQZClientStateAdviseSinkControl", &IID_IQZClientStateAdviseSinkControl,
         static_cast<IQZClientStateAdviseSinkControl*>(p)},
        {"IQZPlayerNavigator", &IID_IQZPlayerNavigator, static_cast<IQZPlayerNavigator*>(p)},
        {"IQZClientStatisticsGranularity", &IID_IQZClientStatisticsGranularity,
         static_cast<IQZClientStatisticsGranularity*>(p)},
        {"IQZPlayerPresentation", &IID_IQZPlayerPresentation, static_cast<IQZPlayerPresentation*>(p)},
        {"IQZRecordManager", &IID_IQZRecordManager, static_cast<IQZRecordManager*>(p)},
        {"IUnknown", &IID_IUnknown, primary},
        {"IQZPlaybackVelocity", &IID_IQZPlaybackVelocity, static_cast<IQZPlaybackVelocity*>(p)},
        {"IQZPlaybackVelocityResponse", &IID_IQZPlaybackVelocityResponse,
         static_cast<IQZPlaybackVelocityResponse*>(p)},
        {"IQZOverrideDefaultServices", &IID_IQZOverrideDefaultServices, static_cast<IQZOverrideDefaultServices*>(p)},
        {"IQZPDStatusMgr", &IID_IQZPDStatusMgr, static_cast<IQZPDStatusMgr*>(p)},
        {"IQZPDStatusObserver", &IID_IQZPDStatusObserver, static_cast<IQZPDStatusObserver*>(p)},
        {"IQZPresentationFeatureManager", &IID_IQZPresentationFeatureManager,
         static_cast<IQZPresentationFeatureManager*>(p)},
    };
    static_assert(sizeof rows / sizeof rows[0] == 30);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t before = player->AddRef() - 1;
        void* found = nullptr;
        ASSERT_EQ(player->QueryInterface(*row.iid, &found), QZR_OK);
        EXPECT_EQ(found, row.expected);
        EXPECT_EQ(player->Release(), before + 1);
        player->Release();
    }
}

TEST_F(PlayerTest, TheAuthenticationResponseAndUnknownInterfacesAreNotAnswered)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    for (const GUID* iid : {&IID_IQZAuthenticationManagerResponse, &kNobodysId, &IID_IQZViewSourceCommand}) {
        void* found = reinterpret_cast<void*>(1);
        EXPECT_EQ(player->QueryInterface(*iid, &found), QZR_NOINTERFACE);
        EXPECT_EQ(found, nullptr);
    }
}

TEST_F(PlayerTest, TheViewSourceCommandIsAnsweredOnceTheEnginesViewSourceIsHeld)
{
    auto* viewSource = new RecordingViewSource;
    viewSource->AddRef();
    ASSERT_EQ(InitPlayer(), QZR_OK);
    EXPECT_EQ(Ask(AsUnknown(player), IID_IQZViewSourceCommand), nullptr);
    // Offered only now: the first command fetches it.
    engine->Offer(IID_IQZClientViewSource, viewSource);
    EXPECT_FALSE(player->CanViewSource(nullptr));
    EXPECT_EQ(player->GetViewSource(), static_cast<IQZClientViewSource*>(viewSource));
    EXPECT_EQ(Ask(AsUnknown(player), IID_IQZViewSourceCommand), static_cast<IQZViewSourceCommand*>(player));
    viewSource->Release();
}

TEST_F(PlayerTest, ThePacketHookManagerIsMadeOnTheFirstQueryOnly)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    EXPECT_EQ(player->GetPacketHookManager(), nullptr);
    void* first = Ask(AsUnknown(player), IID_IQZPacketHookManager);
    ASSERT_NE(first, nullptr);
    PacketHookManager* made = player->GetPacketHookManager();
    EXPECT_EQ(first, static_cast<IQZPacketHookManager*>(made));
    EXPECT_EQ(Ask(AsUnknown(player), IID_IQZPacketHookManager), first);
    EXPECT_EQ(player->GetPacketHookManager(), made);
}

TEST_F(PlayerTest, QueriesTheTableDoesNotAnswerGoToTheDelegatesInOrder)
{
    engine_test::FakeAudioSession session;
    CQZAudioPlayer* audio = nullptr;
    ASSERT_EQ(session.CreateAudioPlayer(audio), QZR_OK);
    auto* engineObject = new engine_test::IdentityObject;
    engineObject->answers = {kContextAndEngineId, kEngineOnlyId};
    engine->Offer(kContextAndEngineId, engineObject);
    engine->Offer(kEngineOnlyId, engineObject);
    auto* navigator = new engine_test::NullNavigator;
    navigator->AddRef();
    FakeClientContext* context = FakeClientContext::Make();
    auto* contextObject = new engine_test::IdentityObject;
    contextObject->answers = {kContextAndEngineId};
    context->Offer(kContextAndEngineId, contextObject);
    context->Offer(IID_IQZHyperNavigate, navigator);
    auto* ownPreferences = new FakePreferences;
    context->Offer(IID_IQZPreferences, ownPreferences);
    auto* overridden = new FakePreferences;
    FakeClientContext* overrides = FakeClientContext::Make();
    overrides->Offer(IID_IQZPreferences, overridden);

    ASSERT_EQ(InitPlayer(audio), QZR_OK);
    ASSERT_EQ(player->SetClientContext(context), QZR_OK);
    ASSERT_EQ(player->OverrideServices(overrides), QZR_OK);
    siteManager->answers = {kNobodysId};

    struct Row {
        const char* name;
        const GUID* iid;
        void* expected;
    };
    const Row rows[] = {
        {"error sink control", &IID_IQZErrorSinkControl, static_cast<IQZErrorSinkControl*>(player->GetErrorSinkControl())},
        {"advise sink control", &IID_IQZClientAdviseSink, static_cast<IQZClientAdviseSink*>(player->GetAdviseSinkControl())},
        // Both fan-outs answer it; the advise-sink control is asked first.
        {"interrupt-safe fan-out", &IID_IQZInterruptSafe, static_cast<IQZInterruptSafe*>(player->GetAdviseSinkControl())},
        {"client-state sink", &IID_IQZClientStateAdviseSink,
         static_cast<IQZClientStateAdviseSink*>(player->GetClientStateAdviseSink())},
        {"audio player", &IID_IQZAudioPlayer, static_cast<IQZAudioPlayer*>(audio)},
        {"meta information", &IID_IQZMediaProperty, nullptr},
        // The overriding preferences, not those of the context or the engine.
        {"preferences", &IID_IQZPreferences, static_cast<IQZPreferences*>(overridden)},
        {"hyper-navigator", &IID_IQZHyperNavigate2, static_cast<IQZHyperNavigate2*>(player->GetHyperNavigate())},
        {"site manager", &kNobodysId, static_cast<IUnknown*>(siteManager)},
        {"group manager", &IID_IQZGroupManager, static_cast<IQZGroupManager*>(player->GetGroupManager())},
        {"viewport manager", &IID_IQZViewPortManager, nullptr},
        {"media markers", &IID_IQZMediaMarkerManager, nullptr},
        {"renderer events", &IID_IQZEventManager,
         static_cast<IQZEventManager*>(player->GetRendererEventManager())},
        {"persistent components", &IID_IQZPersistentComponentManager,
         static_cast<IQZPersistentComponentManager*>(player->GetPersistentComponentManager())},
        {"client context before engine", &kContextAndEngineId, static_cast<IUnknown*>(contextObject)},
        {"engine last", &kEngineOnlyId, static_cast<IUnknown*>(engineObject)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        void* found = Ask(AsUnknown(player), *row.iid);
        ASSERT_NE(found, nullptr);
        if (row.expected) {
            EXPECT_EQ(found, row.expected);
        }
    }

    // The site manager is asked before the group manager.
    siteManager->answers = {IID_IQZGroupManager};
    EXPECT_EQ(Ask(AsUnknown(player), IID_IQZGroupManager), static_cast<IUnknown*>(siteManager));

    player->ClosePlayer();
    audio->Release();
    context->Release();
    overrides->Release();
    navigator->Release();
}

} // namespace
