/*
 * Drives the state fan-out against a fake engine, scheduler and interrupt state. Its recording
 * sinks write into one shared log, so a test compares both who was told and in which order. The
 * fixture registers plain before safe, and the expected logs show that order. Tests set the
 * interrupt flag to make changes wait for plain, clear it, and then drain them by running the
 * scheduler or by raising a direct change.
 */
#include "framework/engine/client_state_advise_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/runtime/registry_test_fakes.h"

namespace {

using registry_test::FakeContext;
using registry_test::FakeInterruptState;
using registry_test::FakeScheduler;

// Logs a change as name:old>new and then runs m_action if one is set. The action runs while the
// fan-out is still delivering, which lets a test add or remove sinks in the middle of a delivery.
class RecordingStateSink final : public IQZClientStateAdviseSink, public IQZInterruptSafe {
public:
    RecordingStateSink(std::vector<std::string>& log, std::string name, bool answersSafe)
        : m_log(log), m_name(std::move(name)), m_bAnswersSafe(answersSafe)
    {
    }
    virtual ~RecordingStateSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZClientStateAdviseSink),
            QZ_QI_ENTRY(IQZClientStateAdviseSink),
            {&IID_IQZInterruptSafe, m_bAnswersSafe ? static_cast<IQZInterruptSafe*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnStateChange(uint16_t unOldState, uint16_t unNewState) override
    {
        m_log.push_back(m_name + ":" + std::to_string(unOldState) + ">" + std::to_string(unNewState));
        if (m_action)
            m_action();
        return QZR_OK;
    }
    // The answer is the same for both kinds of sink; plain differs from safe only in the null
    // pointer that its interface table holds for IQZInterruptSafe.
    bool IsInterruptSafe() override { return true; }

    // The returned sink carries one reference that belongs to the caller. TearDown checks that
    // just this one is left once the fan-out is gone.
    static RecordingStateSink* Make(std::vector<std::string>& log, std::string name, bool answersSafe = false)
    {
        auto* sink = new RecordingStateSink(log, std::move(name), answersSafe);
        sink->AddRef();
        return sink;
    }

    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_bAnswersSafe;
    std::function<void()> m_action;
};

class ClientStateAdviseSinkTest : public ::testing::Test {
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
        fanOut = new CQZClientStateAdviseSink;
        fanOut->AddRef();
        fanOut->Init(engine);
        plain = RecordingStateSink::Make(log, "plain");
        safe = RecordingStateSink::Make(log, "safe", true);
        ASSERT_EQ(fanOut->AddClientStateAdviseSink(plain), QZR_OK);
        ASSERT_EQ(fanOut->AddClientStateAdviseSink(safe), QZR_OK);
    }
    void TearDown() override
    {
        // The fan-out goes first: the checks below rely on its release having cancelled the
        // waiting scheduler entry and given back its references on the sinks.
        fanOut->Release();
        EXPECT_EQ(scheduler->Waiting(), 0u) << "the pending delivery goes with the fan-out";
        for (RecordingStateSink* sink : {plain, safe}) {
            EXPECT_EQ(sink->m_lRefCount.load(), 1) << sink->m_name;
            sink->Release();
        }
        interrupt->Release();
        scheduler->Release();
        engine->Release();
    }

    std::vector<std::string> log;
    FakeContext* engine = nullptr;
    FakeScheduler* scheduler = nullptr;
    FakeInterruptState* interrupt = nullptr;
    CQZClientStateAdviseSink* fanOut = nullptr;
    RecordingStateSink* plain = nullptr;
    RecordingStateSink* safe = nullptr;
};

TEST_F(ClientStateAdviseSinkTest, OutsideInterruptTimeEverySinkIsToldAtOnceInOrder)
{
    EXPECT_EQ(fanOut->OnStateChange(4, 5), QZR_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"plain:4>5", "safe:4>5"}));
    EXPECT_FALSE(fanOut->IsInterruptSafe());
}

// Both changes reach safe at once and plain not at all. They share one scheduler entry, whose
// single run then gives plain both of them in the order they were raised.
TEST_F(ClientStateAdviseSinkTest, AtInterruptTimeOnlyTheInterruptSafeSinkIsToldUntilTheSchedulerTurn)
{
    interrupt->SetAtInterrupt(true);
    fanOut->OnStateChange(1, 2);
    fanOut->OnStateChange(2, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"safe:1>2", "safe:2>3"}));
    EXPECT_EQ(scheduler->Waiting(), 1u) << "one entry serves every pending change";
    interrupt->SetAtInterrupt(false);
    log.clear();
    EXPECT_EQ(scheduler->RunAll(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"plain:1>2", "plain:2>3"}));
}

TEST_F(ClientStateAdviseSinkTest, PendingChangesArriveBeforeANewerDirectOne)
{
    interrupt->SetAtInterrupt(true);
    fanOut->OnStateChange(3, 4);
    interrupt->SetAtInterrupt(false);
    // Drops safe:3>4, which arrived at once, so the log shows just what the direct change causes.
    // The waiting 3>4 must reach plain before 4>5, or plain would end up with the older state.
    log.clear();
    fanOut->OnStateChange(4, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"plain:3>4", "plain:4>5", "safe:4>5"}));
    log.clear();
    scheduler->RunAll();
    EXPECT_TRUE(log.empty()) << "nothing is delivered twice";
}

