// Renderer events: filter rules, delivery from one scheduler callback, firing from another
// thread and from within a delivery, and refusals.
#include "framework/engine/renderer_event_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "framework/engine/broker_test_sinks.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using broker_test::Log;
using Texts = std::vector<std::pair<std::string, std::string>>;

// Null stands for an argument not given: a null fragment is allowed, while a null url or name
// makes FireEvent refuse.
struct Event {
    const char* url;
    const char* fragment;
    const char* name;
};

class RendererEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        manager = new CRendererEventManager(platform);
        // The count starts at zero, so this is the fixture's own reference, which TearDown gives
        // back.
        manager->AddRef();
        sink = broker_test::Make<broker_test::RecordingEventSink>(&log);
    }
    void TearDown() override
    {
        // Close makes the manager drop its references on sinks, and the platform goes last because
        // the manager uses its scheduler and mutex. A count other than zero points to a reference
        // kept too long.
        manager->Close();
        EXPECT_EQ(manager->Release(), 0u);
        EXPECT_EQ(sink->Release(), 0u);
        platform->Close();
        platform->Release();
    }
    QZRESULT Fire(const Event& event)
    {
        IQZBuffer* url = event.url ? broker_test::Text(platform, event.url) : nullptr;
        IQZBuffer* fragment = event.fragment ? broker_test::Text(platform, event.fragment) : nullptr;
        IQZBuffer* name = event.name ? broker_test::Text(platform, event.name) : nullptr;
        const QZRESULT result = manager->FireEvent(url, fragment, name, nullptr);
        // The test's references go at once, so a queued event lives on those that CRendererEvent
        // took.
        QZReleaseAndNull(url);
        QZReleaseAndNull(fragment);
        QZReleaseAndNull(name);
        return result;
    }
    QZRESULT Rule(bool add, const Texts& texts)
    {
        IQZValues* rule = broker_test::Texts(platform, texts);
        const QZRESULT result =
            add ? manager->AddEventSinkFilterRule(sink, rule) : manager->RemoveEventSinkFilterRule(sink, rule);
        rule->Release();
        return result;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    CRendererEventManager* manager = nullptr;
    broker_test::RecordingEventSink* sink = nullptr;
    Log log;
};

