// The web videos' segments as a person meets them: a long channel name chosen from the Daily Picks' list.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

constexpr CGPoint kChannelsSegment{60, 83};
// The selected first segment, and the second row of the channel list that it opens.
constexpr JourneyRegion kChannelsSegmentArea{8, 70, 101, 28};
constexpr CGPoint kNewAndPopularRow{80, 182};

// The extent of a selected segment's white title, and the height of its first letter, in points (0 without
// a title).
struct TitleInk {
    double left = 0, right = 0, firstLetterHeight = 0;
};
TitleInk titleInk(const UIRenderedPicture& picture, JourneyRegion region) {
    const double scale = static_cast<double>(picture.width) / kJourneyScreenWidth;
    const long x0 = static_cast<long>(region.x * scale), x1 = static_cast<long>((region.x + region.width) * scale);
    const long y0 = static_cast<long>(region.y * scale), y1 = static_cast<long>((region.y + region.height) * scale);
    // Each column's white rows, topmost and lowest.
    std::vector<std::pair<long, long>> columns;
    for (long x = x0; x < x1; ++x) {
        long top = -1, bottom = -1;
        for (long y = y0; y < y1; ++y) {
            const auto pixel = picture.pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            if (pixel[0] < 180 || pixel[1] < 180 || pixel[2] < 180) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        columns.emplace_back(top, bottom);
    }
    TitleInk ink;
    long first = -1, last = -1;
    for (long i = 0; i < static_cast<long>(columns.size()); ++i)
        if (columns[static_cast<std::size_t>(i)].first >= 0) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return ink;
    ink.left = static_cast<double>(x0 + first) / scale;
    ink.right = static_cast<double>(x0 + last + 1) / scale;
    long top = columns[static_cast<std::size_t>(first)].first, bottom = columns[static_cast<std::size_t>(first)].second;
    for (long i = first; i <= last && columns[static_cast<std::size_t>(i)].first >= 0; ++i) {
        top = std::min(top, columns[static_cast<std::size_t>(i)].first);
        bottom = std::max(bottom, columns[static_cast<std::size_t>(i)].second);
    }
    ink.firstLetterHeight = static_cast<double>(bottom - top + 1) / scale;
    return ink;
}

}  // namespace

// A long channel name chosen from the Daily Picks' list shows whole in the web videos' first segment, drawn
// smaller than the bar's other titles rather than cut in its middle.
TEST(WebVideoSegmentsJourney, ALongChannelNameShowsWholeInItsSegment) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeyOpenWebVideos(app));
    ASSERT_TRUE(app.tapAndSettle(kChannelsSegment, "channels"));
    ASSERT_TRUE(app.tapAndSettle(kNewAndPopularRow, "new-and-popular"));
    // The channel's videos load below the bar meanwhile.
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), {0, 60, 320, 50}));
    const TitleInk title = titleInk(app.capture("chosen"), kChannelsSegmentArea);
    ASSERT_GT(title.firstLetterHeight, 0) << "a title in the segment";
    // At the bar's 13 points its capital "N" stands 9.4 points high; the whole title fits at about 10.5.
    EXPECT_LT(title.firstLetterHeight, 8.5) << "the title drawn smaller";
    EXPECT_GE(title.left, kChannelsSegmentArea.x + 2) << "the title inside its segment";
    EXPECT_LE(title.right, kChannelsSegmentArea.x + kChannelsSegmentArea.width - 2) << "the title inside its segment";
    app.closeAndExpectCleanExit();
}