// A case loses a change, undoes its set-up and then runs the scheduler, which proves that the
// change does not arrive late either.
TEST_F(ClientStateAdviseSinkTest, LostChanges)
{
    struct Case {
        const char* name;
        std::function<void()> lose;
        std::function<void()> restore;
    };
    CQZClientStateAdviseSink* uninitialised = nullptr;
    // In the masked case 15 & ~1 gives 14, so the bit of kStateChangeEvent is off while the other
    // three stay on.
    const Case cases[] = {
        {"masked", [&] { fanOut->SetEventMask(CQZClientStateAdviseSink::kInitialEventMask & ~1u); fanOut->OnStateChange(7, 8); },
         [&] { fanOut->SetEventMask(CQZClientStateAdviseSink::kInitialEventMask); }},
        {"before Init",
         [&] {
             uninitialised = new CQZClientStateAdviseSink;
             uninitialised->AddRef();
             // A second fan-out now holds plain too; releasing it in restore gives that reference
             // back before TearDown counts.
             uninitialised->AddClientStateAdviseSink(plain);
             uninitialised->OnStateChange(0, 1);
         },
         [&] { uninitialised->Release(); }},
        {"removed with pending",
         [&] {
             interrupt->SetAtInterrupt(true);
             fanOut->OnStateChange(7, 8);
             interrupt->SetAtInterrupt(false);
             log.clear();
             EXPECT_EQ(fanOut->RemoveClientStateAdviseSink(plain), QZR_OK);
         },
         [&] { EXPECT_EQ(fanOut->AddClientStateAdviseSink(plain), QZR_OK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.lose();
        std::erase(log, "safe:7>8");
        c.restore();
        scheduler->RunAll();
        EXPECT_TRUE(log.empty());
    }
}

// Adding a sink twice makes two entries: stranger is told 0>1 twice, needs two removals, and then
// is back at the one reference the test holds.
TEST_F(ClientStateAdviseSinkTest, RemovingAnUnknownSinkFailsAndASinkAddedTwiceIsToldTwice)
{
    RecordingStateSink* stranger = RecordingStateSink::Make(log, "stranger");
    EXPECT_EQ(fanOut->RemoveClientStateAdviseSink(stranger), QZR_FAIL);
    EXPECT_EQ(fanOut->AddClientStateAdviseSink(stranger), QZR_OK);
    EXPECT_EQ(fanOut->AddClientStateAdviseSink(stranger), QZR_OK);
    fanOut->OnStateChange(0, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"plain:0>1", "safe:0>1", "stranger:0>1", "stranger:0>1"}));
    EXPECT_EQ(fanOut->RemoveClientStateAdviseSink(stranger), QZR_OK);
    EXPECT_EQ(fanOut->RemoveClientStateAdviseSink(stranger), QZR_OK);
    EXPECT_EQ(stranger->m_lRefCount.load(), 1);
    stranger->Release();
}

TEST_F(ClientStateAdviseSinkTest, SinksChangedFromInsideAFanOut)
{
    // plain removes itself and safe (told nothing more) and adds late (told from the next change).
    RecordingStateSink* late = RecordingStateSink::Make(log, "late");
    plain->m_action = [&] {
        plain->m_action = nullptr;
        EXPECT_EQ(fanOut->RemoveClientStateAdviseSink(plain), QZR_OK);
        EXPECT_EQ(fanOut->RemoveClientStateAdviseSink(safe), QZR_OK);
        EXPECT_EQ(fanOut->AddClientStateAdviseSink(late), QZR_OK);
    };
    fanOut->OnStateChange(0, 1);
    fanOut->OnStateChange(1, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"plain:0>1", "late:1>2"}));
    EXPECT_EQ(fanOut->RemoveClientStateAdviseSink(late), QZR_OK);
    late->Release();
    // With both sinks listed again, the reference counts in TearDown also cover the fan-out
    // letting go of them.
    ASSERT_EQ(fanOut->AddClientStateAdviseSink(plain), QZR_OK);
    ASSERT_EQ(fanOut->AddClientStateAdviseSink(safe), QZR_OK);
}

// Two changes wait for plain, which removes itself on 1>2. The waiting 2>3 must be dropped with
// it, although the drain is already under way.
TEST_F(ClientStateAdviseSinkTest, SinkRemovingItselfWhileItsPendingChangesDrain)
{
    interrupt->SetAtInterrupt(true);
    fanOut->OnStateChange(1, 2);
    fanOut->OnStateChange(2, 3);
    interrupt->SetAtInterrupt(false);
    log.clear();
    plain->m_action = [&] {
        plain->m_action = nullptr;
        EXPECT_EQ(fanOut->RemoveClientStateAdviseSink(plain), QZR_OK);
    };
    scheduler->RunAll();
    EXPECT_EQ(log, (std::vector<std::string>{"plain:1>2"}));
    ASSERT_EQ(fanOut->AddClientStateAdviseSink(plain), QZR_OK);
}

} // namespace
