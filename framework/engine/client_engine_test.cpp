// The playback engine on the stand-in media platform: the process-wide entry points,
// construction and lazy initialisation, set-up, the players and their sinks, the interrupt
// setting and the services it answers.
#include "framework/engine/client_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/runtime/stream_description_helper.h"
#include "tests/support/engine/engine_test_fixture.h"

namespace {

using engine_test::EngineTest;
using engine_test::FakeMediaPlatform;
using engine_test::RecordingPlayer;
using engine_test::ScopedFakeEngineFactories;

// An object answering only the interfaces it is given, each with its own marker object.
class ServiceBundle final : public IUnknown {
public:
    virtual ~ServiceBundle() = default;
    // Each listed interface is answered with the same pointer, so callers may compare or release
    // the answer but must not call interface methods through it. IID_IUnknown is matched inside
    // the loop, which means a bundle with an empty list refuses even that.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        for (const GUID* answered : interfaces) {
            if (IsEqualGUID(*answered, iid) || IsEqualGUID(iid, IID_IUnknown)) {
                AddRef();
                *out = this;
                return QZR_OK;
            }
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL
    std::vector<const GUID*> interfaces;
};

template <class I, class O>
I* AskClientEngine(O* pObject, const GUID& iid, QZRESULT* pResult = nullptr)
{
    I* answered = nullptr;
    const QZRESULT res = pObject->QueryInterface(iid, reinterpret_cast<void**>(&answered));
    if (pResult)
        *pResult = res;
    return answered;
}

// Releases what AskClientEngine answered and tells whether it was the expected object.
template <class I, class O>
bool AnswersWith(O* pObject, const GUID& iid, IUnknown* pExpected)
{
    I* answered = AskClientEngine<I>(pObject, iid);
    // The comparison is made before the release, because the answered reference may be the last
    // one and the pointer is nulled afterwards. Both sides are compared as IUnknown pointers, so
    // pExpected has to be reached through the same base that the object answers with.
    const bool same = answered && static_cast<IUnknown*>(answered) == pExpected;
    QZReleaseAndNull(answered);
    return same;
}

// Three creates are matched by three closes. The log stays empty after the first two closes and
// fills at the third, which shows that a user count and not a single close decides the teardown.
TEST(QZDLLEngine, OneEngineUntilTheLastUserCloses)
{
    const int32_t start = CQZBaseCountingObject::m_lNumObjects.load();
    ScopedFakeEngineFactories fakes;
    IQZClientEngine* first = nullptr;
    IQZClientEngine* second = nullptr;
    ASSERT_EQ(QZDLL_CreateEngine(first), QZR_OK);
    ASSERT_EQ(QZDLL_CreateEngine(second), QZR_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(QZDLL_CloseEngine(first), QZR_OK);
    EXPECT_TRUE(fakes.log.empty());
    IQZClientEngine* third = nullptr;
    ASSERT_EQ(QZDLL_CreateEngine(third), QZR_OK);
    EXPECT_EQ(third, first);
    QZDLL_CloseEngine(third);
    EXPECT_TRUE(fakes.log.empty());
    QZDLL_CloseEngine(first);
    // Nothing here has initialised the engine, so its teardown log has no session or overlay
    // entries, unlike the one expected by CloseTearsDownInOrderAndClosesThePlayers.
    EXPECT_EQ(fakes.log, (std::vector<std::string>{"proxy.Close", "calibrator.RemoveSink", "calibrator.Close",
                                                    "transport.Close"}));
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), start);
    // Surplus closes are expected to answer QZR_OK. The create and single close that follow bring
    // the object count back to start again, so the surplus closes must not have upset the user
    // count.
    EXPECT_EQ(QZDLL_CloseEngine(first), QZR_OK);
    EXPECT_EQ(QZDLL_CloseEngine(nullptr), QZR_OK);

    IQZClientEngine* fresh = nullptr;
    ASSERT_EQ(QZDLL_CreateEngine(fresh), QZR_OK);
    QZDLL_CloseEngine(fresh);
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), start);
}

