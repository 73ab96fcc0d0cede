// The player's construction, Init, SetClientContext with the preferences it reads, and its
// teardown.
#include "framework/engine/qz_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/player_brokers.h"
#include "framework/engine/player_callbacks.h"
#include "framework/engine/player_test_fixture.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/statistics_sets.h"

namespace {

using engine_test::FakeClientContext;
using engine_test::PlayerTest;
using engine_test::RecordingBandwidthManager;

// A site supplier that counts DoneChangeLayout.
class CountingSiteSupplier final : public IQZSiteSupplier {
public:
    virtual ~CountingSiteSupplier() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // QIFind looks the requested id up in this table, so the supplier answers for IUnknown and
        // IQZSiteSupplier.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteSupplier), QZ_QI_ENTRY(IQZSiteSupplier)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SitesNeeded(uint32_t, IQZValues*) override { return QZR_OK; }
    QZRESULT SitesNotNeeded(uint32_t) override { return QZR_OK; }
    QZRESULT BeginChangeLayout() override { return QZR_OK; }
    // The one call that is recorded; the other layout calls just succeed.
    QZRESULT DoneChangeLayout() override
    {
        ++doneCount;
        return QZR_OK;
    }
    int doneCount = 0;
};

// A player whose load-test bandwidth manager is a recording one, and whose layout code can
// be started by the test.
class LoadTestPlayer final : public QZPlayer {
public:
    // Returns the new object without adding a reference. The made pointer owns nothing either, so
    // a test that reads it after the player has closed must hold a reference of its own.
    IUnknown* CreateBandwidthManager() override
    {
        made = new RecordingBandwidthManager;
        return static_cast<IQZBandwidthManager*>(made);
    }
    // Clears the flag that ClosePresentation goes by, as if a layout change had begun and its
    // DoneChangeLayout were still owed.
    void StartLayoutChange() { m_bLayoutDoneSent = false; }
    RecordingBandwidthManager* made = nullptr;
};

// Gives the position of the first request for the id, or -1 if it was never asked for; repeated
// requests do not move it.
int IndexOf(const std::vector<GUID>& asked, const GUID& iid)
{
    for (size_t i = 0; i < asked.size(); ++i) {
        if (IsEqualGUID(asked[i], iid))
            return static_cast<int>(i);
    }
    return -1;
}

TEST_F(PlayerTest, ConstructionMakesTheServiceObjectsAndRegistersBothGroupSinks)
{
    EXPECT_NE(player->GetAdviseSinkControl(), nullptr);
    EXPECT_NE(player->GetClientStateAdviseSink(), nullptr);
    EXPECT_NE(player->GetErrorSinkControl(), nullptr);
    EXPECT_NE(player->GetSiteManager(), nullptr);
    EXPECT_NE(player->GetNextGroupManager(), nullptr);
    EXPECT_NE(player->GetStatsCallback(), nullptr);
    ASSERT_NE(player->GetGroupManager(), nullptr);
    // The two sinks are registered by the constructor, before Init has been given an engine.
    EXPECT_EQ(player->GetGroupManager()->GetSinkCount(), 2);
    // The two callbacks differ in this flag, so swapping them would show here.
    EXPECT_FALSE(player->GetInterruptSafeCallback()->IsInterruptOnly());
    EXPECT_TRUE(player->GetInterruptOnlyCallback()->IsInterruptOnly());
    // Made in Init, not before.
    EXPECT_EQ(player->GetMasterTAC(), nullptr);
    EXPECT_EQ(player->GetRendererEventManager(), nullptr);
    EXPECT_EQ(player->GetAuthenticationRequests(), nullptr);
    // A new player counts as done and stopped, and its velocity starts at 100.
    EXPECT_TRUE(player->IsDone());
    EXPECT_TRUE(player->IsStopped());
    EXPECT_EQ(player->GetVelocity(), 100);
}

TEST_F(PlayerTest, InitQueriesTheEngineInOrderAndMakesTheRegistryEntries)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);

    const std::vector<const GUID*> order = {&IID_IQZScheduler,       &IID_IQZBandwidthManager,
                                            &IID_IQZClientViewSource, &IID_IQZPreferredTransportManager,
                                            &IID_IQZNetInterfaces,    &IID_IQZRegistry,
                                            &IID_IQZCookies3,         &IID_IUnknown};
    // Starting at -1 makes a missing request fail too: IndexOf then returns -1, which is not
    // greater than previous. Requests for other interfaces may lie in between, since only the
    // relative order is compared.
    int previous = -1;
    for (const GUID* iid : order) {
        const int index = IndexOf(engine->asked, *iid);
        EXPECT_GT(index, previous);
        previous = index;
    }
    // The services come from the platform behind the engine, so the same objects must turn up in
    // the player.
    EXPECT_EQ(player->GetScheduler(), static_cast<IQZScheduler*>(platform->Scheduler()));
    EXPECT_EQ(player->GetRegistry(), static_cast<IQZRegistry*>(platform->Registry()));
    EXPECT_NE(player->GetCoreMutex(), nullptr);
    EXPECT_NE(player->GetAuthenticationRequests(), nullptr);
    EXPECT_NE(player->GetAuthenticationRequests()->GetMutex(), nullptr);
    EXPECT_NE(player->GetRendererEventManager(), nullptr);

    const std::string key = kPlayerKey;
    EXPECT_TRUE(RegistryHas(key + ".StreamSwitchOccured"));
    // The ids the player remembers must be those of the entries registered under its own key.
    EXPECT_EQ(platform->Registry()->GetId((key + ".Repeat").c_str()), player->GetRepeatRegistryId());
    EXPECT_EQ(platform->Registry()->GetId((key + ".NextGroup").c_str()), player->GetNextGroupRegistryId());
    EXPECT_NE(player->GetRepeatRegistryId(), 0u);
    // One name from the statistics set stands for the set having been created below the player's
    // key.
    EXPECT_TRUE(RegistryHas(key + ".Normal"));

    uint32_t id = 0;
    EXPECT_EQ(player->GetID(id), QZR_OK);
    // The player reports the id that Init was given and does not make one of its own.
    EXPECT_EQ(id, registryId);
    ASSERT_NE(player->GetMasterTAC(), nullptr);
    // The master gets the player's id and registry, and the group manager below must point to this
    // same master instead of a second one.
    EXPECT_EQ(player->GetMasterTAC()->GetPlayerId(), registryId);
    EXPECT_EQ(player->GetMasterTAC()->GetRegistry(), player->GetRegistry());
    EXPECT_EQ(player->GetGroupManager()->GetMasterTAC(), player->GetMasterTAC());
    EXPECT_TRUE(player->GetNextGroupManager()->IsInitialized());
}

