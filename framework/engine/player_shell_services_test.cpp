// The player's small services: getters, the audio-player hand-over, parent and child players,
// the record service slot, service overrides, view-source commands and the group-sink
// bookkeeping.
#include <gtest/gtest.h>

#include "framework/engine/player_test_fixture.h"
#include "framework/engine/qz_player.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "tests/support/engine/fake_record_service.h"

namespace {

using engine_test::AsUnknown;
using engine_test::FakeClientContext;
using engine_test::PlayerTest;
using engine_test::RecordingViewSource;

// A bare player for the navigation links: only its reference count matters.
QZPlayer* MakeOtherPlayer()
{
    auto* other = new QZPlayer;
    other->AddRef();
    return other;
}

// Counts references by adding and removing one.
uint32_t ShellRefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

void DropPlayer(QZPlayer* other)
{
    other->ClosePlayer();
    EXPECT_EQ(other->Release(), 0u);
}

class ReplacementAudioPlayer final : public IQZAudioPlayer {
public:
    virtual ~ReplacementAudioPlayer() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioPlayer), QZ_QI_ENTRY(IQZAudioPlayer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Init(IUnknown* pContext) override
    {
        initContext = pContext;
        return initResult;
    }
    QZRESULT Setup(uint32_t&) override { return QZR_OK; }
    uint32_t GetCurrentPlayBackTime() override { return 0; }
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Resume() override { return QZR_OK; }
    QZRESULT Stop(bool) override { return QZR_OK; }
    QZRESULT Seek(uint32_t) override { return QZR_OK; }
    uint16_t GetAudioStreamCount() override { return 0; }
    void SetErrorMark(bool) override {}
    bool GetErrorMark() override { return false; }

    IUnknown* initContext = nullptr;
    QZRESULT initResult = QZR_OK;
};

TEST_F(PlayerTest, GettersAnswerTheMembersAndHandOutReferences)
{
    uint32_t id = 5;
    EXPECT_EQ(player->GetID(id), QZR_OK);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(InitPlayer(), QZR_OK);

    IUnknown* gotEngine = nullptr;
    const uint32_t engineRefs = ShellRefCount(engine);
    EXPECT_EQ(player->GetClientEngine(gotEngine), QZR_OK);
    EXPECT_EQ(gotEngine, static_cast<IUnknown*>(engine));
    EXPECT_EQ(ShellRefCount(engine), engineRefs + 1);
    gotEngine->Release();

    EXPECT_TRUE(player->IsDone());
    EXPECT_FALSE(player->IsLive());
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->GetSourceCount(), 0);
    IUnknown* source = engine;
    // The index equal to the count is out of range.
    EXPECT_EQ(player->GetSource(0, source), QZR_INVALID_PARAMETER);
    EXPECT_EQ(source, nullptr);

    uint32_t preroll = 1;
    EXPECT_EQ(player->SetMinimumPreroll(4500), QZR_OK);
    EXPECT_EQ(player->GetMinimumPreroll(preroll), QZR_OK);
    EXPECT_EQ(preroll, 4500u);

    IQZRequest* request = reinterpret_cast<IQZRequest*>(engine);
    EXPECT_EQ(player->GetRequest(request), QZR_UNEXPECTED);
    EXPECT_EQ(request, nullptr);

    EXPECT_FALSE(player->IsRendererAvailable("audio/x-anything"));
    EXPECT_EQ(player->ForceUpgrade(), QZR_UNEXPECTED);
    EXPECT_EQ(player->Remove(nullptr), QZR_FAIL);
}

TEST_F(PlayerTest, ReplaceSwitchesTheAudioPlayerAndNullChangesNothing)
{
    engine_test::FakeAudioSession session;
    CQZAudioPlayer* audio = nullptr;
    ASSERT_EQ(session.CreateAudioPlayer(audio), QZR_OK);
    ASSERT_EQ(InitPlayer(audio), QZR_OK);

    EXPECT_EQ(player->Replace(nullptr), QZR_FAIL);
    EXPECT_EQ(player->GetActiveAudioPlayer(), static_cast<IQZAudioPlayer*>(audio));

    auto* replacement = new ReplacementAudioPlayer;
    replacement->AddRef();
    replacement->initResult = QZR_NOT_INITIALIZED;
    EXPECT_EQ(player->Replace(replacement), QZR_NOT_INITIALIZED);
    EXPECT_EQ(replacement->initContext, static_cast<IUnknown*>(static_cast<IQZPlayer*>(player)));
    EXPECT_EQ(player->GetActiveAudioPlayer(), static_cast<IQZAudioPlayer*>(replacement));
    void* found = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZAudioPlayer, &found), QZR_OK);
    EXPECT_EQ(found, static_cast<IQZAudioPlayer*>(replacement));
    static_cast<IUnknown*>(found)->Release();

    player->ClosePlayer();
    EXPECT_EQ(replacement->Release(), 0u);
    audio->Release();
}