TEST(QZClientEngineConstruction, AMissingMustHaveServiceFailsEveryQueryAndPlayer)
{
    struct Case {
        const char* missing;
        // A pointer to member lets each row name the switch it turns off; it is applied to that
        // round's own factories, so one row's failure cannot carry over into the next.
        bool ScopedFakeEngineFactories::*make;
    };
    const Case cases[] = {
        {"proxy manager", &ScopedFakeEngineFactories::makeProxyManager},
        {"preferred-transport manager", &ScopedFakeEngineFactories::makeTransportManager},
        {"calibrator", &ScopedFakeEngineFactories::makeCalibrator},
        {"audio session", &ScopedFakeEngineFactories::makeAudioSession},
    };
    for (const Case& c : cases) {
        const int32_t start = CQZBaseCountingObject::m_lNumObjects.load();
        ScopedFakeEngineFactories fakes;
        // The switch has to be off before the engine is constructed, since the services are made
        // through these factories.
        fakes.*(c.make) = false;
        FakeMediaPlatform* platform = FakeMediaPlatform::Make();
        auto* engine = new QZClientEngine;
        engine->AddRef();
        engine->RegisterContext(platform);
        IQZPlayer* player = nullptr;
        EXPECT_EQ(engine->CreatePlayer(player), QZR_OUTOFMEMORY) << c.missing;
        EXPECT_EQ(player, nullptr);
        // The pointer starts as a non-null dummy so that the null check below proves the engine
        // wrote to it. It must never be dereferenced or released.
        IUnknown* answered = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(engine->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&answered)), QZR_OUTOFMEMORY) << c.missing;
        EXPECT_EQ(answered, nullptr);
        EXPECT_EQ(engine->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&answered)), QZR_OUTOFMEMORY);
        EXPECT_FALSE(engine->IsInitialized());
        engine->Close();
        engine->Release();
        platform->Close();
        platform->Release();
        // Engine and platform are both closed and released before counting. A failed construction
        // therefore may not leave behind the services that were made successfully before the
        // failing one.
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), start) << c.missing;
    }
}

TEST_F(EngineTest, InitialisesOnceOnFirstUseWithTheSharedServicesInOrder)
{
    EXPECT_FALSE(engine->IsInitialized());
    // GetErrorText serves here, and in later tests, as a cheap way to trigger initialisation: its
    // answer is null, yet the engine is initialised afterwards.
    IQZBuffer* text = engine->GetErrorText(QZR_FAIL);
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(engine->IsInitialized());
    EXPECT_EQ(fakes.log, (std::vector<std::string>{"overlay.Initialize", "session.Init", "proxy.Initialize",
                                                    "calibrator.AddSink"}));
    // The engine has several interface bases, so the cast names IQZClientEngine as the path to
    // IUnknown. Going through another base could give a different address and fail the comparison.
    EXPECT_EQ(fakes.audioSession->initContext, static_cast<IUnknown*>(static_cast<IQZClientEngine*>(engine)));
    EXPECT_NE(fakes.audioSession->coreMutex, nullptr);
    EXPECT_EQ(fakes.calibrator->sinks.All(),
              std::vector<IQZAutoBWCalibrationAdviseSink*>{static_cast<IQZAutoBWCalibrationAdviseSink*>(engine)});

    char name[256];
    // The engine's address is part of its registry name, which keeps the entries of two engines
    // apart. The players' names extend this same prefix.
    std::snprintf(name, sizeof name, "PlaybackEngine%p", static_cast<void*>(engine));
    EXPECT_EQ(platform->Registry()->GetId(name), engine->GetRegistryId());
    EXPECT_NE(engine->GetRegistryId(), 0u);

    IQZPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    // Creating a player is a second use of the engine. Counts still at one show that the shared
    // services were not initialised again.
    EXPECT_EQ(LogOf("overlay.").size(), 1u);
    EXPECT_EQ(LogOf("session.Init").size(), 1u);
}

