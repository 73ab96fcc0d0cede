// The details sheet of a search result's video, opened from the side menu's search, with another phone of
// the same person on the private network: "Copy To…" lists that phone, and Send copies the video there as
// the selection bar's transfer does; the phone takes the whole video signed for the person and the program
// runs on.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_network_peers;
using namespace journey_screens;

// The side menu's search bar and the first result, which opens the result's details sheet.
constexpr CGPoint kMenuSearchBar{120, 42};
constexpr CGPoint kFirstSearchResult{120, 94};
// The details sheet's buttons of a video of the phone while another phone is connected: Share, Upload to
// the cloud, add to collection, then "Copy To…", one under the other.
constexpr CGPoint kDetailsCopyTo{160, 387};

TEST(DetailsSheetJourney, AVideoOfThePhoneIsCopiedToAnotherPhoneWithCopyTo) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork ann;
    ASSERT_TRUE(ann.announced());
    ASSERT_NO_FATAL_FAILURE(ann.launchSignedIn());
    JourneyApp& app = ann.app;
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    app.tap(kMenuSearchBar);
    app.type("Fixture");
    app.key("Return");
    ASSERT_TRUE(app.waitForStill());
    app.capture("search-results");
    ASSERT_TRUE(app.tapAndSettle(kFirstSearchResult, "details"));
    ASSERT_TRUE(app.tapAndSettle(kDetailsCopyTo, "the-devices-to-send-to"));
    ASSERT_TRUE(app.tapAndSettle(kTransferOptionsSend, "sent"));
    EXPECT_TRUE(app.waitFor("the video on the other phone", [&] { return ann.received(); }, std::chrono::seconds(40)))
        << ann.requestsMade() << app.log();
    ann.expectUploadRequestsSignedForTheUser();
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture("copied"))) << "no transfer failure";
    app.closeAndExpectCleanExit();
}

}  // namespace