TEST_F(PlayerTest, InitWithoutEngineStillSetsUpTheMasterAndTheNextGroupManager)
{
    // Without an engine there is no registry, so the id 7 is not taken over and the master's
    // player id stays 0.
    EXPECT_EQ(player->Init(nullptr, 7, nullptr), QZR_INVALID_PARAMETER);
    ASSERT_NE(player->GetMasterTAC(), nullptr);
    EXPECT_EQ(player->GetMasterTAC()->GetRegistry(), nullptr);
    EXPECT_EQ(player->GetMasterTAC()->GetPlayerId(), 0u);
    EXPECT_EQ(player->GetGroupManager()->GetMasterTAC(), player->GetMasterTAC());
    EXPECT_TRUE(player->GetNextGroupManager()->IsInitialized());
    EXPECT_EQ(player->GetScheduler(), nullptr);
    EXPECT_EQ(player->GetAuthenticationRequests(), nullptr);
    // Preset to a non-null pointer, so the null expected below proves that GetClientEngine wrote
    // its output.
    IUnknown* got = engine;
    EXPECT_EQ(player->GetClientEngine(got), QZR_OK);
    EXPECT_EQ(got, nullptr);
}

// Runs Init once per refused interface. Each getter is checked in each case, so a refusal must
// empty its own member and leave the others filled.
TEST_F(PlayerTest, AMissingServiceLeavesItsMemberEmptyAndOnlyTheSchedulerDecidesTheResult)
{
    struct Case {
        const char* name;
        const GUID* refused;
        bool ok;
    };
    const Case cases[] = {
        {"scheduler", &IID_IQZScheduler, false},
        {"registry", &IID_IQZRegistry, true},
        {"engine unknown", &IID_IUnknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* fresh = new QZPlayer;
        fresh->AddRef();
        // The engine refuses just this one interface and answers for the rest.
        engine->refused = {*c.refused};
        // The component is named after the case, so the players do not share a registry entry.
        const QZRESULT result = fresh->Init(engine, platform->Registry()->AddComp(c.name), nullptr);
        EXPECT_EQ(QZ_SUCCEEDED(result), c.ok);
        EXPECT_EQ(fresh->GetScheduler() != nullptr, IsEqualGUID(*c.refused, IID_IQZScheduler) ? false : true);
        EXPECT_EQ(fresh->GetRegistry() != nullptr, !IsEqualGUID(*c.refused, IID_IQZRegistry));
        EXPECT_EQ(fresh->GetRendererEventManager() != nullptr, !IsEqualGUID(*c.refused, IID_IUnknown));
        // With 99 as the start, the registry case passes only if GetID really writes 0.
        uint32_t id = 99;
        fresh->GetID(id);
        EXPECT_EQ(id != 0, !IsEqualGUID(*c.refused, IID_IQZRegistry));
        // Close comes before the last Release, and the count of 0 then shows that nothing still
        // holds the player.
        fresh->ClosePlayer();
        EXPECT_EQ(fresh->Release(), 0u);
        // The engine is shared by the cases, so the refusal must not carry over into the next one.
        engine->refused.clear();
    }
}

TEST_F(PlayerTest, InitHandsThePlayerToTheAudioPlayerUnlessTheSchedulerFailed)
{
    engine_test::FakeAudioSession session;
    CQZAudioPlayer* audio = nullptr;
    ASSERT_EQ(session.CreateAudioPlayer(audio), QZR_OK);
    // A result that differs from success shows that Init passes on what the audio player's own
    // initialization returned.
    session.players.front()->initResult = QZR_NOT_INITIALIZED;
    EXPECT_EQ(InitPlayer(audio), QZR_NOT_INITIALIZED);
    // The context is the player seen as IUnknown through IQZPlayer; the casts name that base so
    // that the pointers can be compared.
    EXPECT_EQ(session.players.front()->Context(), static_cast<IUnknown*>(static_cast<IQZPlayer*>(player)));
    // Drops the test's reference before Close, leaving the player's own to keep the audio player
    // alive until then.
    audio->Release();

    // Close hands the audio player back to its session, which closes it.
    player->ClosePlayer();
    EXPECT_TRUE(session.players.empty());

    auto* other = new QZPlayer;
    other->AddRef();
    CQZAudioPlayer* audio2 = nullptr;
    ASSERT_EQ(session.CreateAudioPlayer(audio2), QZR_OK);
    engine->refused = {IID_IQZScheduler};
    // The scheduler's failure is returned and the audio player gets no context, so its
    // initialization was not reached.
    EXPECT_EQ(other->Init(engine, platform->Registry()->AddComp("other"), audio2), QZR_NOINTERFACE);
    EXPECT_EQ(session.players.front()->Context(), nullptr);
    // The player still holds the audio player it was given and hands it back at Close.
    other->ClosePlayer();
    EXPECT_TRUE(session.players.empty());
    EXPECT_EQ(other->Release(), 0u);
    // This time the test kept its reference, and a count of 0 shows that the player and the
    // session have given up theirs.
    EXPECT_EQ(audio2->Release(), 0u);
}

TEST_F(PlayerTest, ClientContextIsAcceptedOnceAndNullIsRefused)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    // Driven as a client does, through the player interface alone.
    IQZPlayer* client = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZPlayer, reinterpret_cast<void**>(&client)), QZR_OK);
    // The refused null does not use up the single acceptance: the first real context is still
    // taken below.
    EXPECT_EQ(client->SetClientContext(nullptr), QZR_UNEXPECTED);
    IUnknown* got = engine;
    client->GetClientContext(got);
    EXPECT_EQ(got, nullptr);

    FakeClientContext* first = FakeClientContext::Make();
    FakeClientContext* second = FakeClientContext::Make();
    auto* supplier = new CountingSiteSupplier;
    // Only the second context offers a supplier, so an empty site supplier at the end shows that
    // the rejected context left no trace.
    second->Offer(IID_IQZSiteSupplier, supplier);
    EXPECT_EQ(client->SetClientContext(first), QZR_OK);
    EXPECT_EQ(client->SetClientContext(second), QZR_UNEXPECTED);
    EXPECT_EQ(client->GetClientContext(got), QZR_OK);
    EXPECT_EQ(got, first);
    // GetClientContext hands out a reference, which has to be released.
    got->Release();
    client->Release();
    EXPECT_EQ(player->GetSiteSupplier(), nullptr);
    first->Release();
    second->Release();
}