TEST_F(EngineTest, InitialisationMakesStreamDescriptionsAvailable)
{
    IUnknown* context = static_cast<IQZClientEngine*>(engine);
    // The creator is set without reference to an engine, so one installed earlier in the process
    // could still be in place. Clearing it makes the null answer below certain and ties the later
    // description to this engine's initialisation.
    QZSetStreamDescriptionCreator(nullptr);
    ASSERT_EQ(QZStreamDescriptionHelper::GetInstance(context, nullptr), nullptr);
    engine->GetErrorText(QZR_FAIL);
    ASSERT_TRUE(engine->IsInitialized());
    IQZStreamDescription* description = QZStreamDescriptionHelper::GetInstance(context, nullptr);
    EXPECT_NE(description, nullptr);
    QZReleaseAndNull(description);
}

TEST_F(EngineTest, SetupTakesTheApplicationsServicesOnlyBeforeInitialisation)
{
    auto* services = new ServiceBundle;
    services->AddRef();
    services->interfaces = {&IID_IQZAsyncIOSelection, &IID_IQZMultiPlayPauseSupport, &IID_IQZNetServices};
    // Setup takes the services first and then initialises the engine itself, which is why no other
    // call is needed before the queries below.
    ASSERT_EQ(engine->Setup(services), QZR_OK);
    EXPECT_TRUE(engine->IsInitialized());
    EXPECT_TRUE(AnswersWith<IQZAsyncIOSelection>(engine, IID_IQZAsyncIOSelection, services));
    EXPECT_TRUE(AnswersWith<IUnknown>(engine, IID_IQZMultiPlayPauseSupport, services));
    EXPECT_TRUE(AnswersWith<IUnknown>(engine, IID_IQZNetServices, services));

    // The successful Setup has already initialised the engine, so this second call comes too late
    // and is refused.
    EXPECT_EQ(engine->Setup(nullptr), QZR_UNEXPECTED);
    services->Release();
}

TEST_F(EngineTest, SetupAfterAPlayerExistsChangesNothing)
{
    IQZPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    auto* services = new ServiceBundle;
    services->AddRef();
    services->interfaces = {&IID_IQZAsyncIOSelection};
    EXPECT_EQ(engine->Setup(services), QZR_UNEXPECTED);
    // With no application service accepted, the engine answers this interface with itself. Had the
    // refused Setup kept the bundle, the bundle would be answered instead, as in the test before.
    EXPECT_TRUE(AnswersWith<IQZAsyncIOSelection>(engine, IID_IQZAsyncIOSelection,
                                                 static_cast<IQZAsyncIOSelection*>(engine)));
    // One is the reference the test took itself, so the refused Setup kept none.
    EXPECT_EQ(services->m_lRefCount.load(), 1);
    services->Release();
    EXPECT_EQ(engine->OverrideServices(nullptr), QZR_UNEXPECTED);
}

TEST_F(EngineTest, PlayersAreNumberedByTheCounterAndListedNewestFirst)
{
    char name[256];
    IQZPlayer* first = Create();
    // Closing the first player before making the others separates the counter from the number of
    // live players. The next player is made with none alive, yet is named Player1; a name taken
    // from the live count would be Player0 again.
    CloseAndRelease(first);
    IQZPlayer* second = Create();
    IQZPlayer* third = Create();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    std::snprintf(name, sizeof name, "PlaybackEngine%p.Player1", static_cast<void*>(engine));
    // The fixture's list is indexed by order of creation and keeps its place for the closed
    // player, so players[1] is the second player although it is the oldest one alive.
    EXPECT_EQ(platform->Registry()->GetId(name), players[1]->registryId);
    std::snprintf(name, sizeof name, "PlaybackEngine%p.Player2", static_cast<void*>(engine));
    EXPECT_EQ(platform->Registry()->GetId(name), players[2]->registryId);
    EXPECT_NE(players[2]->registryId, 0u);

    EXPECT_EQ(engine->GetPlayerCount(), 2);
    IUnknown* newest = nullptr;
    ASSERT_EQ(engine->GetPlayer(0, newest), QZR_OK);
    EXPECT_EQ(newest, static_cast<IUnknown*>(third));
    newest->Release();
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    // With two players the valid indexes are 0 and 1, so 2 is the first one out of range. The
    // dummy start value shows that the out pointer is nulled on failure as well.
    EXPECT_EQ(engine->GetPlayer(2, none), QZR_INVALID_PARAMETER);
    EXPECT_EQ(none, nullptr);

    // The report goes to one player, the older of the two alive, which is the last in the
    // newest-first list. The 2 is an argument of the report and does not select player2.
    EXPECT_EQ(engine->Report(2, QZR_FAIL, 42, "text", nullptr), QZR_OK);
    EXPECT_EQ(LogOf("player1.Report"), (std::vector<std::string>{"player1.Report(42)"}));
    EXPECT_TRUE(LogOf("player2.Report").empty());

    // This address belongs to a character buffer, not to a player. ClosePlayer must therefore look
    // it up by comparing pointers and refuse it without calling through it.
    IQZPlayer* stranger = reinterpret_cast<IQZPlayer*>(name);
    EXPECT_EQ(engine->ClosePlayer(stranger), QZR_INVALID_PARAMETER);
}

