// The player's wiring of its fan-outs to the engine (events raised at interrupt time reach
// the application's sinks after one scheduler turn), the closing events Close owes, and the
// core mutex with the busy count around control operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/error_sinks_test_fakes.h"
#include "framework/engine/player_test_fixture.h"
#include "framework/engine/qz_player.h"

namespace {

using engine_test::FakeClientContext;
using engine_test::PlayerTest;

// Writes "<event>" for each presentation event and "state a->b" for each state change.
class RecordingSinks final : public IQZClientAdviseSink, public IQZClientStateAdviseSink {
public:
    virtual ~RecordingSinks() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Both event interfaces resolve to the same object, so one RecordingSinks can be
        // registered with two fan-outs and still write a single log.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientAdviseSink), QZ_QI_ENTRY(IQZClientAdviseSink),
                                      QZ_QI_ENTRY(IQZClientStateAdviseSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnPosLength(uint32_t, uint32_t) override { return Log("PosLength"); }
    QZRESULT OnPresentationOpened() override { return Log("PresentationOpened"); }
    QZRESULT OnPresentationClosed() override { return Log("PresentationClosed"); }
    QZRESULT OnStatisticsChanged() override { return Log("StatisticsChanged"); }
    QZRESULT OnPreSeek(uint32_t, uint32_t) override { return Log("PreSeek"); }
    QZRESULT OnPostSeek(uint32_t, uint32_t) override { return Log("PostSeek"); }
    QZRESULT OnStop() override { return Log("Stop"); }
    QZRESULT OnPause(uint32_t) override { return Log("Pause"); }
    QZRESULT OnBegin(uint32_t) override { return Log("Begin"); }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return Log("Buffering"); }
    QZRESULT OnContacting(const char*) override { return Log("Contacting"); }
    QZRESULT OnStateChange(uint16_t unOld, uint16_t unNew) override
    {
        // The numbers are the raw state values, so a change from 0 to 1 is logged as "state 0->1".
        // The first test relies on the "state" prefix to tell these entries from presentation
        // events.
        return Log("state " + std::to_string(unOld) + "->" + std::to_string(unNew));
    }

    // Entries are in arrival order across both interfaces, which lets the closing test compare the
    // state change and the presentation events as one sequence.
    std::vector<std::string> log;

private:
    QZRESULT Log(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }
};

// A player whose presentation and stop flags the test sets.
class PresentingPlayer final : public QZPlayer {
public:
    // Writes the flags directly, so a test can reach the open or stopped state without opening a
    // real presentation. Call it after Init and just before the operation under test.
    void SetPresenting(bool bOpen, bool bStopped)
    {
        m_bPresentationOpen = bOpen;
        m_bStopped = bStopped;
    }
    // With the flag down, a layout change counts as unfinished, and ClosePresentation then has a
    // DoneChangeLayout to send to the site supplier.
    void StartLayoutChange() { m_bLayoutDoneSent = false; }
};

// A recursive mutex stand-in that counts locks and remembers the depth.
class CountingMutex final : public IQZMutex {
public:
    virtual ~CountingMutex() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMutex), QZ_QI_ENTRY(IQZMutex)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Lock() override
    {
        ++locks;
        ++depth;
        return QZR_OK;
    }
    // Counts as a full lock and never refuses, so it must be paired with Unlock like Lock.
    QZRESULT TryLock() override { return Lock(); }
    QZRESULT Unlock() override
    {
        --depth;
        return QZR_OK;
    }
    // Only ever grows, so tests compare it with an earlier reading; depth goes back to 0 once each
    // lock has been matched by an unlock.
    int locks = 0;
    int depth = 0;
};