TEST_F(PlayerTest, WithoutAnyPreferencesTheSettingsKeepTheirDefaults)
{
    // The engine refuses its preferences and the context offers none, so neither place can supply
    // a setting.
    engine->refused = {IID_IQZPreferences};
    ASSERT_EQ(InitPlayer(), QZR_OK);
    FakeClientContext* context = FakeClientContext::Make();
    ASSERT_EQ(player->SetClientContext(context), QZR_OK);
    EXPECT_EQ(player->GetPreferences(), nullptr);
    // The intervals fall back to 30, 19 and 9, and the key frames ahead to 2 forward and 4 in
    // reverse.
    EXPECT_EQ(player->GetPlayerUpdateInterval(), 30u);
    EXPECT_EQ(player->GetSystemTimeProcessingInterval(), 19u);
    EXPECT_EQ(player->GetInterruptTimeProcessingInterval(), 9u);
    EXPECT_EQ(player->GetNumForwardKeyFramesAhead(), 2u);
    EXPECT_EQ(player->GetNumReverseKeyFramesAhead(), 4u);
    EXPECT_FALSE(player->GetStopWhenHitStartInReverse());
    EXPECT_FALSE(player->GetYieldLessToOthers());
    EXPECT_EQ(player->GetLoadTestBandwidthManager(), nullptr);
    context->Release();
}