TEST_F(EngineTest, APlayerIsFoundByASiteItsSiteManagerKnows)
{
    IQZPlayer* older = Create();
    // The fixture's siteManager refers to the one made most recently, so the older player's has to
    // be saved before the next Create replaces it. The assertion below makes sure that the two
    // really differ.
    engine_test::FakeSiteManager* olderSites = fakes.siteManager;
    IQZPlayer* newer = Create();
    ASSERT_NE(olderSites, fakes.siteManager);
    // The address of a local variable serves as a site's identity. It is compared but must never
    // be called as an IUnknown.
    int site = 0;
    IUnknown* knownSite = reinterpret_cast<IUnknown*>(&site);
    olderSites->sites.insert(knownSite);
    IUnknown* found = nullptr;
    ASSERT_EQ(engine->GetPlayerBySite(knownSite, found), QZR_OK);
    EXPECT_EQ(found, static_cast<IUnknown*>(older));
    found->Release();
    // Now both site managers know the site, and the newer player wins, in line with the
    // newest-first order of the player list.
    fakes.siteManager->sites.insert(knownSite);
    ASSERT_EQ(engine->GetPlayerBySite(knownSite, found), QZR_OK);
    EXPECT_EQ(found, static_cast<IUnknown*>(newer));
    found->Release();
    int other = 0;
    // found still holds the pointer released above, so the null check proves that a failed search
    // clears it.
    EXPECT_EQ(engine->GetPlayerBySite(reinterpret_cast<IUnknown*>(&other), found), QZR_FAIL);
    EXPECT_EQ(found, nullptr);
}

TEST_F(EngineTest, ReportWithoutPlayersIsNotImplemented)
{
    // With no player to pass the report on to, the engine answers QZR_NOTIMPL, whereas the same
    // call with players alive answers QZR_OK.
    EXPECT_EQ(engine->Report(2, QZR_FAIL, 0, nullptr, nullptr), QZR_NOTIMPL);
}

TEST_F(EngineTest, EachPlayerGetsItsOwnAudioPlayerAndTheInterruptSetting)
{
    IQZPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(fakes.audioSession->players.size(), 1u);
    // The audio player is given the player, not the engine, as its context. Closing the player
    // must also take its audio player out of the session, as checked below.
    EXPECT_EQ(fakes.audioSession->players[0]->Context(), static_cast<IUnknown*>(player));
    EXPECT_TRUE(players[0]->IsInterruptSafe());
    CloseAndRelease(player);
    EXPECT_TRUE(fakes.audioSession->players.empty());
}

