// The statistics tracker over the registry of a fake engine player: patterns with "#"
// components reaching entries added later, duplicate and composite registrations, removal (also
// from inside a callback), and single values read into buffers of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/clientkit/client_kit_test_fakes.h"
#include "framework/clientkit/statistic_tracker.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using clientkit_test::FakeEnginePlayer;
using Lines = std::vector<std::string>;

struct StatisticLog {
    Lines lines;
};

std::string ValueText(uint32_t ulType, const void* pValue)
{
    if (ulType == kQZStatisticInteger)
        return std::to_string(*static_cast<const int32_t*>(pValue));
    if (ulType == kQZStatisticText)
        return std::string("\"") + static_cast<const char*>(pValue) + "\"";
    return "type " + std::to_string(ulType);
}

const QZStatisticsCallbacks kLogged = {
    [](const char* n, uint32_t t, const void* v, void* u) {
        static_cast<StatisticLog*>(u)->lines.push_back(std::string("+ ") + n + " " + ValueText(t, v));
    },
    [](const char* n, uint32_t t, const void* v, void* u) {
        static_cast<StatisticLog*>(u)->lines.push_back(std::string("~ ") + n + " " + ValueText(t, v));
    },
    [](const char* n, void* u) { static_cast<StatisticLog*>(u)->lines.push_back(std::string("- ") + n); },
};
const QZStatisticsCallbacks kAddedOnly = {kLogged.OnAdded, nullptr, nullptr};

class StatisticTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        player = new FakeEnginePlayer(platform);
        player->AddRef();
        registry = platform->Registry();
        registry->AddComp("PlaybackEngine0x1.Player0.Source0");
        registry->AddComp("PlaybackEngine0x1.Player0.Source0.Stream0");
        registry->AddComp("PlaybackEngine0x1.Player0.Source0.Stream0.Renderer");
        registry->AddInt("PlaybackEngine0x1.Player0.Source0.Stream0.Renderer.Codec", 5);
        tracker = CQZStatisticTracker::CreatePlayerStatisticTracker(player);
        ASSERT_NE(tracker, nullptr);
        platform->Pump();
    }
    void TearDown() override
    {
        CQZStatisticTracker::DestroyPlayerStatisticTracker(tracker);
        player->Release();
        platform->Close();
        platform->Release();
    }
    Lines Take()
    {
        platform->Pump();
        Lines taken;
        taken.swap(log.lines);
        return taken;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    FakeEnginePlayer* player = nullptr;
    QZClientRegistry* registry = nullptr;
    CQZStatisticTracker* tracker = nullptr;
    StatisticLog log;
};

TEST_F(StatisticTrackerTest, PatternsMatchComponentsIgnoringCaseWithNumberedWildcards)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool prefix;
        bool matches;
    };
    const Case cases[] = {
        {"Source#.Stream#", "source12.STREAM0", false, true},
        {"Source#", "Source", false, false},
        {"Source#.Stream#", "Source0", true, true},
        {"Source#.Stream#", "Source0", false, false},
        {"Source0", "Source0.Stream0", true, false},
        {"Source#.Codec", "Source1.Codex", false, false},
        {"Anything.At.All", "", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZStatisticPatternMatches(c.pattern, c.name, c.prefix), c.matches) << c.pattern << " " << c.name;
}

TEST_F(StatisticTrackerTest, AWildcardPatternReachesCodecsOfSourcesAndStreamsAddedLater)
{
    EXPECT_TRUE(tracker->AddObserver("Source#.Stream#.Renderer.Codec", &kLogged, &log));
    EXPECT_TRUE(tracker->AddObserver("Source#.Stream#.Renderer.Codec", &kLogged, &log));
    EXPECT_EQ(Take(), (Lines{"+ Source0.Stream0.Renderer.Codec 5"}));

    registry->AddComp("PlaybackEngine0x1.Player0.Source0.Stream1");
    registry->AddComp("PlaybackEngine0x1.Player0.Source0.Stream1.Renderer");
    registry->AddInt("PlaybackEngine0x1.Player0.Source0.Stream1.Renderer.Codec", 7);
    registry->AddComp("PlaybackEngine0x1.Player0.Source3");
    registry->AddComp("PlaybackEngine0x1.Player0.Source3.Stream0");
    registry->AddComp("PlaybackEngine0x1.Player0.Source3.Stream0.Renderer");
    registry->AddInt("PlaybackEngine0x1.Player0.Source3.Stream0.Renderer.Codec", 9);
    registry->AddInt("PlaybackEngine0x1.Player0.Source3.Stream0.Renderer.Other", 1);
    // Each level's addition is told a scheduler pass after the level above it is watched.
    Lines added;
    for (int pass = 0; pass < 4; ++pass) {
        const Lines lines = Take();
        added.insert(added.end(), lines.begin(), lines.end());
    }
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (Lines{"+ Source0.Stream1.Renderer.Codec 7", "+ Source3.Stream0.Renderer.Codec 9"}));
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source0.Stream0.Renderer.Codec", 6);
    Lines lines = Take();
    EXPECT_EQ(lines, (Lines{"~ Source0.Stream0.Renderer.Codec 6"}));
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source0.Stream1.Renderer.Codec", 8);
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source3.Stream0.Renderer.Codec", 10);
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source3.Stream0.Renderer.Other", 2);
    EXPECT_EQ(Take(), (Lines{"~ Source0.Stream1.Renderer.Codec 8", "~ Source3.Stream0.Renderer.Codec 10"}));

    tracker->RemoveObserver("Source#.Stream#.Renderer.Codec", &kLogged, &log);
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source0.Stream0.Renderer.Codec", 11);
    EXPECT_TRUE(Take().empty());
}