TEST_F(PlayerTest, TheContextsPreferencesWinOverTheEnginesAndEachSettingIsRead)
{
    // The engine's 99 is a decoy: reading 40 later proves that the context's preferences were
    // asked instead.
    platform->Preferences()->SetText("PlayerUpdateInterval", "99");
    auto* own = new FakePreferences;
    // The values below differ from the defaults, 40 against 30 or 25 against 19, so a setting that
    // was not read would show.
    own->SetText("PlayerUpdateInterval", "40");
    own->SetText("PlayerSystemTimeProcessingInterval", "25");
    own->SetText("PlayerInterruptTimeProcessingInterval", "5");
    // The doubled backslash is a single one in the name, which puts the setting below
    // PlaybackVelocity.
    own->SetText("PlaybackVelocity\\NumForwardKeyFramesAhead", "3");
    own->SetText("PlaybackVelocity\\NumReverseKeyFramesAhead", "6");
    own->SetText("PlaybackVelocity\\StopWhenHitStartInReverse", "1");
    own->SetText("YieldLessToOthers", "1");
    FakeClientContext* context = FakeClientContext::Make();
    context->Offer(IID_IQZPreferences, own);
    ASSERT_EQ(InitPlayer(), QZR_OK);
    ASSERT_EQ(player->SetClientContext(context), QZR_OK);
    // Compares the object as well as the values, so the player must hold the context's preferences
    // themselves.
    EXPECT_EQ(player->GetPreferences(), static_cast<IQZPreferences*>(own));
    EXPECT_EQ(player->GetPlayerUpdateInterval(), 40u);
    EXPECT_EQ(player->GetSystemTimeProcessingInterval(), 25u);
    EXPECT_EQ(player->GetInterruptTimeProcessingInterval(), 5u);
    EXPECT_EQ(player->GetNumForwardKeyFramesAhead(), 3u);
    EXPECT_EQ(player->GetNumReverseKeyFramesAhead(), 6u);
    EXPECT_TRUE(player->GetStopWhenHitStartInReverse());
    EXPECT_TRUE(player->GetYieldLessToOthers());
    context->Release();
}

