/*
 * Checks who is told of a player, in which order, and who holds references afterwards. Recording
 * sinks append "name:event" to a shared log and can run a callback from inside the notification,
 * which is how the tests remove, add or terminate in the middle of a walk. Reference counts are
 * compared with the single reference each test keeps, so a leaked or doubly released one shows up.
 */
#include "framework/engine/player_sink_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class FakePlayer final : public IUnknown {
public:
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    // Constant counts: the player lives on the stack or inside the fixture and is not deleted
    // through Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

class RecordingSink final : public IQZPlayerCreationSink {
public:
    RecordingSink(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlayerCreationSink), QZ_QI_ENTRY(IQZPlayerCreationSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT PlayerCreated(IUnknown*) override
    {
        m_log.push_back(m_name + ":created");
        if (m_onCreated)
            m_onCreated();
        return QZR_OK;
    }
    QZRESULT PlayerClosed(IUnknown*) override
    {
        m_log.push_back(m_name + ":closed");
        if (m_onClosed)
            m_onClosed();
        return QZR_OK;
    }

    // The sink comes back with one reference, the test's own, so a count of 1 later means that the
    // control holds none.
    static RecordingSink* Make(std::vector<std::string>& log, std::string name)
    {
        auto* sink = new RecordingSink(log, std::move(name));
        sink->AddRef();
        return sink;
    }
    int32_t RefCount() const { return m_lRefCount.load(); }

    std::vector<std::string>& m_log;
    std::string m_name;
    std::function<void()> m_onCreated;
    std::function<void()> m_onClosed;
};

class PlayerSinkControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        control = new CQZPlayerSinkControl;
        control->AddRef();
        for (const char* name : {"a", "b", "c"}) {
            sinks.push_back(RecordingSink::Make(log, name));
            ASSERT_EQ(control->AddSink(sinks.back()), QZR_OK);
        }
    }
    // Releasing the control gives up its only reference, and its destructor then gives back those
    // on the sinks, so this must come before the counts are checked. A sink still at 2 here would
    // mean a leaked reference.
    void TearDown() override
    {
        control->Release();
        for (RecordingSink* sink : sinks) {
            EXPECT_EQ(sink->RefCount(), 1) << sink->m_name;
            sink->Release();
        }
    }

    std::vector<std::string> log;
    std::vector<RecordingSink*> sinks;
    CQZPlayerSinkControl* control = nullptr;
    FakePlayer player;
};

TEST_F(PlayerSinkControlTest, NotifiesInRegistrationOrderAndHoldsOneReferencePerSink)
{
    control->PlayerCreated(&player);
    control->PlayerClosed(&player);
    EXPECT_EQ(log, (std::vector<std::string>{"a:created", "b:created", "c:created", "a:closed", "b:closed", "c:closed"}));
    // One reference from Make and one from the list; those taken for the two walks are gone again.
    EXPECT_EQ(sinks[0]->RefCount(), 2);
}

TEST_F(PlayerSinkControlTest, NullSinkIsAcceptedAndUnknownSinkRemovalFails)
{
    EXPECT_EQ(control->AddSink(nullptr), QZR_OK);
    EXPECT_EQ(control->GetSinkCount(), 3);
    RecordingSink* stranger = RecordingSink::Make(log, "x");
    EXPECT_EQ(control->RemoveSink(stranger), QZR_FAIL);
    stranger->Release();

    // A control that never had a sink has no list at all, which is the other way to QZR_FAIL.
    CQZPlayerSinkControl empty;
    EXPECT_EQ(empty.RemoveSink(sinks[0]), QZR_FAIL);
}

TEST_F(PlayerSinkControlTest, SinkRemovingItselfWhileClosedStillLetsEverySinkBeReached)
{
    // The removal reports success at once but is carried out after c has been told, so the count
    // falls to 2 only by the time PlayerClosed returns.
    sinks[0]->m_onClosed = [&] { EXPECT_EQ(control->RemoveSink(sinks[0]), QZR_OK); };
    control->PlayerClosed(&player);
    EXPECT_EQ(log, (std::vector<std::string>{"a:closed", "b:closed", "c:closed"}));
    EXPECT_EQ(control->GetSinkCount(), 2);
    log.clear();
    control->PlayerClosed(&player);
    EXPECT_EQ(log, (std::vector<std::string>{"b:closed", "c:closed"}));
}

TEST(PlayerSinkControl, SinksChangedFromInsideANotification)
{
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closed" : "created");
        std::vector<std::string> log;
        FakePlayer player;
        CQZPlayerSinkControl control;
        RecordingSink* a = RecordingSink::Make(log, "a");
        RecordingSink* b = RecordingSink::Make(log, "b");
        RecordingSink* c = RecordingSink::Make(log, "c");
        RecordingSink* late = RecordingSink::Make(log, "late");
        for (RecordingSink* sink : {a, b, c})
            ASSERT_EQ(control.AddSink(sink), QZR_OK);
        // a removes b and adds late (told from the next notification). A removed sink hears
        // nothing more of a creation; a closing reaches it still, and it leaves afterwards.
        (closing ? a->m_onClosed : a->m_onCreated) = [&] {
            EXPECT_EQ(control.RemoveSink(b), QZR_OK);
            EXPECT_EQ(control.AddSink(late), QZR_OK);
        };
        closing ? control.PlayerClosed(&player) : control.PlayerCreated(&player);
        const std::string suffix = closing ? ":closed" : ":created";
        const std::vector<std::string> told =
            closing ? std::vector<std::string>{"a" + suffix, "b" + suffix, "c" + suffix}
                    : std::vector<std::string>{"a" + suffix, "c" + suffix};
        EXPECT_EQ(log, told);
        EXPECT_EQ(b->RefCount(), 1);

        // Without this, the creation below would, in the "created" round, remove b again, which
        // now fails, and register late a second time.
        a->m_onClosed = nullptr;
        a->m_onCreated = nullptr;
        log.clear();
        control.PlayerCreated(&player);
        EXPECT_EQ(log, (std::vector<std::string>{"a:created", "c:created", "late:created"}));
        // The control outlives the sinks' last Release below, so its references must be given back
        // first.
        control.Terminate();
        for (RecordingSink* sink : {a, b, c, late}) {
            EXPECT_EQ(sink->RefCount(), 1) << sink->m_name;
            sink->Release();
        }
    }
}

TEST_F(PlayerSinkControlTest, TerminateReleasesEverySinkEvenFromInsideANotification)
{
    // Sink a drops the list in the middle of the walk: b and c are in the copy but no longer
    // found, so they are skipped, and the copy's references to them are still released.
    sinks[0]->m_onClosed = [&] { control->Terminate(); };
    control->PlayerClosed(&player);
    EXPECT_EQ(log, (std::vector<std::string>{"a:closed"}));
    EXPECT_EQ(control->GetSinkCount(), 0);
    EXPECT_EQ(sinks[1]->RefCount(), 1);
}

} // namespace