TEST_F(RendererEventTest, FilterRulesChooseTheEventsASinkGets)
{
    const Event events[] = {{"u1", nullptr, "play"}, {"u2", "f", "play"}, {"u1", "f", "stop"}};
    struct Case {
        const char* name;
        // Each Texts is one rule. Its texts must all match, while among several rules one match is
        // enough.
        std::vector<Texts> added;
        std::vector<Texts> removed;
        Log delivered;
    };
    // In "fragment needs one" the first event fails for its missing fragment and the third for its
    // name "stop". In "a duplicate is kept once" the second add is dropped, so a single removal
    // empties the list, and an empty list lets nothing through.
    const Case cases[] = {
        {"no rules", {}, {}, {"event u1 <none> play", "event u2 f play", "event u1 f stop"}},
        {"eventName only", {{{"eventName", "play"}}}, {}, {"event u1 <none> play", "event u2 f play"}},
        {"url only", {{{"url", "u1"}}}, {}, {"event u1 <none> play", "event u1 f stop"}},
        {"fragment needs one", {{{"fragment", "f"}, {"eventName", "play"}}}, {}, {"event u2 f play"}},
        {"either of two rules", {{{"url", "u2"}}, {{"eventName", "stop"}}}, {}, {"event u2 f play", "event u1 f stop"}},
        {"a duplicate is kept once", {{{"url", "u2"}}, {{"url", "u2"}}}, {{{"url", "u2"}}}, {}},
        {"all rules removed", {{{"eventName", "play"}}}, {{{"eventName", "play"}}}, {}},
        {"case counts", {{{"eventName", "PLAY"}}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(manager->AddEventSink(sink), QZR_OK);
        for (const Texts& rule : c.added)
            EXPECT_EQ(Rule(true, rule), QZR_OK);
        for (const Texts& rule : c.removed)
            EXPECT_EQ(Rule(false, rule), QZR_OK);
        for (const Event& event : events)
            ASSERT_EQ(Fire(event), QZR_OK);
        platform->Pump();
        EXPECT_EQ(log, c.delivered);
        log.clear();
        // Removing the sink also deletes its rules, so the next case begins with a sink that has
        // none.
        ASSERT_EQ(manager->RemoveEventSink(sink), QZR_OK);
    }
}

TEST_F(RendererEventTest, RegistrationAnswers)
{
    EXPECT_EQ(manager->AddEventSink(nullptr), QZR_FAIL);
    // Nothing is registered yet: removal is still answered with QZR_OK, but a rule has no sink to
    // belong to.
    EXPECT_EQ(manager->RemoveEventSink(sink), QZR_OK);
    EXPECT_EQ(Rule(true, {{"url", "u"}}), QZR_FAIL);
    ASSERT_EQ(manager->AddEventSink(sink), QZR_OK);
    EXPECT_EQ(manager->AddEventSink(sink), QZR_OK);
    // Removing a rule needs a rule list, which the first added rule makes.
    EXPECT_EQ(Rule(false, {{"url", "u"}}), QZR_FAIL);
    EXPECT_EQ(Rule(true, {{"url", "u"}}), QZR_OK);
    // No kept rule equals this one, so the rule for "u" stays and lets the event below through.
    EXPECT_EQ(Rule(false, {{"url", "other"}}), QZR_OK);
    EXPECT_EQ(manager->AddEventSinkFilterRule(sink, nullptr), QZR_FAIL);
    EXPECT_EQ(manager->RemoveEventSinkFilterRule(nullptr, nullptr), QZR_FAIL);
    ASSERT_EQ(Fire({"u", nullptr, "e"}), QZR_OK);
    platform->Pump();
    // The sink was added once, so it hears the event once.
    EXPECT_EQ(log, (Log{"event u <none> e"}));

    void* found = nullptr;
    for (const GUID* iid : {&IID_IUnknown, &IID_IQZEventManager, &IID_IQZCallback}) {
        ASSERT_EQ(manager->QueryInterface(*iid, &found), QZR_OK);
        static_cast<IUnknown*>(found)->Release();
    }
    EXPECT_EQ(manager->QueryInterface(IID_IUnknown, nullptr), QZR_FAIL);
}

TEST_F(RendererEventTest, TenEventsAreDeliveredInOrderByOneCallback)
{
    ASSERT_EQ(manager->AddEventSink(sink), QZR_OK);
    Log expected;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "e" + std::to_string(i);
        ASSERT_EQ(Fire({"u", nullptr, name.c_str()}), QZR_OK);
        expected.push_back("event u <none> " + name);
    }
    // The first Fire entered the callback; the other nine found a pending handle and only
    // lengthened the queue.
    EXPECT_TRUE(manager->IsDeliveryPending());
    // Firing does no delivery work.
    EXPECT_TRUE(log.empty());
    platform->Pump();
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(manager->IsDeliveryPending());
}

TEST_F(RendererEventTest, AnEventFiredDuringDeliveryIsDeliveredByTheNextCallback)
{
    ASSERT_EQ(manager->AddEventSink(sink), QZR_OK);
    // The expected log shows "fired inside" once, so the test relies on the sink running onEvent
    // for the first event only; a hook that ran for "second" as well would keep firing.
    sink->onEvent = [this] {
        EXPECT_EQ(Fire({"u", nullptr, "second"}), QZR_OK);
        // The running delivery has taken its batch: a new one is entered for this event.
        EXPECT_TRUE(manager->IsDeliveryPending());
        log.push_back("fired inside");
    };
    ASSERT_EQ(Fire({"u", nullptr, "first"}), QZR_OK);
    // This one Pump has to run the callback entered during it as well, since both events are
    // expected after it.
    platform->Pump();
    EXPECT_EQ(log, (Log{"event u <none> first", "fired inside", "event u <none> second"}));
    EXPECT_FALSE(manager->IsDeliveryPending());
}

TEST_F(RendererEventTest, EventsFiredOnAnotherThreadArriveOnThePumpingThreadInOrder)
{
    ASSERT_EQ(manager->AddEventSink(sink), QZR_OK);
    constexpr int kEvents = 200;
    // The firing thread does not touch log, which the sink writes on the thread that pumps, so the
    // loop below reads it without a lock.
    std::thread firer([this] {
        for (int i = 0; i < kEvents; ++i)
            Fire({"u", nullptr, std::to_string(i).c_str()});
    });
    // The deadline ends the loop when events go missing, and the test then fails on the count
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.size() < static_cast<size_t>(kEvents) && std::chrono::steady_clock::now() < deadline) {
        platform->Pump();
        std::this_thread::yield();
    }
    firer.join();
    // Takes what was fired after the loop's last Pump. The firing thread has ended by now, so
    // nothing more can arrive.
    platform->Pump();
    ASSERT_EQ(log.size(), static_cast<size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i)
        EXPECT_EQ(log[i], "event u <none> " + std::to_string(i));
    EXPECT_EQ(sink->lastThread, std::this_thread::get_id());
}

