// Media markers: recording order, sinks and refusals.
#include "framework/engine/media_marker_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/engine/broker_test_sinks.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using broker_test::Log;
using broker_test::Str;

// Gives each test a fake platform and a manager built on it. Resolve feeds markers in as plain
// strings and Recorded reads the manager's list back as "name@time", so the tests compare whole
// sequences. What the sinks were told goes to log separately, which lets recording and telling be
// checked apart.
class MarkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        manager = new CQZMediaMarkerManager(platform);
        manager->AddRef();
    }
    void TearDown() override
    {
        // A count of zero shows that the test gave back each reference it took on the manager. The
        // manager goes first because its destructor still releases the platform it holds.
        EXPECT_EQ(manager->Release(), 0u);
        platform->Close();
        platform->Release();
    }
    QZRESULT Resolve(const std::string& url, const std::string& name, uint32_t time)
    {
        IQZBuffer* u = broker_test::Text(platform, url);
        IQZBuffer* n = broker_test::Text(platform, name);
        const QZRESULT result = manager->ResolveMarker(u, n, time, nullptr);
        // The test's own references go at once, so the names Recorded reads later are alive only
        // through the references the marker records took.
        u->Release();
        n->Release();
        return result;
    }
    Log Recorded() const
    {
        Log markers;
        const CQZSimpleList* list = manager->GetMarkers();
        // The list is null until a first marker is recorded; that reads as an empty log.
        for (CQZSimpleList::Position pos = list ? list->GetHeadPosition() : nullptr; pos;) {
            auto* marker = static_cast<const CMarkerInfo*>(list->GetNext(pos));
            markers.push_back(Str(marker->m_pName) + "@" + std::to_string(marker->m_ulTime));
        }
        return markers;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    CQZMediaMarkerManager* manager = nullptr;
    Log log;
};

TEST_F(MarkerTest, MarkersAreKeptInTimeOrderWithEqualTimesInResolveOrder)
{
    auto* sink = broker_test::Make<broker_test::RecordingMarkerSink>(&log);
    ASSERT_EQ(manager->AddMediaMarkerSink(sink), QZR_OK);
    for (const auto& [name, time] : std::vector<std::pair<std::string, uint32_t>>{
             {"b", 20}, {"a", 10}, {"c", 20}, {"d", 5}, {"e", 20}, {"f", 30}}) {
        ASSERT_EQ(Resolve("clip", name, time), QZR_OK);
    }
    // Resolve order was b, a, c, d, e, f. The three markers at 20 come out as b, c, e, the order
    // they arrived in, while d at 5 moved to the head past all that were there.
    EXPECT_EQ(Recorded(), (Log{"d@5", "a@10", "b@20", "c@20", "e@20", "f@30"}));
    // An identical marker is told again but recorded once.
    ASSERT_EQ(Resolve("clip", "c", 20), QZR_OK);
    EXPECT_EQ(Recorded().size(), 6u);
    // Seven resolves reached the sink, but only six records exist, since the second c@20 matched a
    // recorded one in URL, name and time.
    EXPECT_EQ(log.size(), 7u);
    EXPECT_EQ(log.front(), "marker clip#b@20");
    EXPECT_EQ(log.back(), "marker clip#c@20");
    sink->Release();
}

TEST_F(MarkerTest, SinksAreRegisteredOnceAndToldInOrder)
{
    auto* first = broker_test::Make<broker_test::RecordingMarkerSink>(&log, "1:");
    auto* second = broker_test::Make<broker_test::RecordingMarkerSink>(&log, "2:");
    EXPECT_EQ(manager->AddMediaMarkerSink(first), QZR_OK);
    EXPECT_EQ(manager->AddMediaMarkerSink(first), QZR_FAIL);
    EXPECT_EQ(manager->AddMediaMarkerSink(nullptr), QZR_FAIL);
    // Second is not registered yet at this point; removing it still succeeds and must not release
    // a reference the manager never took.
    EXPECT_EQ(manager->RemoveMediaMarkerSink(second), QZR_OK);
    EXPECT_EQ(manager->AddMediaMarkerSink(second), QZR_OK);
    ASSERT_EQ(Resolve("u", "m", 1), QZR_OK);
    EXPECT_EQ(manager->RemoveMediaMarkerSink(first), QZR_OK);
    EXPECT_EQ(manager->RemoveMediaMarkerSink(nullptr), QZR_FAIL);
    ASSERT_EQ(Resolve("u", "n", 2), QZR_OK);
    // Marker m reaches both sinks in the order they were added; n comes after first was removed,
    // so second alone hears it.
    EXPECT_EQ(log, (Log{"1:marker u#m@1", "2:marker u#m@1", "2:marker u#n@2"}));
    // Zero here means RemoveMediaMarkerSink dropped the manager's reference, leaving just the one
    // the test held.
    EXPECT_EQ(first->Release(), 0u);
    // Close lets go of the sinks still registered.
    manager->Close();
    EXPECT_EQ(second->Release(), 0u);
}

