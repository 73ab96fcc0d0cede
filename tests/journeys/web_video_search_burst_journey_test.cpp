// The web-video search typed into as a script types, 500 characters at 8 ms a key to a service that answers
// a search only when the next one comes, and at a person's pace while the service holds every connection
// open without a byte: each keystroke's search supersedes the one before on its way, and afterwards the
// program still works. Another search is answered, and a video of the library
// plays with a moving picture.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/journey_web_videos.h"
#include "tests/support/loopback_query.h"
#include "tests/support/loopback_web_video_service.h"

namespace {

using namespace std::chrono_literals;
using namespace journey_screens;
using namespace journey_web_videos;

constexpr const char* kSearchPath = "/api/search.json";
// The Cancel beside the side menu's search field while it is edited.
constexpr CGPoint kSearchCancelButton{245, 42};
// The first row of the results: its title, in dark text on the white list.
constexpr JourneyRegion kFirstResultTitle{60, 80, 200, 28};
// The middle of the player's picture (a 4:3 video across the width at the screen's middle).
constexpr JourneyRegion kPlayedPicture{20, 190, 280, 180};

class WebVideoSearchBurstJourney : public WebVideoJourneyFixture {
protected:
    void SetUp() override {
        WebVideoJourneyFixture::SetUp();
        if (IsSkipped()) return;
        journeyPlayingHome(home);
        clip = makeJourneyMP4("burst.mp4", 20);
        ASSERT_FALSE(clip.empty());
    }

    // Letters to type, as many as asked.
    static std::string letters(std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
        return text;
    }

    // Types the text into the field being edited, a key at each pace.
    void typeAtPace(const std::string& text, std::chrono::milliseconds pace) {
        app.type(text, pace);
        typed += text;
    }

    bool searchedForWhatWasTyped() const {
        for (const auto& request : web.requestsTo(kSearchPath))
            if (loopbackQueryOf(request.target)["q"] == typed) return true;
        return false;
    }

    // The program started with the library's video on Recent, and the side menu's search field edited.
    void launchAndStartTyping() {
        ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "burst.mp4"}}));
        ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
        ASSERT_TRUE(app.tapAndSettle(kMenuSearchBar, "search-field"));
    }

    // The service answers each of so many searches only when the next one comes, as a service slower than
    // the keys does: each of them but the last is superseded while its answer is on its way.
    void answerEachSearchWhenTheNextComes(std::size_t searches) {
        for (std::size_t i = 0; i < searches; ++i) {
            LoopbackMediaAPIAnswer answer;
            answer.hold = true;
            answer.holdKey = "search-" + std::to_string(i);
            if (i > 0) answer.releasesHeld = "search-" + std::to_string(i - 1);
            answer.makeOnRelease = [results = results] { return LoopbackMediaAPIAnswer::json(200, results->body()); };
            web.peer().script("GET", kSearchPath, answer);
        }
    }

    // One more letter, which the service answers with another video: it is asked for the whole text, and
    // the other video's title takes the first row.
    void expectAnotherSearchAnswered(const std::string& capture) {
        const UIRenderedPicture before = app.picture();
        const std::string other = "[" + LoopbackWebVideoService::record("s2", web.pageURL("v2"), "Puppies at last", R"("host_id":"h2")") + "]";
        web.setSearchResults(other);
        results->setBody(other);
        typeAtPace("z", 0ms);
        ASSERT_TRUE(app.waitFor("the search for the whole text", [&] { return searchedForWhatWasTyped(); })) << app.log();
        web.peer().release();
        ASSERT_TRUE(app.waitForPicture("the other video's title", [&](const UIRenderedPicture& picture) {
            return journey_picture::differingFraction(before, picture, kFirstResultTitle) > 0.05 &&
                   journey_picture::detail(picture, kFirstResultTitle) > 0.05;
        })) << app.log();
        ASSERT_TRUE(app.waitForStill());
        app.capture(capture);
    }

    // From the search to Recent, where the library's video plays with a moving picture.
    void expectTheVideoPlays(const std::string& capture) {
        ASSERT_TRUE(app.tapAndSettle(kSearchCancelButton, capture + "-search-ended"));
        ASSERT_TRUE(app.tapAndSettle(kMenuRecent, capture + "-recent"));
        ASSERT_TRUE(journeyTapPlay(app));
        ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
        const UIRenderedPicture first = app.picture();
        ASSERT_TRUE(app.waitForPicture("the picture moving", [&](const UIRenderedPicture& picture) {
            return journey_picture::differingFraction(first, picture, kPlayedPicture) > 0.01;
        })) << app.log();
        app.capture(capture);
    }

    // What the held answers of the searches hold when they go.
    class HeldResults {
    public:
        std::string body() {
            std::lock_guard lock(mutex_);
            return body_;
        }
        void setBody(std::string body) {
            std::lock_guard lock(mutex_);
            body_ = std::move(body);
        }

    private:
        std::mutex mutex_;
        std::string body_ = "[]";
    };

    std::string clip;
    std::string typed;
    std::shared_ptr<HeldResults> results = std::make_shared<HeldResults>();
};

}  // namespace

TEST_F(WebVideoSearchBurstJourney, FiveHundredKeysAt8msLeaveSearchAndPlaybackWorking) {
    ASSERT_NO_FATAL_FAILURE(launchAndStartTyping());
    answerEachSearchWhenTheNextComes(500);
    typeAtPace(letters(500), 8ms);
    ASSERT_TRUE(app.waitForStill());
    app.capture("after-the-burst");
    ASSERT_NO_FATAL_FAILURE(expectAnotherSearchAnswered("answered"));
    ASSERT_NO_FATAL_FAILURE(expectTheVideoPlays("playing"));
    app.closeAndExpectCleanExit();
}

// More keys than the machine has processors, each one's search held by the service until the next
// supersedes it; the service then answers again.
TEST_F(WebVideoSearchBurstJourney, APersonsTypingWhileTheServiceHoldsItsConnectionsLeavesSearchAndPlaybackWorking) {
    ASSERT_NO_FATAL_FAILURE(launchAndStartTyping());
    web.peer().setFault(LoopbackPeerFault::Stall);
    const std::size_t keys = std::thread::hardware_concurrency() + 5;
    typeAtPace(letters(keys), 250ms);
    ASSERT_TRUE(app.waitFor("the search for the whole text", [&] { return searchedForWhatWasTyped(); })) << app.log();
    app.capture("held-by-the-service");
    web.peer().setFault(LoopbackPeerFault::Healthy);
    ASSERT_NO_FATAL_FAILURE(expectAnotherSearchAnswered("answered-again"));
    ASSERT_NO_FATAL_FAILURE(expectTheVideoPlays("playing"));
    app.closeAndExpectCleanExit();
}