TEST_F(EngineTest, FailedPlayerCreationKeepsNothing)
{
    struct Case {
        const char* what;
        QZRESULT audioPlayerResult;
        QZRESULT playerInitResult;
    };
    const Case cases[] = {
        {"audio player refused", QZR_FAIL, QZR_OK},
        {"player Init failing", QZR_OK, QZR_INVALID_PATH},
    };
    for (const Case& c : cases) {
        // Initialising beforehand keeps the engine's own start-up out of the creation attempt
        // below. In the second round the engine is already initialised.
        engine->GetErrorText(QZR_FAIL);
        fakes.audioSession->createPlayerResult = c.audioPlayerResult;
        nextInitResult = c.playerInitResult;
        IQZPlayer* player = nullptr;
        // A refused audio player decides the result; otherwise the player's Init does. The first
        // row thus expects QZR_FAIL and the second QZR_INVALID_PATH.
        EXPECT_EQ(engine->CreatePlayer(player), QZ_FAILED(c.audioPlayerResult) ? c.audioPlayerResult : c.playerInitResult)
            << c.what;
        EXPECT_EQ(player, nullptr);
        EXPECT_EQ(engine->GetPlayerCount(), 0);
        // The recorded players are gone once destroyed: only their names are used.
        EXPECT_EQ(LogOf("player" + std::to_string(players.size() - 1) + ".destroyed").size(), 1u) << c.what;
        char name[256];
        std::snprintf(name, sizeof name, "PlaybackEngine%p.Player%zu", static_cast<void*>(engine), players.size() - 1);
        EXPECT_EQ(platform->Registry()->GetId(name), 0u) << c.what;
        EXPECT_TRUE(fakes.audioSession->players.empty());
    }
    fakes.audioSession->createPlayerResult = QZR_OK;
    nextInitResult = QZR_OK;
    // After two failures the same engine still creates a player, so neither failure was recorded
    // as lasting.
    EXPECT_NE(Create(), nullptr);
}

TEST_F(EngineTest, APlayerMakerAnsweringNoneFailsTheEngine)
{
    engine->SetPlayerMaker([]() -> QZPlayer* { return nullptr; });
    IQZPlayer* player = nullptr;
    EXPECT_EQ(engine->CreatePlayer(player), QZR_OUTOFMEMORY);
    // Unlike a refused audio player or a failing Init, a maker that answers null changes the
    // engine's construction result, so the failure outlasts this call.
    EXPECT_EQ(engine->GetConstructionResult(), QZR_OUTOFMEMORY);
}