TEST_F(StatisticTrackerTest, ACompositeObserverHearsTheAddAndTheDelete)
{
    EXPECT_FALSE(tracker->AddObserver("Source0", nullptr, &log));
    EXPECT_TRUE(tracker->AddObserver("source0.stream0", &kLogged, &log));
    EXPECT_EQ(Take(), (Lines{"+ Source0.Stream0 type 0"}));
    // An observer without a modified or deleted entry hears only the add.
    EXPECT_TRUE(tracker->AddObserver("Source0.Stream0.Renderer.Codec", &kAddedOnly, &log));
    EXPECT_EQ(Take(), (Lines{"+ Source0.Stream0.Renderer.Codec 5"}));
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source0.Stream0.Renderer.Codec", 1);
    EXPECT_TRUE(Take().empty());
    registry->DeleteByName("PlaybackEngine0x1.Player0.Source0.Stream0");
    const Lines lines = Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "- Source0.Stream0"), lines.end()) << ::testing::PrintToString(lines);
}

// An observer that leaves from inside its own call: the others of that change still hear it.
struct LeavingObserver {
    CQZStatisticTracker* tracker;
    Lines lines;
};
const QZStatisticsCallbacks kLeavesOnChange = {
    nullptr,
    [](const char* n, uint32_t, const void*, void* u) {
        auto* self = static_cast<LeavingObserver*>(u);
        self->lines.push_back(std::string("~ ") + n);
        self->tracker->RemoveObserver("Source0.Stream0.Renderer.Codec", &kLeavesOnChange, u);
    },
    nullptr,
};

TEST_F(StatisticTrackerTest, AnObserverLeavingInItsOwnCallLeavesTheOthersTheirCall)
{
    LeavingObserver leaving{tracker, {}};
    EXPECT_TRUE(tracker->AddObserver("Source0.Stream0.Renderer.Codec", &kLeavesOnChange, &leaving));
    EXPECT_TRUE(tracker->AddObserver("Source0.Stream0.Renderer.Codec", &kLogged, &log));
    Take();
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source0.Stream0.Renderer.Codec", 1);
    EXPECT_EQ(Take(), (Lines{"~ Source0.Stream0.Renderer.Codec 1"}));
    EXPECT_EQ(leaving.lines, (Lines{"~ Source0.Stream0.Renderer.Codec"}));
    registry->SetIntByName("PlaybackEngine0x1.Player0.Source0.Stream0.Renderer.Codec", 2);
    EXPECT_EQ(Take(), (Lines{"~ Source0.Stream0.Renderer.Codec 2"}));
    EXPECT_EQ(leaving.lines.size(), 1u);
}

TEST_F(StatisticTrackerTest, SingleValuesAreReadIntoBuffersOfAnySize)
{
    IQZBuffer* text = nullptr;
    CQZBuffer::FromCharArray("Advanced Codec", &text);
    registry->AddStr("PlaybackEngine0x1.Player0.Source0.Name", text);
    text->Release();

    uint8_t buffer[8] = {};
    uint32_t type = 0, length = 0;
    EXPECT_TRUE(tracker->GetStatisticsFor("Source0.Name", buffer, 6, &type, &length));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "Advan");
    EXPECT_EQ(type, kQZStatisticText);
    EXPECT_EQ(length, 6u);
    EXPECT_FALSE(tracker->GetStatisticsFor("Source0.Name", nullptr, 0, &type, &length));
    EXPECT_EQ(length, 15u);
    EXPECT_FALSE(tracker->GetStatisticsFor("Source0.Stream0.Renderer.Codec", buffer, 3, &type, &length));
    EXPECT_EQ(type, kQZStatisticInteger);
    EXPECT_EQ(length, 0u);
    int32_t codec = 0;
    EXPECT_TRUE(tracker->GetStatisticsFor("source0.stream0.renderer.codec", reinterpret_cast<uint8_t*>(&codec), 4,
                                          &type, &length));
    EXPECT_EQ(codec, 5);
    EXPECT_FALSE(tracker->GetStatisticsFor("Source9", buffer, sizeof buffer, &type, &length));
}

// The tracker let go before the registry deletes its entries (as a client player does before
// it closes its engine player): no node is left watching, and the deletions reach nobody.
TEST_F(StatisticTrackerTest, ATrackerLetGoBeforeItsEntriesAreDeletedHearsNothingOfThem)
{
    ASSERT_TRUE(tracker->AddObserver("Source#.Stream#.Renderer.Codec", &kLogged, &log));
    EXPECT_EQ(Take(), (Lines{"+ Source0.Stream0.Renderer.Codec 5"}));
    CQZStatisticTracker::DestroyPlayerStatisticTracker(tracker);
    tracker = nullptr;
    registry->DeleteByName("PlaybackEngine0x1.Player0.Source0");
    EXPECT_EQ(Take(), Lines{});
}

}  // namespace