// A sink's callback may remove sinks, add one or close the manager: the others still registered get
// the event in order, and none gets it once it was removed.
TEST_F(RendererEventTest, ASinkMayChangeTheSinksOrCloseTheManagerFromItsCallback)
{
    // The action runs in the first sink's callback for event "e"; told lists what all sinks hear,
    // each line with the sink's prefix.
    struct Case {
        const char* name;
        std::function<void(CRendererEventManager*, IQZEventSink* self, IQZEventSink* next, IQZEventSink* late)>
            action;
        Log told;
    } cases[] = {
        {"removes the next sink",
         [](auto* events, auto*, auto* next, auto*) { events->RemoveEventSink(next); },
         {"1:event u <none> e", "3:event u <none> e", "1:event u <none> f", "3:event u <none> f"}},
        {"removes itself",
         [](auto* events, auto* self, auto*, auto*) { events->RemoveEventSink(self); },
         {"1:event u <none> e", "2:event u <none> e", "3:event u <none> e", "2:event u <none> f",
          "3:event u <none> f"}},
        {"adds a sink, which gets the next event",
         [](auto* events, auto*, auto*, auto* late) { events->AddEventSink(late); },
         {"1:event u <none> e", "2:event u <none> e", "3:event u <none> e", "1:event u <none> f",
          "2:event u <none> f", "3:event u <none> f", "late:event u <none> f"}},
        {"closes the manager", [](auto* events, auto*, auto*, auto*) { events->Close(); }, {"1:event u <none> e"}},
    };
    // When sink 1 removes sink 2, sink 2 is in the copy made for "e", but ShouldGet no longer
    // finds it registered; the copy for "f" holds 1 and 3. After a close, sinks 2 and 3 are passed
    // over likewise, and "f", already in the batch, finds no sinks.
    for (const auto& test : cases) {
        Log told;
        auto* events = new CRendererEventManager(platform);
        events->AddRef();
        std::vector<broker_test::RecordingEventSink*> sinks;
        for (const char* name : {"1:", "2:", "3:", "late:"})
            sinks.push_back(broker_test::Make<broker_test::RecordingEventSink>(&told, name));
        // Only the first three are registered; the fourth is there for the case that adds it.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(events->AddEventSink(sinks[i]), QZR_OK);
        sinks[0]->onEvent = [&] { test.action(events, sinks[0], sinks[1], sinks[3]); };
        IQZBuffer* url = broker_test::Text(platform, "u");
        for (const char* eventName : {"e", "f"}) {
            IQZBuffer* name = broker_test::Text(platform, eventName);
            EXPECT_EQ(events->FireEvent(url, nullptr, name, nullptr), QZR_OK) << test.name;
            name->Release();
        }
        url->Release();
        // Both events are queued by now, so one delivery takes them as one batch and the action
        // falls between them.
        platform->Pump();
        EXPECT_EQ(told, test.told) << test.name;
        // In the closing case this is a second Close, which finds nothing left to release.
        events->Close();
        EXPECT_EQ(events->Release(), 0u) << test.name;
        // Zero here also shows that Func gave back the references of its sink copies, whatever the
        // callback changed.
        for (auto* sink : sinks)
            EXPECT_EQ(sink->Release(), 0u) << test.name;
    }
}

TEST_F(RendererEventTest, RefusedEventsAreNotQueuedAndCloseDropsTheQueue)
{
    ASSERT_EQ(manager->AddEventSink(sink), QZR_OK);
    EXPECT_NE(manager->GetMutex(), nullptr);
    EXPECT_EQ(Fire({"u", nullptr, nullptr}), QZR_FAIL);
    EXPECT_EQ(Fire({nullptr, nullptr, "e"}), QZR_FAIL);
    EXPECT_FALSE(manager->IsDeliveryPending());

    ASSERT_EQ(Fire({"u", nullptr, "e"}), QZR_OK);
    // Close removes the pending callback and deletes the queued event, so the Pump has nothing to
    // deliver.
    manager->Close();
    platform->Pump();
    EXPECT_TRUE(log.empty());
    // Closed, it has no scheduler to deliver with.
    EXPECT_EQ(Fire({"u", nullptr, "e"}), QZR_FAIL);

    // A context without a scheduler or class factory: no mutex, and events are refused.
    auto* bare = new CRendererEventManager(nullptr);
    bare->AddRef();
    EXPECT_EQ(bare->GetMutex(), nullptr);
    IQZBuffer* text = broker_test::Text(platform, "x");
    // URL and name are given, so the refusal comes from the missing scheduler.
    EXPECT_EQ(bare->FireEvent(text, nullptr, text, nullptr), QZR_FAIL);
    text->Release();
    // The destructor runs Close here with no mutex, scheduler, sinks or queue ever made.
    EXPECT_EQ(bare->Release(), 0u);
}

} // namespace