TEST_F(PlayerTest, WithoutContextPreferencesTheEnginesAreRead)
{
    platform->Preferences()->SetText("PlayerUpdateInterval", "99");
    ASSERT_EQ(InitPlayer(), QZR_OK);
    // This context offers no preferences, which sends the player to the engine's and their 99.
    FakeClientContext* context = FakeClientContext::Make();
    ASSERT_EQ(player->SetClientContext(context), QZR_OK);
    EXPECT_EQ(player->GetPreferences(), static_cast<IQZPreferences*>(platform->Preferences()));
    EXPECT_EQ(player->GetPlayerUpdateInterval(), 99u);
    context->Release();
}

// Covers which navigator is used and, through the reference counts at the end, that closing the
// player returns what it took from the context and the engine.
TEST_F(PlayerTest, TheContextsServicesAndTheHyperNavigatorAreTaken)
{
    struct Case {
        const char* name;
        bool contextNavigates;
        bool engineNavigates;
        bool madeNavigator;
    };
    // In the first case both sides offer a navigator and the context's must win; in the last
    // neither does and no navigator object is made.
    const Case cases[] = {
        {"context's navigator", true, true, true},
        {"engine's navigator", false, true, true},
        {"none", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* fresh = new QZPlayer;
        fresh->AddRef();
        auto* contextNavigator = new engine_test::NullNavigator;
        // The test keeps one reference to each object, so the final Release calls must reach
        // exactly 0 if the others have been given back.
        contextNavigator->AddRef();
        auto* engineNavigator = new engine_test::NullNavigator;
        engineNavigator->AddRef();
        auto* supplier = new CountingSiteSupplier;
        supplier->AddRef();
        // A separate engine for each case keeps an offered navigator from being found by the next
        // one.
        engine_test::FakeEngine* ownEngine = engine_test::FakeEngine::Make(platform);
        if (c.engineNavigates)
            ownEngine->Offer(IID_IQZHyperNavigate, engineNavigator);
        FakeClientContext* context = FakeClientContext::Make();
        context->Offer(IID_IQZSiteSupplier, supplier);
        if (c.contextNavigates)
            context->Offer(IID_IQZHyperNavigate, contextNavigator);
        fresh->Init(ownEngine, platform->Registry()->AddComp(c.name), nullptr);
        ASSERT_EQ(fresh->SetClientContext(context), QZR_OK);
        EXPECT_EQ(fresh->GetSiteSupplier(), static_cast<IQZSiteSupplier*>(supplier));
        // Must hold before the block below, which dereferences the navigator object.
        ASSERT_EQ(fresh->GetHyperNavigate() != nullptr, c.madeNavigator);
        if (c.madeNavigator) {
            // The outer object is the player's wrapper; its own GetHyperNavigate gives the
            // navigator it forwards to.
            EXPECT_EQ(fresh->GetHyperNavigate()->GetHyperNavigate(),
                      static_cast<IQZHyperNavigate*>(c.contextNavigates ? contextNavigator : engineNavigator));
        }
        // The player, the engine and the context go first, since each may hold references that the
        // counts below would otherwise include.
        fresh->ClosePlayer();
        EXPECT_EQ(fresh->Release(), 0u);
        ownEngine->Release();
        context->Release();
        EXPECT_EQ(contextNavigator->Release(), 0u);
        EXPECT_EQ(engineNavigator->Release(), 0u);
        EXPECT_EQ(supplier->Release(), 0u);
    }
}

TEST_F(PlayerTest, LoadTestReplacesTheEnginesBandwidthManager)
{
    auto* engineManager = new RecordingBandwidthManager;
    engineManager->AddRef();
    engine->Offer(IID_IQZBandwidthManager, engineManager);
    // The preference is set before SetClientContext, where it is read; Init alone still leaves the
    // engine's manager in place.
    platform->Preferences()->SetText("LoadTest", "1");
    auto* loadTest = new LoadTestPlayer;
    loadTest->AddRef();
    loadTest->Init(engine, platform->Registry()->AddComp("load"), nullptr);
    EXPECT_EQ(loadTest->GetBandwidthManager(), static_cast<IQZBandwidthManager*>(engineManager));
    FakeClientContext* context = FakeClientContext::Make();
    ASSERT_EQ(loadTest->SetClientContext(context), QZR_OK);
    ASSERT_NE(loadTest->made, nullptr);
    // SetClientContext has now swapped the engine's manager for the one made by the override.
    EXPECT_EQ(loadTest->GetBandwidthManager(), static_cast<IQZBandwidthManager*>(loadTest->made));

    // The site manager answers the same interface, but the load-test manager comes first.
    siteManager->answers = {IID_IQZBandwidthManager};
    void* found = nullptr;
    ASSERT_EQ(loadTest->QueryInterface(IID_IQZBandwidthManager, &found), QZR_OK);
    EXPECT_EQ(found, static_cast<IQZBandwidthManager*>(loadTest->made));
    // QueryInterface added a reference to the manager it found.
    static_cast<IUnknown*>(found)->Release();

    RecordingBandwidthManager* made = loadTest->made;
    // Keeps the manager alive past Close, so its record can still be read.
    made->AddRef();
    // The reset of Close and Close itself tell it.
    loadTest->ClosePlayer();
    EXPECT_EQ(made->donePlayers.size(), 2u);
    // The replaced manager is no longer told about the player at all.
    EXPECT_TRUE(engineManager->donePlayers.empty());
    EXPECT_EQ(loadTest->Release(), 0u);
    EXPECT_EQ(made->Release(), 0u);
    context->Release();
    engineManager->Release();
}

// Uses the plain player, so the manager comes from QZPlayer's own CreateBandwidthManager and not
// from the override above.
TEST_F(PlayerTest, LoadTestMakesThePlayersOwnBandwidthManager)
{
    platform->Preferences()->SetText("LoadTest", "1");
    ASSERT_EQ(InitPlayer(), QZR_OK);
    FakeClientContext* context = FakeClientContext::Make();
    ASSERT_EQ(player->SetClientContext(context), QZR_OK);
    IUnknown* own = player->GetLoadTestBandwidthManager();
    ASSERT_NE(own, nullptr);
    void* found = nullptr;
    ASSERT_EQ(own->QueryInterface(IID_IQZBandwidthManager, &found), QZR_OK);
    // Both sides are the same interface of the same object, so comparing the pointers is enough to
    // show that the player uses its own manager.
    EXPECT_EQ(found, player->GetBandwidthManager());
    static_cast<IUnknown*>(found)->Release();
    context->Release();
}

TEST_F(PlayerTest, CloseRunsOnceForRealAndTheDestructorsSecondRunChangesNothing)
{
    auto* manager = new RecordingBandwidthManager;
    manager->AddRef();
    engine->Offer(IID_IQZBandwidthManager, manager);
    ASSERT_EQ(InitPlayer(), QZR_OK);
    FakeClientContext* context = FakeClientContext::Make();
    player->SetClientContext(context);
    // Read before Close, so that the entry can be looked up by its id afterwards, when its name is
    // gone.
    const uint32_t repeatId = player->GetRepeatRegistryId();
    const uint32_t before = platform->Registry()->GetNumPropsAtRoot();

    // The reset of Close and Close itself tell the bandwidth manager.
    EXPECT_EQ(player->ClosePlayer(), QZR_OK);
    // The busy count must be balanced again once Close returns.
    EXPECT_EQ(player->GetBusyCount(), 0);
    EXPECT_EQ(manager->donePlayers.size(), 2u);
    EXPECT_FALSE(RegistryHas(kPlayerKey));
    // The id no longer resolves to a type, so the entry itself is gone and not just its name.
    EXPECT_EQ(platform->Registry()->GetTypeById(repeatId), PROP_TYPE_UNKNOWN);
    EXPECT_EQ(player->GetScheduler(), nullptr);
    EXPECT_EQ(player->GetRegistry(), nullptr);
    EXPECT_EQ(player->GetPreferences(), nullptr);
    EXPECT_EQ(player->GetGroupManager(), nullptr);
    EXPECT_EQ(player->GetSiteManager(), nullptr);
    EXPECT_EQ(player->GetMasterTAC(), nullptr);
    EXPECT_EQ(player->GetNextGroupManager(), nullptr);
    EXPECT_EQ(player->GetAdviseSinkControl(), nullptr);
    EXPECT_EQ(player->GetErrorSinkControl(), nullptr);
    EXPECT_EQ(player->GetStatsCallback(), nullptr);
    EXPECT_EQ(player->GetPlayerCallback(), nullptr);
    EXPECT_EQ(player->GetAuthenticationRequests(), nullptr);
    // Preset to non-null again, so the null below must have been written by the call.
    IUnknown* got = engine;
    player->GetClientEngine(got);
    EXPECT_EQ(got, nullptr);
    // The sink controls are gone after Close, and the calls that went to them answer QZR_NOTIMPL
    // instead of reaching through a null pointer.
    EXPECT_EQ(player->AddAdviseSink(nullptr), QZR_NOTIMPL);
    EXPECT_EQ(player->RemoveClientStateAdviseSink(nullptr), QZR_NOTIMPL);
    EXPECT_EQ(player->GetState(), 0);

    const uint32_t afterClose = platform->Registry()->GetNumPropsAtRoot();
    EXPECT_LE(afterClose, before);
    // The last Release runs the destructor, which closes a second time.
    EXPECT_EQ(player->Release(), 0u);
    // The object no longer exists, so the fixture's pointer to it is cleared.
    player = nullptr;
    // Still 2 calls and the same number of root entries: the second close neither told the manager
    // again nor removed anything more.
    EXPECT_EQ(manager->donePlayers.size(), 2u);
    EXPECT_EQ(platform->Registry()->GetNumPropsAtRoot(), afterClose);
    manager->Release();
    context->Release();
}

TEST_F(PlayerTest, ClosePresentationTellsTheSupplierOncePerLayoutChange)
{
    auto* layoutPlayer = new LoadTestPlayer;
    layoutPlayer->AddRef();
    layoutPlayer->Init(engine, platform->Registry()->AddComp("layout"), nullptr);
    auto* supplier = new CountingSiteSupplier;
    FakeClientContext* context = FakeClientContext::Make();
    context->Offer(IID_IQZSiteSupplier, supplier);
    layoutPlayer->SetClientContext(context);

    EXPECT_EQ(layoutPlayer->ClosePresentation(), QZR_OK);
    // No layout change was begun, so the supplier is owed no call.
    EXPECT_EQ(supplier->doneCount, 0);
    layoutPlayer->StartLayoutChange();
    // The first close after the change makes the call and marks it as sent; the second finds the
    // mark and stays quiet, which keeps the count at 1.
    EXPECT_EQ(layoutPlayer->ClosePresentation(), QZR_OK);
    EXPECT_EQ(layoutPlayer->ClosePresentation(), QZR_OK);
    EXPECT_EQ(supplier->doneCount, 1);
    EXPECT_TRUE(layoutPlayer->IsLayoutDoneSent());
    // Three closes have gone by, and the busy count is back at 0.
    EXPECT_EQ(layoutPlayer->GetBusyCount(), 0);

    layoutPlayer->ClosePlayer();
    EXPECT_EQ(layoutPlayer->Release(), 0u);
    context->Release();
}

} // namespace