// Records the player's busy count and the mutex depth when told the layout is done.
class ObservingSiteSupplier final : public IQZSiteSupplier {
public:
    // Both pointers are kept without a reference, so the player and the mutex must still be alive
    // whenever DoneChangeLayout is called.
    ObservingSiteSupplier(QZPlayer* pPlayer, CountingMutex* pMutex) : m_pPlayer(pPlayer), m_pMutex(pMutex) {}
    virtual ~ObservingSiteSupplier() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteSupplier), QZ_QI_ENTRY(IQZSiteSupplier)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SitesNeeded(uint32_t, IQZValues*) override { return QZR_OK; }
    QZRESULT SitesNotNeeded(uint32_t) override { return QZR_OK; }
    QZRESULT BeginChangeLayout() override { return QZR_OK; }
    QZRESULT DoneChangeLayout() override
    {
        // The values are sampled inside the callback because the busy count and the lock exist
        // only while the player's operation is running; after it returns, both would read 0.
        busyCount = m_pPlayer->GetBusyCount();
        mutexDepth = m_pMutex->depth;
        return QZR_OK;
    }
    // The start value of -1 tells "never called" apart from a callback that saw a count of 0.
    int32_t busyCount = -1;
    int mutexDepth = -1;

private:
    QZPlayer* m_pPlayer;
    CountingMutex* m_pMutex;
};

TEST_F(PlayerTest, EventsRaisedAtInterruptTimeReachTheSinksAfterOneSchedulerTurnInOrder)
{
    ASSERT_EQ(InitPlayer(), QZR_OK);
    auto* sinks = new RecordingSinks;
    // The test's own reference keeps the sinks readable after the player lets go of them, and
    // makes the final Release a check that no other reference is left.
    sinks->AddRef();
    std::vector<RecordedError> errors;
    RecordingErrorSink* errorSink = RecordingErrorSink::Make(errors, "app");
    ASSERT_EQ(player->AddAdviseSink(sinks), QZR_OK);
    ASSERT_EQ(player->AddClientStateAdviseSink(sinks), QZR_OK);
    void* found = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZErrorSinkControl, &found), QZR_OK);
    auto* errorControl = static_cast<IQZErrorSinkControl*>(found);
    ASSERT_EQ(errorControl->AddErrorSink(errorSink, 0, 6), QZR_OK);

    // All four calls below are made with the flag raised, so each fan-out has to keep its event
    // back. The flag is lowered again before the scheduler runs.
    engine->atInterrupt = true;
    player->GetAdviseSinkControl()->OnBegin(0);
    player->GetClientStateMachine()->SetClientState(QZ_CLIENT_STATE_CONNECTING);
    player->GetAdviseSinkControl()->OnPause(5);
    player->GetErrorSinkControl()->ErrorOccurred(3, 0x80004005u, 0, "late", nullptr);
    engine->atInterrupt = false;
    // Nothing may arrive synchronously; lowering the flag alone must not deliver anything either.
    EXPECT_TRUE(sinks->log.empty());
    EXPECT_TRUE(errors.empty());

    platform->Pump(0);
    // Each fan-out keeps its own order.
    std::vector<std::string> events;
    // State changes come from another fan-out and may fall anywhere among the events, so they are
    // filtered out before the order is compared. The rfind with position 0 matches only at the
    // start of the entry.
    for (const std::string& entry : sinks->log) {
        if (entry.rfind("state", 0) != 0)
            events.push_back(entry);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"Begin", "Pause"}));
    // Looked up instead of compared by position, since only the arrival of the state change is
    // checked here.
    EXPECT_NE(std::find(sinks->log.begin(), sinks->log.end(), "state 0->1"), sinks->log.end());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].userString, "late");

    // Removal goes through the player's own operations.
    EXPECT_EQ(player->RemoveAdviseSink(sinks), QZR_OK);
    // The second removal fails because the first one already took the sink out.
    EXPECT_EQ(player->RemoveAdviseSink(sinks), QZR_FAIL);
    // The same object was added to two fan-outs, so it needs a removal from each.
    EXPECT_EQ(player->RemoveClientStateAdviseSink(sinks), QZR_OK);
    player->ClosePlayer();
    errorControl->Release();
    errorSink->Release();
    EXPECT_EQ(sinks->Release(), 0u);
}