// A sink's callback may remove sinks, add one or close the manager: the others still registered are
// told in order, and none is told once it was removed.
TEST_F(MarkerTest, ASinkMayChangeTheSinksOrCloseTheManagerFromItsCallback)
{
    // One callback scenario: action runs inside the first sink's notification, and told is the
    // full log expected from a single marker.
    struct Case {
        const char* name;
        std::function<void(CQZMediaMarkerManager*, IQZMediaMarkerSink* self, IQZMediaMarkerSink* next,
                            IQZMediaMarkerSink* late)>
            action;
        Log told;
    } cases[] = {
        {"removes the next sink",
         [](auto* markers, auto*, auto* next, auto*) { markers->RemoveMediaMarkerSink(next); },
         {"1:marker u#m@1", "3:marker u#m@1"}},
        {"removes itself",
         [](auto* markers, auto* self, auto*, auto*) { markers->RemoveMediaMarkerSink(self); },
         {"1:marker u#m@1", "2:marker u#m@1", "3:marker u#m@1"}},
        {"adds a sink, told from the next marker on",
         [](auto* markers, auto*, auto*, auto* late) { markers->AddMediaMarkerSink(late); },
         {"1:marker u#m@1", "2:marker u#m@1", "3:marker u#m@1"}},
        {"closes the manager", [](auto* markers, auto*, auto*, auto*) { markers->Close(); }, {"1:marker u#m@1"}},
    };
    for (const auto& test : cases) {
        Log told;
        // Each case gets its own manager and sinks, because the actions change the registrations
        // or close the manager.
        auto* markers = new CQZMediaMarkerManager(platform);
        markers->AddRef();
        std::vector<broker_test::RecordingMarkerSink*> sinks;
        for (const char* name : {"1:", "2:", "3:", "late:"})
            sinks.push_back(broker_test::Make<broker_test::RecordingMarkerSink>(&told, name));
        // Three of the four sinks are registered; the one at index 3 stays out so that an action
        // can add it.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(markers->AddMediaMarkerSink(sinks[i]), QZR_OK);
        // The lambda captures by reference, which works because it is called during ResolveMarker
        // below, while the loop's variables are alive.
        sinks[0]->onMarker = [&] { test.action(markers, sinks[0], sinks[1], sinks[3]); };
        IQZBuffer* url = broker_test::Text(platform, "u");
        IQZBuffer* name = broker_test::Text(platform, "m");
        // The result is QZR_OK in all cases, even when the callback closed the manager halfway
        // through.
        EXPECT_EQ(markers->ResolveMarker(url, name, 1, nullptr), QZR_OK) << test.name;
        url->Release();
        name->Release();
        EXPECT_EQ(told, test.told) << test.name;
        // For the closing case this is a second Close, which finds null members and does nothing
        // more.
        markers->Close();
        EXPECT_EQ(markers->Release(), 0u) << test.name;
        // Each sink must be down to the test's own reference, so neither the list nor the copy
        // made for the round may have kept one.
        for (auto* sink : sinks)
            EXPECT_EQ(sink->Release(), 0u) << test.name;
    }
}

TEST_F(MarkerTest, RefusalsAndTheOperationsThatAreNotOffered)
{
    auto* sink = broker_test::Make<broker_test::RecordingMarkerSink>(&log);
    manager->AddMediaMarkerSink(sink);
    IQZBuffer* url = broker_test::Text(platform, "u");
    EXPECT_EQ(manager->ResolveMarker(nullptr, url, 0, nullptr), QZR_FAIL);
    EXPECT_EQ(manager->ResolveMarker(url, nullptr, 0, nullptr), QZR_FAIL);
    EXPECT_TRUE(log.empty());
    // The null checks come before the list is created, so refused calls leave it null rather than
    // empty.
    EXPECT_EQ(manager->GetMarkers(), nullptr);

    IQZBuffer* name = nullptr;
    uint32_t time = 0;
    IQZValues* properties = nullptr;
    // These calls take url by reference but leave it untouched, so it can still be used and
    // released below.
    EXPECT_EQ(manager->GetFirstMarker(url, name, time, properties), QZR_NOTIMPL);
    EXPECT_EQ(manager->GetNextMarker(url, name, time, properties), QZR_NOTIMPL);
    EXPECT_EQ(manager->AddMediaMarkerSinkFilter(sink, nullptr), QZR_NOTIMPL);
    EXPECT_FALSE(manager->IsMarkerResolved(url, url));
    url->Release();

    void* found = nullptr;
    EXPECT_EQ(manager->QueryInterface(IID_IUnknown, &found), QZR_OK);
    // Gives back the reference that the successful QueryInterface added; otherwise TearDown would
    // not see zero.
    manager->Release();
    EXPECT_EQ(manager->QueryInterface(IID_IUnknown, nullptr), QZR_FAIL);
    manager->Close();
    sink->Release();
}

} // namespace