TEST_F(PlayerTest, AChildPlayerIsListedOnceAndReleasedOnRemovalOrClose)
{
    QZPlayer* child = MakeOtherPlayer();
    QZPlayer* second = MakeOtherPlayer();
    IQZPlayer* got = child;
    EXPECT_EQ(player->GetNumChildPlayer(), 0);
    EXPECT_EQ(player->GetChildPlayer(0, got), QZR_FAIL);
    EXPECT_EQ(got, nullptr);

    const uint32_t before = ShellRefCount(AsUnknown(child));
    EXPECT_EQ(player->AddChildPlayer(child), QZR_OK);
    EXPECT_EQ(player->AddChildPlayer(child), QZR_OK);
    EXPECT_EQ(player->GetNumChildPlayer(), 1);
    EXPECT_EQ(ShellRefCount(AsUnknown(child)), before + 1);
    EXPECT_EQ(player->AddChildPlayer(second), QZR_OK);

    EXPECT_EQ(player->GetChildPlayer(1, got), QZR_OK);
    EXPECT_EQ(got, static_cast<IQZPlayer*>(second));
    got->Release();
    EXPECT_EQ(player->GetChildPlayer(2, got), QZR_FAIL);
    EXPECT_EQ(got, nullptr);

    EXPECT_EQ(player->RemoveChildPlayer(child), QZR_OK);
    EXPECT_EQ(player->RemoveChildPlayer(child), QZR_OK);
    EXPECT_EQ(ShellRefCount(AsUnknown(child)), before);
    EXPECT_EQ(player->GetNumChildPlayer(), 1);

    const uint32_t secondBefore = ShellRefCount(AsUnknown(second));
    player->ClosePlayer();
    EXPECT_EQ(ShellRefCount(AsUnknown(second)), secondBefore - 1);
    DropPlayer(child);
    DropPlayer(second);
}

TEST_F(PlayerTest, RemoveParentPlayerReleasesTheParentWhateverIsPassed)
{
    QZPlayer* parent = MakeOtherPlayer();
    QZPlayer* other = MakeOtherPlayer();
    IQZPlayer* got = parent;
    EXPECT_EQ(player->GetParentPlayer(got), QZR_FAIL);
    EXPECT_EQ(got, nullptr);

    const uint32_t before = ShellRefCount(AsUnknown(parent));
    EXPECT_EQ(player->SetParentPlayer(parent), QZR_OK);
    EXPECT_EQ(player->GetParentPlayer(got), QZR_OK);
    EXPECT_EQ(got, static_cast<IQZPlayer*>(parent));
    got->Release();
    EXPECT_EQ(ShellRefCount(AsUnknown(parent)), before + 1);

    EXPECT_EQ(player->RemoveParentPlayer(other), QZR_OK);
    EXPECT_EQ(ShellRefCount(AsUnknown(parent)), before);
    EXPECT_EQ(player->GetParentPlayer(got), QZR_FAIL);

    // Replacing a parent releases the old one; Close releases the last.
    player->SetParentPlayer(parent);
    player->SetParentPlayer(other);
    EXPECT_EQ(ShellRefCount(AsUnknown(parent)), before);
    const uint32_t otherBefore = ShellRefCount(AsUnknown(other));
    player->ClosePlayer();
    EXPECT_EQ(ShellRefCount(AsUnknown(other)), otherBefore - 1);
    DropPlayer(parent);
    DropPlayer(other);
}

TEST_F(PlayerTest, TheRecordServiceSlotHoldsOneServiceUntilUnloadOrClose)
{
    auto* service = new engine_test::FakeRecordService;
    service->AddRef();
    IQZRecordService* got = service;
    EXPECT_EQ(player->GetRecordService(got), QZR_FAIL);
    EXPECT_EQ(got, nullptr);

    EXPECT_EQ(player->LoadRecordService(service), QZR_OK);
    EXPECT_EQ(player->GetRecordService(got), QZR_OK);
    EXPECT_EQ(got, service);
    got->Release();
    EXPECT_EQ(ShellRefCount(service), 2u);
    EXPECT_EQ(player->UnloadRecordService(), QZR_OK);
    EXPECT_EQ(ShellRefCount(service), 1u);

    player->LoadRecordService(service);
    EXPECT_EQ(player->LoadRecordService(nullptr), QZR_OK);
    EXPECT_EQ(ShellRefCount(service), 1u);
    player->LoadRecordService(service);
    player->ClosePlayer();
    EXPECT_EQ(service->Release(), 0u);
}