TEST(PlayerClose, ClosingEventsAreOwedOnlyForAnOpenPresentationAndShutDownWithholdsThem)
{
    struct Case {
        const char* name;
        bool open;
        bool stopped;
        bool shutDownFirst;
        std::vector<std::string> expected;
    };
    // The last two rows differ only in the stopped flag. ShutDown while playing suppresses the
    // closing events, but a presentation that had already stopped still gets all three, in the
    // order state change, Stop, PresentationClosed.
    const std::vector<Case> cases = {
        {"open presentation", true, true, false, {"state 4->0", "Stop", "PresentationClosed"}},
        {"nothing open", false, true, false, {}},
        {"shut down while playing", true, false, true, {}},
        {"shut down while stopped", true, true, true, {"state 4->0", "Stop", "PresentationClosed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_test::FakeMediaPlatform* platform = engine_test::FakeMediaPlatform::Make();
        engine_test::FakeEngine* engine = engine_test::FakeEngine::Make(platform);
        auto* player = new PresentingPlayer;
        player->AddRef();
        player->Init(engine, platform->Registry()->AddComp("close"), nullptr);
        auto* sinks = new RecordingSinks;
        sinks->AddRef();
        player->AddAdviseSink(sinks);
        player->AddClientStateAdviseSink(sinks);
        // Brings the client to state 4, which is why the expected closing entry reads "state
        // 4->0".
        player->GetClientStateMachine()->SetClientState(QZ_CLIENT_STATE_OPENED);
        // Drops the entries made while setting up, so that the log holds only what ShutDown and
        // ClosePlayer cause.
        sinks->log.clear();
        player->SetPresenting(c.open, c.stopped);
        if (c.shutDownFirst) {
            EXPECT_EQ(player->ShutDown(), QZR_OK);
        }
        player->ClosePlayer();
        EXPECT_EQ(sinks->log, c.expected);
        EXPECT_FALSE(player->IsPresentationOpen());
        // A count of 0 shows that closing left no reference to the player behind.
        EXPECT_EQ(player->Release(), 0u);
        EXPECT_EQ(sinks->Release(), 0u);
        engine->Release();
        platform->Close();
        platform->Release();
    }
}

TEST(PlayerConcurrency, ControlOperationsHoldTheCoreMutexWithTheBusyCountRaised)
{
    engine_test::FakeMediaPlatform* platform = engine_test::FakeMediaPlatform::Make();
    engine_test::FakeEngine* engine = engine_test::FakeEngine::Make(platform);
    auto* mutex = new CountingMutex;
    // The mutex must be on offer before Init, as the player already has it when Init returns.
    engine->Offer(IID_IQZMutex, mutex);
    auto* player = new PresentingPlayer;
    player->AddRef();
    player->Init(engine, platform->Registry()->AddComp("busy"), nullptr);
    EXPECT_EQ(player->GetCoreMutex(), static_cast<IQZMutex*>(mutex));
    auto* supplier = new ObservingSiteSupplier(player, mutex);
    FakeClientContext* context = FakeClientContext::Make();
    context->Offer(IID_IQZSiteSupplier, supplier);
    player->SetClientContext(context);

    // Setup may have locked already, so the later checks count from this reading.
    const int before = mutex->locks;
    auto* sinks = new RecordingSinks;
    sinks->AddRef();
    player->AddAdviseSink(sinks);
    // Adding a sink takes no lock, while each of the two removals below takes one, giving before +
    // 2.
    EXPECT_EQ(mutex->locks, before);
    player->RemoveAdviseSink(sinks);
    player->RemoveClientStateAdviseSink(sinks);
    EXPECT_EQ(mutex->locks, before + 2);

    player->StartLayoutChange();
    player->ClosePresentation();
    // Exactly 1 for both values: the callback runs inside one control operation, with the mutex
    // locked once and not nested.
    EXPECT_EQ(supplier->busyCount, 1);
    EXPECT_EQ(supplier->mutexDepth, 1);
    player->ClosePlayer();
    // ClosePresentation and ClosePlayer together add two locks to the two from the removals.
    EXPECT_EQ(mutex->locks, before + 4);
    // Depth and busy count must both be back at 0, or an operation left without undoing its entry.
    EXPECT_EQ(mutex->depth, 0);
    EXPECT_EQ(player->GetBusyCount(), 0);

    EXPECT_EQ(player->Release(), 0u);
    sinks->Release();
    context->Release();
    engine->Release();
    platform->Close();
    platform->Release();
}

} // namespace