// Records the creation notifications; may remove itself when told of a closed player.
class RecordingCreationSink final : public IQZPlayerCreationSink {
public:
    // The log is borrowed and must outlive the sink. Several sinks write to one log, which makes
    // the order between them visible.
    RecordingCreationSink(std::vector<std::string>* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~RecordingCreationSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlayerCreationSink), QZ_QI_ENTRY(IQZPlayerCreationSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT PlayerCreated(IUnknown*) override
    {
        m_pLog->push_back(m_name + ".created");
        return QZR_OK;
    }
    QZRESULT PlayerClosed(IUnknown*) override
    {
        m_pLog->push_back(m_name + ".closed");
        // The entry is logged before the removal, so a sink that removes itself still shows that
        // it was reached. The removal happens inside the engine's notification, while it is going
        // through its sinks.
        if (removeFrom)
            removeFrom->RemoveSink(this);
        return QZR_OK;
    }
    // No reference is held here. The test keeps its own reference on the control until both
    // players are closed.
    IQZPlayerSinkControl* removeFrom = nullptr;

private:
    std::vector<std::string>* m_pLog;
    std::string m_name;
};

// The danger is a walk by index over a shrinking list: when sink1 at index 1 leaves, sink2 slides
// from 2 to 1, and a walk moving on to 2 would miss it. The first close must therefore log all
// three sinks, and the second sink0 and sink2.
TEST_F(EngineTest, ASinkRemovingItselfWhenAPlayerClosesLetsEverySinkBeReached)
{
    std::vector<std::string> log;
    IQZPlayerSinkControl* control = AskClientEngine<IQZPlayerSinkControl>(engine, IID_IQZPlayerSinkControl);
    ASSERT_NE(control, nullptr);
    RecordingCreationSink* sinks[3];
    for (int i = 0; i < 3; ++i) {
        sinks[i] = new RecordingCreationSink(&log, "sink" + std::to_string(i));
        // The test's own reference keeps each sink alive after its removal. Without it, sink1
        // could be destroyed inside its own PlayerClosed.
        sinks[i]->AddRef();
        control->AddSink(sinks[i]);
    }
    sinks[1]->removeFrom = control;

    IQZPlayer* first = Create();
    IQZPlayer* second = Create();
    EXPECT_EQ(log, (std::vector<std::string>{"sink0.created", "sink1.created", "sink2.created", "sink0.created",
                                             "sink1.created", "sink2.created"}));
    log.clear();
    CloseAndRelease(first);
    EXPECT_EQ(log, (std::vector<std::string>{"sink0.closed", "sink1.closed", "sink2.closed"}));
    log.clear();
    CloseAndRelease(second);
    EXPECT_EQ(log, (std::vector<std::string>{"sink0.closed", "sink2.closed"}));
    control->Release();
    for (RecordingCreationSink* sink : sinks)
        sink->Release();
}

TEST_F(EngineTest, EnableInterruptIsRefusedWhilePlayingAndRedoesTheSchedulersAfterwards)
{
    IQZPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    players[0]->playing = true;
    // The refusal must leave the setting untouched, so it is read back before playing is cleared.
    EXPECT_EQ(engine->EnableInterrupt(false), QZR_FAIL);
    EXPECT_TRUE(engine->IsInterruptEnabled());
    players[0]->playing = false;
    EXPECT_EQ(engine->EnableInterrupt(false), QZR_OK);
    EXPECT_FALSE(engine->IsInterruptEnabled());
    // The player was created while the setting was on. Its changed state shows that
    // EnableInterrupt also reaches players that already exist, not just later ones.
    EXPECT_FALSE(players[0]->IsInterruptSafe());

    // Set by the application, the setting is no longer read from "UseCoreThread".
    EXPECT_EQ(engine->EnableInterrupt(true), QZR_OK);
    EXPECT_TRUE(players[0]->IsInterruptSafe());
}

// A missing preference counts as on, and "0" turns the setting off. The last row shows that "1" is
// not enough when the scheduler lacks support: both have to agree.
TEST_F(EngineTest, TheInterruptSettingFollowsThePreferenceAndTheSchedulersSupport)
{
    struct Case {
        const char* useCoreThread;  // null: missing
        bool schedulerSupports;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, true, true},
        {"0", true, false},
        {"1", true, true},
        {"1", false, false},
    };
    for (const Case& c : cases) {
        // The preference is read by an engine that has not been told otherwise, so each row gets a
        // fresh engine, made and initialised after the preference and the scheduler are set.
        CloseEngine();
        // Erasing first removes the value of the previous row, so that a null entry really means a
        // missing preference.
        platform->Preferences()->m_values.erase("UseCoreThread");
        if (c.useCoreThread)
            platform->Preferences()->SetText("UseCoreThread", c.useCoreThread);
        platform->Scheduler()->interruptSupported = c.schedulerSupports;
        MakeEngine();
        engine->GetErrorText(QZR_FAIL);
        EXPECT_EQ(engine->IsInterruptEnabled(), c.expected) << (c.useCoreThread ? c.useCoreThread : "missing");
    }
    platform->Scheduler()->interruptSupported = true;
}

TEST_F(EngineTest, AtInterruptTimeIsFalseUnlessAStandInSaysOtherwise)
{
    class AlwaysAtInterrupt final : public IQZInterruptState {
    public:
        virtual ~AlwaysAtInterrupt() = default;
        QZRESULT QueryInterface(const GUID&, void** out) override
        {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        QZ_REFCOUNT_IMPL
        bool AtInterruptTime() override { return true; }
    };
    IQZInterruptState* state = AskClientEngine<IQZInterruptState>(engine, IID_IQZInterruptState);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->AtInterruptTime());
    // The test takes no reference of its own, so standIn must not be used once it has been
    // withdrawn with null below.
    auto* standIn = new AlwaysAtInterrupt;
    engine->SetInterruptStateStandIn(standIn);
    EXPECT_TRUE(state->AtInterruptTime());
    engine->SetInterruptStateStandIn(nullptr);
    EXPECT_FALSE(state->AtInterruptTime());
    state->Release();
    EXPECT_EQ(engine->EnterInterruptState(), QZR_OK);
    EXPECT_EQ(engine->LeaveInterruptState(), QZR_OK);
}