TEST_F(PlayerTest, OverrideServicesTakesPreferencesAndPluginHandlerWhenOffered)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    EXPECT_EQ(player->OverrideServices(nullptr), QZR_UNEXPECTED);

    FakeClientContext* empty = FakeClientContext::Make();
    FakeClientContext* full = FakeClientContext::Make();
    auto* preferences = new FakePreferences;
    auto* handler = new engine_test::IdentityObject;
    handler->answers = {IID_IQZPlugin2Handler};
    full->Offer(IID_IQZPreferences, preferences);
    full->Offer(IID_IQZPlugin2Handler, handler);

    EXPECT_EQ(player->OverrideServices(full), QZR_OK);
    EXPECT_EQ(player->GetPreferences(), static_cast<IQZPreferences*>(preferences));
    EXPECT_EQ(player->GetPluginHandler(), reinterpret_cast<IQZPlugin2Handler*>(static_cast<IUnknown*>(handler)));
    EXPECT_EQ(player->OverrideServices(empty), QZR_OK);
    EXPECT_EQ(player->GetPreferences(), static_cast<IQZPreferences*>(preferences));
    EXPECT_EQ(player->GetPluginHandler(), reinterpret_cast<IQZPlugin2Handler*>(static_cast<IUnknown*>(handler)));

    player->ClosePlayer();
    empty->Release();
    full->Release();
}

TEST_F(PlayerTest, ViewSourceCommandsNeedTheEnginesViewSource)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    auto* stream = reinterpret_cast<IQZStreamSource*>(engine);
    EXPECT_FALSE(player->CanViewSource(stream));
    EXPECT_EQ(player->DoViewSource(stream), QZR_NOT_INITIALIZED);
    EXPECT_EQ(player->GetViewSourceURL(stream, nullptr), QZR_NOT_INITIALIZED);
}

TEST_F(PlayerTest, ViewSourceCommandsGoToTheViewSourceWithThePlayerAndTheSource)
{
    auto* viewSource = new RecordingViewSource;
    viewSource->AddRef();
    engine->Offer(IID_IQZClientViewSource, viewSource);
    ASSERT_EQ(InitPlayer(), QZR_OK);
    IUnknown* self = static_cast<IQZPlayer*>(player);
    // Identity only: the view source never calls the source.
    auto* stream = reinterpret_cast<IQZStreamSource*>(viewSource);

    EXPECT_TRUE(player->CanViewSource(stream));
    EXPECT_EQ(player->DoViewSource(stream), QZR_OK);
    EXPECT_EQ(viewSource->lastPlayer, self);
    EXPECT_EQ(player->GetViewSourceURL(stream, nullptr), QZR_OK);
    // Without a source, the player has no default one: no sources, no persistent root.
    EXPECT_FALSE(player->CanViewSource(nullptr));
    EXPECT_EQ(player->GetViewSourceURL(nullptr, nullptr), QZR_FAIL);
    EXPECT_EQ(player->DoViewSource(nullptr), QZR_OK);

    const std::vector<std::pair<std::string, IQZStreamSource*>> expected = {
        {"Can", stream}, {"Do", stream}, {"URL", stream}, {"Do", nullptr}};
    EXPECT_EQ(viewSource->calls, expected);
    player->ClosePlayer();
    viewSource->Release();
}

TEST_F(PlayerTest, GroupSinkBookkeepingCountsGroupsAndFollowsTheManagersCount)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    // The manager counts no groups: the current group 0 is not the last after an addition.
    EXPECT_EQ(player->GroupAdded(0, nullptr), QZR_OK);
    EXPECT_EQ(player->GroupAdded(1, nullptr), QZR_OK);
    EXPECT_EQ(player->GetGroupCountSeen(), 2);
    EXPECT_FALSE(player->IsLastGroup());
    // Removal with the manager at 0 groups marks the last group.
    EXPECT_EQ(player->GroupRemoved(1, nullptr), QZR_OK);
    EXPECT_EQ(player->GetGroupCountSeen(), 1);
    EXPECT_TRUE(player->IsLastGroup());
    player->GroupRemoved(0, nullptr);
    EXPECT_EQ(player->GroupRemoved(0, nullptr), QZR_OK);
    EXPECT_EQ(player->GetGroupCountSeen(), 0);
    EXPECT_EQ(player->AllGroupsRemoved(), QZR_OK);
    // No group to tell: still a success.
    EXPECT_EQ(player->PrefetchTrackDone(0, 0, QZR_FAIL), QZR_OK);
}

TEST_F(PlayerTest, TheSitePresenceQuestionGoesToTheSiteManager)
{
    IUnknown* site = engine;
    siteManager->site = site;
    EXPECT_TRUE(player->IsSitePresent(site));
    EXPECT_FALSE(player->IsSitePresent(platform));
    player->ClosePlayer();
    EXPECT_FALSE(player->IsSitePresent(site));
}

TEST_F(PlayerTest, ClientStateOperationsGoToTheStateMachine)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    EXPECT_EQ(player->SetConfig(nullptr), QZR_OK);
    EXPECT_EQ(player->GetState(), QZ_CLIENT_STATE_READY);
    player->GetClientStateMachine()->SetClientState(QZ_CLIENT_STATE_OPENED);
    EXPECT_EQ(player->GetState(), QZ_CLIENT_STATE_OPENED);
    player->GetClientStateMachine()->halted = true;
    EXPECT_EQ(player->Resume(), QZR_OK);
    EXPECT_FALSE(player->GetClientStateMachine()->halted);
}

} // namespace