TEST_F(EngineTest, QueryInterfaceAsksTheHeldServicesInOrder)
{
    // The application's network services come before the registry and the preferences (the
    // bundle's stand-in registry is given only after initialisation, which uses the registry).
    engine->GetErrorText(QZR_FAIL);
    auto* network = new ServiceBundle;
    network->AddRef();
    // The bundle also claims the registry, which the platform provides as well. Whichever object
    // is answered for IID_IQZRegistry below therefore reveals which one is asked first.
    network->interfaces = {&IID_IQZNetServices, &IID_IQZRegistry};
    engine->OverrideServices(network);

    IQZCommonClassFactory* factory = AskClientEngine<IQZCommonClassFactory>(platform, IID_IQZCommonClassFactory);
    EXPECT_TRUE(AnswersWith<IQZCommonClassFactory>(engine, IID_IQZCommonClassFactory, factory));
    factory->Release();
    EXPECT_TRUE(AnswersWith<IUnknown>(engine, IID_IQZRegistry, network));
    EXPECT_TRUE(AnswersWith<IQZScheduler2>(engine, IID_IQZScheduler2, static_cast<IQZScheduler2*>(platform->Scheduler())));
    EXPECT_TRUE(AnswersWith<IQZPreferredTransportManager>(engine, IID_IQZPreferredTransportManager,
                                                          fakes.transportManager));
    EXPECT_TRUE(AnswersWith<IQZAutoBWCalibration>(engine, IID_IQZAutoBWCalibration, fakes.calibrator));
    // The bundle would answer IID_IUnknown too, but the engine must answer it itself, since COM
    // treats that pointer as an object's identity.
    EXPECT_TRUE(AnswersWith<IQZClientEngine>(engine, IID_IUnknown, static_cast<IQZClientEngine*>(engine)));
    EXPECT_TRUE(AnswersWith<IQZAsyncIOSelection>(engine, IID_IQZAsyncIOSelection,
                                                 static_cast<IQZAsyncIOSelection*>(engine)));

    // Made on the first request and answered ever after.
    IQZClientViewSource* viewSource = AskClientEngine<IQZClientViewSource>(engine, IID_IQZClientViewSource);
    ASSERT_NE(viewSource, nullptr);
    EXPECT_TRUE(AnswersWith<IQZClientViewSource>(engine, IID_IQZClientViewSource, viewSource));
    viewSource->Release();
    IQZValidator* validator = AskClientEngine<IQZValidator>(engine, IID_IQZValidator);
    ASSERT_NE(validator, nullptr);
    EXPECT_TRUE(AnswersWith<IQZValidator>(engine, IID_IQZValidator, validator));
    validator->Release();
    IQZBandwidthManager* bandwidth = AskClientEngine<IQZBandwidthManager>(engine, IID_IQZBandwidthManager);
    EXPECT_NE(bandwidth, nullptr);
    QZReleaseAndNull(bandwidth);
    network->Release();
}

TEST_F(EngineTest, NetworkServicesAreRefusedEvenWhenTheContextAnswersThem)
{
    CloseEngine();
    auto* context = new ServiceBundle;
    context->AddRef();
    context->interfaces = {&IID_IQZNetworkServices, &IID_IQZMultiPlayPauseSupport};
    // The argument leaves the engine without a context, so the test can register its own. A
    // context can be registered once: the platform offered next is refused.
    MakeEngine(false);
    engine->RegisterContext(context);
    EXPECT_EQ(engine->RegisterContext(platform), QZR_FAIL);
    QZRESULT res = QZR_OK;
    // IID_IQZNetworkServices is a different ID from the IID_IQZNetServices answered in other
    // tests. The context would answer it, so a null answer means the engine refuses before asking,
    // and it does so with QZR_FAIL, not QZR_NOINTERFACE.
    EXPECT_EQ(AskClientEngine<IUnknown>(engine, IID_IQZNetworkServices, &res), nullptr);
    EXPECT_EQ(res, QZR_FAIL);
    // The context, asked last, answers what nothing else does.
    EXPECT_TRUE(AnswersWith<IUnknown>(engine, IID_IQZMultiPlayPauseSupport, context));
    // The engine is closed while the test still holds the context, so the context stays valid
    // throughout the teardown.
    CloseEngine();
    context->Release();
}

TEST_F(EngineTest, CoreMutexAndCalibrationResults)
{
    EXPECT_EQ(engine->LockCoreMutex(), QZR_OK);
    EXPECT_EQ(engine->UnlockCoreMutex(), QZR_OK);
    engine->GetErrorText(QZR_FAIL);
    // Three results arrive and one is passed on: the first has failed despite its value of 300,
    // the second succeeded with a bandwidth of 0, and only the third has both success and a value.
    engine->AutoBWCalibrationDone(QZR_FAIL, 300);
    engine->AutoBWCalibrationDone(QZR_OK, 0);
    engine->AutoBWCalibrationDone(QZR_OK, 300);
    EXPECT_EQ(LogOf("transport.Set"), (std::vector<std::string>{"transport.SetAutoBWDetectionValue(300)"}));

    CloseEngine();
    // This engine has no context, and both mutex calls then fail, whereas above they succeed even
    // before initialisation.
    MakeEngine(false);
    EXPECT_EQ(engine->LockCoreMutex(), QZR_FAIL);
    EXPECT_EQ(engine->UnlockCoreMutex(), QZR_FAIL);
}

TEST_F(EngineTest, StopAudioPlaybackStopsEveryPlayerOnlyWhenAudioIsPlaying)
{
    Create();
    Create();
    // Two players exist but no audio stream does, so the call succeeds without stopping anything.
    EXPECT_EQ(engine->StopAudioPlayback(), QZR_OK);
    EXPECT_TRUE(LogOf("player0.Stop").empty());
    auto* stream = new engine_test::FakeAudioStream;
    // A single stream in one audio player is enough: both players are stopped, including the one
    // without a stream.
    fakes.audioSession->players[0]->AddStream(stream);
    EXPECT_EQ(engine->StopAudioPlayback(), QZR_OK);
    EXPECT_EQ(LogOf("player0.Stop").size(), 1u);
    EXPECT_EQ(LogOf("player1.Stop").size(), 1u);
}

TEST_F(EngineTest, CloseTearsDownInOrderAndClosesThePlayers)
{
    IQZPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    // Remembering the length of the log separates what Close adds from the entries written by
    // initialisation and player creation.
    const size_t before = fakes.log.size();
    engine->Close();
    const std::vector<std::string> closing(fakes.log.begin() + static_cast<std::ptrdiff_t>(before), fakes.log.end());
    const std::vector<std::string> expected = {
        "session.Close", "proxy.Close", "calibrator.RemoveSink", "calibrator.Close", "transport.Close", "overlay.Close",
    };
    // What the players, their audio players and their sites do is theirs.
    std::vector<std::string> services;
    for (const std::string& entry : closing) {
        // rfind with position 0 matches only at the start, so it works as a prefix test:
        // "player0.Stop" is dropped, while "proxy.Close" is kept.
        if (entry.rfind("player", 0) != 0 && entry != "session.CloseAudioPlayer" && entry.rfind("sites.", 0) != 0)
            services.push_back(entry);
    }
    EXPECT_EQ(services, expected);
    EXPECT_EQ(engine->GetPlayerCount(), 0);
    EXPECT_FALSE(engine->IsInitialized());
    char name[256];
    std::snprintf(name, sizeof name, "PlaybackEngine%p", static_cast<void*>(engine));
    EXPECT_EQ(platform->Registry()->GetId(name), 0u);
    // A second Close must be harmless, since owners may close an engine that is already closed.
    EXPECT_EQ(engine->Close(), QZR_OK);
}

} // namespace
