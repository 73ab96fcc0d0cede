// Other devices on the network as a person meets them, with the program in a private network of its own
// (two linked interfaces, Avahi on them): a storage drive that answers the broadcast is asked for its
// files, is listed among the devices and its screen shows them; a drive that answers every range with
// the whole file plays a video whose index comes first, and one whose index comes last ends in the
// playback error; another phone of the same person, announced with that person's hashed user, takes a
// video of this phone sent to it, also when the transfer was kept across a relaunch; a phone whose listing
// runs on past what a listing may hold is cut, not asked again at once, and its page says so; a download
// that failed part way is finished, by its Retry, into the file it began.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_media_server_peer.h"

namespace {

using namespace journey_network_peers;
using namespace journey_screens;

// The "View your devices" tile of an empty library's Recent screen.
constexpr CGPoint kEmptyRecentDevicesTile{82, 488};
// A device screen's first two tiles, side by side.
constexpr CGPoint kDeviceFirstTile{82, 147};
constexpr CGPoint kDeviceSecondTile{238, 147};
// The player's picture, between its dark bands.
constexpr JourneyRegion kPlayerPicture{0, 170, 320, 230};

// The end of a transfer: the program settles with no failure's alert in the capture named, and closes cleanly.
void expectTheTransferEndsWithoutAFailure(JourneyApp& app, const std::string& capture) {
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture(capture))) << "no transfer failure";
    app.closeAndExpectCleanExit();
}

}  // namespace

// "transfer" of the phone's own video to Ann's phone: Pat's other phone takes the upload signed for Pat,
// every byte of the video committed, and the program runs on.
TEST(DevicesJourney, AVideoOfThePhoneIsTransferredToAnotherPhoneOfTheSameUser) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork ann;
    ASSERT_TRUE(ann.announced());
    ASSERT_NO_FATAL_FAILURE(ann.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(ann.transferTheVideoToThePhone());
    EXPECT_TRUE(ann.app.waitFor("the video on the other phone", [&] { return ann.received(); }, std::chrono::seconds(40)))
        << ann.requestsMade() << ann.app.log();
    ann.expectUploadRequestsSignedForTheUser();
    ASSERT_NO_FATAL_FAILURE(expectTheTransferEndsWithoutAFailure(ann.app, "copied"));
}

// A transfer to the other phone kept across a relaunch: the first run ends while the phone holds the first
// chunk unanswered; the next launch finds the phone on the network again, resumes the transfer and the phone
// commits the whole video.
TEST(DevicesJourney, AKeptTransferToAnotherPhoneResumesAtTheNextLaunch) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork ann;
    ASSERT_TRUE(ann.announced());
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "{}");
    held.hold = true;
    held.closeUnanswered = true;
    ann.phone.uploads().script(LoopbackChunkedUploadReceiver::Step::Chunk, held);
    ASSERT_NO_FATAL_FAILURE(ann.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(ann.transferTheVideoToThePhone());
    ASSERT_TRUE(ann.app.waitFor("the first chunk sent", [&] { return !ann.phone.uploads().chunkRequests().empty(); }))
        << ann.requestsMade() << ann.app.log();
    ASSERT_TRUE(ann.app.waitForStill());
    ann.app.capture("sending");
    ann.app.closeAndExpectCleanExit();
    ann.phone.peer().release();

    ASSERT_TRUE(ann.app.launch());
    EXPECT_TRUE(ann.app.waitFor("the kept transfer's video on the other phone", [&] { return ann.received(); }, std::chrono::seconds(40)))
        << ann.requestsMade() << ann.app.log();
    ann.expectUploadRequestsSignedForTheUser();
    ASSERT_NO_FATAL_FAILURE(declineTheResumedTransfersInTheBackground(ann.app));
    ASSERT_NO_FATAL_FAILURE(expectTheTransferEndsWithoutAFailure(ann.app, "copied"));
}

TEST(DevicesJourney, ADriveThatAnswersTheBroadcastIsListed) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    LoopbackMediaAPIPeer drive("0.0.0.0", 80);
    drive.setResponder([](const LoopbackMediaAPIRequest& request) { return driveAnswer(request, {{"beach.mp4", 4096}}); });
    auto broadcast = std::make_shared<BroadcastDrive>();
    ASSERT_TRUE(broadcast->start(2650));
    JourneyHome home;
    journeyPassFirstRun(home);
    home.writeDefaults({{"isRuzizoUDPDiscoveryEnabled", Value(true)}, {"ruzizoUDPLocalPort", Value(2651)}});
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    app.capture("launched");
    EXPECT_TRUE(app.waitFor("the drive's listing request", [&] { return drivePeerListed(drive); }, std::chrono::seconds(30)))
        << drive.requestCount() << " requests reached the drive\n" << app.log();
    // The devices screen, reached from the empty library's devices tile, lists it; chosen, its screen
    // shows its top folder, which holds the file.
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kEmptyRecentDevicesTile, "devices"));
    ASSERT_TRUE(app.tapAndSettle(kDeviceListFirstDevice, "the-drive"));
    app.closeAndExpectCleanExit();
}

// Download to iPhone of the server's item: the server is asked for the file's address and then for the
// file, which lands in Downloads, and the program runs on.
TEST(DevicesJourney, AnItemOfADesktopServerIsDownloadedFromItsSheet) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    DesktopServerOnTheNetwork den;
    ASSERT_TRUE(den.announced());
    ASSERT_NO_FATAL_FAILURE(den.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(den.openTheItemsSheet());
    den.app.tap(itemSheetRow(den.app.picture(), 2));
    EXPECT_TRUE(den.app.waitFor("the downloaded file", [&] { return den.downloaded(); }, std::chrono::seconds(30)))
        << den.app.log();
    EXPECT_TRUE(den.served(DesktopServerOnTheNetwork::kAddressPath));
    EXPECT_TRUE(den.served(DesktopServerOnTheNetwork::kFilePath));
    ASSERT_NO_FATAL_FAILURE(expectTheTransferEndsWithoutAFailure(den.app, "downloaded"));
}

// A download from the server kept across a relaunch: the first run ends while the server has not named
// the file's address; the next launch finds the server on the network again, resumes the download and
// completes it, and the program runs on.
TEST(DevicesJourney, AKeptDownloadFromADesktopServerResumesAtTheNextLaunch) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    DesktopServerOnTheNetwork den;
    ASSERT_TRUE(den.announced());
    LoopbackMediaAPIAnswer silent;
    silent.hold = true;
    silent.closeUnanswered = true;
    den.server.peer().script("GET", DesktopServerOnTheNetwork::kAddressPath, silent);
    ASSERT_NO_FATAL_FAILURE(den.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(den.openTheItemsSheet());
    den.app.tap(itemSheetRow(den.app.picture(), 2));
    ASSERT_TRUE(den.app.waitFor("the file's address asked", [&] { return den.served(DesktopServerOnTheNetwork::kAddressPath); }));
    ASSERT_TRUE(den.app.waitForStill());
    den.app.capture("downloading");
    den.app.closeAndExpectCleanExit();
    den.server.peer().release();

    ASSERT_TRUE(den.app.launch());
    EXPECT_TRUE(den.app.waitFor("the kept download's file", [&] { return den.downloaded(); }, std::chrono::seconds(40)))
        << den.requestsMade() << den.app.log();
    EXPECT_TRUE(den.served(DesktopServerOnTheNetwork::kFilePath));
    ASSERT_NO_FATAL_FAILURE(declineTheResumedTransfersInTheBackground(den.app));
    ASSERT_NO_FATAL_FAILURE(expectTheTransferEndsWithoutAFailure(den.app, "downloaded"));
}

// The drive serves its files as a plain web server does that knows no ranges: every request, "Range:
// bytes=0-" included, is answered 200 with the whole file. The video whose index comes first plays to its
// end with a moving picture; the one whose index comes last cannot be read without going back in it, and
// ends in the playback error's alert instead of a player left dark.
TEST(DevicesJourney, ADriveThatAnswersRangesWithTheWholeFile) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    const std::string indexLast = makeJourneyMP4("beach.mp4", 6);
    const std::string indexFirst = makeJourneyIndexFirstCopy(indexLast, "harbour.mp4");
    ASSERT_FALSE(indexFirst.empty());
    const std::map<std::string, std::string> files{{"/beach.mp4", journeyFileBytes(indexLast)}, {"/harbour.mp4", journeyFileBytes(indexFirst)}};
    LoopbackMediaAPIPeer drive("0.0.0.0", 80);
    drive.setResponder([&files](const LoopbackMediaAPIRequest& request) -> std::optional<LoopbackMediaAPIAnswer> {
        if (request.method == "GET") {
            // The played file's path comes with the leading slash of its folder doubled.
            const std::string path = request.path.rfind("//", 0) == 0 ? request.path.substr(1) : request.path;
            const auto file = files.find(path);
            if (file == files.end()) return std::nullopt;
            // As the player asks, the connection closes after the file.
            LoopbackMediaAPIAnswer whole;
            whole.headers.emplace_back("Content-Type", "video/mp4");
            whole.headers.emplace_back("Connection", "close");
            whole.body = file->second;
            whole.cutAfterBytes = whole.body.size();
            return whole;
        }
        return driveAnswer(request, {{"beach.mp4", files.at("/beach.mp4").size()}, {"harbour.mp4", files.at("/harbour.mp4").size()}});
    });
    auto broadcast = std::make_shared<BroadcastDrive>();
    ASSERT_TRUE(broadcast->start(2650));
    JourneyHome home;
    journeyPlayingHome(home);
    home.writeDefaults({{"isRuzizoUDPDiscoveryEnabled", Value(true)}, {"ruzizoUDPLocalPort", Value(2651)}});
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitFor("the drive's listing request", [&] { return drivePeerListed(drive); }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kEmptyRecentDevicesTile, "devices"));
    ASSERT_TRUE(app.tapAndSettle(kDeviceListFirstDevice, "the-drive"));
    ASSERT_TRUE(app.tapAndSettle(kDeviceFirstTile, "its-folder"));

    app.tap(kDeviceFirstTile);
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(app.waitForPicture("the index-first video's picture", [](const UIRenderedPicture& picture) {
        return journey_picture::detail(picture, kPlayerPicture) > 0.05;
    }));
    const UIRenderedPicture shown = app.capture("index-first-playing");
    ASSERT_TRUE(app.waitForChange("the picture to move", shown, kPlayerPicture, 0.002, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForPicture("the folder at the video's end", showsLibraryScreen, std::chrono::seconds(20)));
    ASSERT_TRUE(app.waitForStill());

    // The player may come and go between two looks at the window: the error follows as soon as the file
    // has been read through.
    app.tap(kDeviceSecondTile);
    ASSERT_TRUE(app.waitForPicture("the playback error", showsAlert));
    app.capture("index-last-error");
    ASSERT_TRUE(app.tapAndSettle({kAlertSingleButton, alertButtonRow(app.picture())}, "error-dismissed"));
    EXPECT_TRUE(showsLibraryScreen(app.picture()));
    app.closeAndExpectCleanExit();
}

// The server's item played from its sheet (its bytes are no video: the player says so and closes), then
// copied to the cloud from its sheet: the server's file reaches the cloud's upload whole, and the program
// runs on.
TEST(DevicesJourney, AnItemOfADesktopServerIsPlayedAndCopiedToTheCloud) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    DesktopServerOnTheNetwork den;
    ASSERT_TRUE(den.announced());
    ASSERT_NO_FATAL_FAILURE(den.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(den.openTheItemsSheet());
    den.app.tap(itemSheetRow(den.app.picture(), 0));
    ASSERT_TRUE(den.app.waitFor("the stream's address asked", [&] {
        return den.served(DesktopServerOnTheNetwork::kAddressPath);
    }));
    ASSERT_TRUE(den.app.waitForPicture("the player's error", showsAlert));
    ASSERT_TRUE(den.app.waitForStill());
    den.app.capture("not-a-video");
    ASSERT_TRUE(den.app.tapAndSettle({kAlertSingleButton, alertButtonRow(den.app.picture())}, "played"));

    ASSERT_NO_FATAL_FAILURE(den.app.waitForStill());
    ASSERT_TRUE(den.app.tapAndSettle(kCollectionItemMore, "the-items-sheet-again"));
    den.app.tap(itemSheetRow(den.app.picture(), 3));
    EXPECT_TRUE(den.app.waitFor("the copy in the cloud", [&] {
        for (const auto& upload : den.cloud.chunkedUploads().uploads())
            if (upload.committed && upload.bytes == LoopbackMediaServerPeer::fileBytes("user-a-0")) return true;
        return false;
    }, std::chrono::seconds(40))) << den.requestsMade() << den.app.log();
    ASSERT_NO_FATAL_FAILURE(expectTheTransferEndsWithoutAFailure(den.app, "copied"));
}

// The server's item renamed, added to a new collection and shared from its sheet: the server takes the
// new title; the collection, made in the cloud, holds the item's copy there, the server's file uploaded
// whole; the link of the copy is asked for and lands on the clipboard; the program runs on throughout.
TEST(DevicesJourney, AnItemOfADesktopServerIsRenamedAddedToACollectionAndShared) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    DesktopServerOnTheNetwork den;
    ASSERT_TRUE(den.announced());
    ASSERT_NO_FATAL_FAILURE(den.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(den.openTheItemsSheet());
    ASSERT_TRUE(den.app.tapAndSettle(itemSheetRow(den.app.picture(), 5), "rename-form"));
    den.app.type("Harbour");
    den.app.tap(kRenameConfirm);
    EXPECT_TRUE(den.app.waitFor("the new title on the server", [&] { return den.server.renamedTitles()["user-a-0"] == "Harbour"; }))
        << den.requestsMade() << den.app.log();
    ASSERT_TRUE(den.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(den.app.capture("renamed"))) << "no rename failure";

    ASSERT_TRUE(den.app.tapAndSettle(kCollectionItemMore, "the-items-sheet-again"));
    ASSERT_TRUE(den.app.tapAndSettle(itemSheetRow(den.app.picture(), 4), "add-to-collection"));
    den.app.type("Trips");
    den.app.tap(kAddToCollectionAdd);
    EXPECT_TRUE(den.app.waitFor("the collection made", [&] { return den.cloud.collectionIDs().size() == 1; }))
        << den.requestsMade() << den.app.log();
    if (den.cloud.collectionIDs().size() == 1) EXPECT_EQ(den.cloud.collectionTitle(den.cloud.collectionIDs().front()), "Trips");
    EXPECT_TRUE(den.app.waitFor("the copy in the collection", [&] {
        for (const auto& upload : den.cloud.chunkedUploads().uploads())
            if (upload.committed && upload.bytes == LoopbackMediaServerPeer::fileBytes("user-a-0") &&
                den.cloud.collectionsOf(upload.id) == den.cloud.collectionIDs())
                return true;
        return false;
    }, std::chrono::seconds(40))) << den.requestsMade() << den.app.log();
    ASSERT_TRUE(den.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(den.app.capture("added"))) << "no failure to add";

    ASSERT_TRUE(den.app.tapAndSettle(kCollectionItemMore, "the-items-sheet-once-more"));
    ASSERT_TRUE(den.app.tapAndSettle(itemSheetRow(den.app.picture(), 1), "share-channels"));
    den.app.tap(kShareSheetCopyLink);
    EXPECT_TRUE(den.app.waitFor("the link asked for", [&] {
        for (const auto& request : den.cloud.shareRequests())
            if (request.method == "GET" && request.path.find("/share/recipients/public/") != std::string::npos) return true;
        return false;
    })) << den.app.log();
    EXPECT_TRUE(den.app.waitFor("the cloud's link on the clipboard", [&] {
        return den.app.clipboardText().find(den.cloud.baseHostAndPort()) != std::string::npos;
    })) << den.app.clipboardText();
    ASSERT_TRUE(den.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(den.app.capture("link-copied"))) << "no failure to share";
    den.app.closeAndExpectCleanExit();
}

// The other phone's own video downloaded and renamed from its sheet: the phone is asked for the file's
// address and the file, which lands in Downloads whole, then takes the new title; the program runs on.
TEST(DevicesJourney, AnItemOfAnotherPhoneIsDownloadedAndRenamedFromItsSheet) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork ann;
    ann.phone.setLibraries({{PhoneOnTheNetwork::kPhoneID, "Ann's phone", "/", 1}});
    ASSERT_TRUE(ann.announced());
    ASSERT_NO_FATAL_FAILURE(ann.launchSignedIn(false));
    ASSERT_TRUE(ann.app.waitForStill());
    ann.app.capture("listed");
    ASSERT_NO_FATAL_FAILURE(ann.openItsVideosSheet());
    ann.app.tap(itemSheetRow(ann.app.picture(), 2));
    const std::string file = LoopbackMediaServerPeer::fileBytes("phone-2-0");
    EXPECT_TRUE(ann.app.waitFor("the downloaded file", [&] { return journeyDownloadsHolding(ann.home, file) > 0; }, std::chrono::seconds(30)))
        << ann.requestsMade() << ann.app.log();
    EXPECT_TRUE(ann.asked("/media_info/phone-2-0/url"));
    EXPECT_TRUE(ann.asked("/files/phone-2-0.mp4"));
    ASSERT_TRUE(ann.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(ann.app.capture("downloaded"))) << "no transfer failure";

    // Now on this phone too, the video's sheet offers no download: Rename is one row higher.
    ASSERT_TRUE(ann.app.tapAndSettle(kCollectionItemMore, "the-items-sheet-again"));
    ASSERT_TRUE(ann.app.tapAndSettle(itemSheetRow(ann.app.picture(), 4), "rename-form"));
    ann.app.type("Picnic");
    ann.app.tap(kRenameConfirm);
    EXPECT_TRUE(ann.app.waitFor("the new title on the phone", [&] { return ann.phone.renamedTitles()["phone-2-0"] == "Picnic"; }))
        << ann.requestsMade() << ann.app.log();
    ASSERT_TRUE(ann.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(ann.app.capture("renamed"))) << "no rename failure";
    ann.app.closeAndExpectCleanExit();
}

namespace {

// Another phone whose listing runs on past what a listing may hold (a chunked answer of 17 MiB): the
// program cuts it, holds nothing of it, does not ask for it again at the next status polls, and the
// phone's page says that its videos could not be listed.
TEST(DevicesJourney, APhoneWhoseListingRunsOnIsCutAndItsPageSaysSo) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork huge;
    LoopbackMediaAPIAnswer endless;
    endless.headers = {{"Content-Type", "application/json"}};
    endless.pieces.push_back("[");
    for (int piece = 0; piece < 17; ++piece) endless.pieces.push_back(std::string(std::size_t(1) << 20, ' '));
    huge.phone.peer().script("GET", "/media_info", endless);
    endless = {};
    ASSERT_TRUE(huge.announced());
    ASSERT_TRUE(huge.app.launch());
    ASSERT_TRUE(huge.app.waitForStill());
    const std::size_t start = huge.app.residentBytes();
    ASSERT_NO_FATAL_FAILURE(journeySignIn(huge.app, PhoneOnTheNetwork::kUser, "secret"));
    auto asked = [&](const std::string& path) {
        std::size_t count = 0;
        for (const auto& request : huge.phone.peer().requests()) count += request.path == path;
        return count;
    };
    ASSERT_TRUE(huge.app.waitFor("the phone's listing", [&] { return asked("/media_info") > 0; }, std::chrono::seconds(30)))
        << huge.requestsMade() << huge.app.log();
    // Three status polls answered after it: each of them would have asked for the listing again.
    const std::size_t polls = asked("/media_info/status");
    ASSERT_TRUE(huge.app.waitFor("three more status polls", [&] { return asked("/media_info/status") >= polls + 3; },
                                 std::chrono::seconds(40)));
    EXPECT_EQ(asked("/media_info"), 1u) << "the listing was asked for again\n" << huge.requestsMade();
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer its shadow memory and the quarantine of freed blocks set the resident size.
    EXPECT_LT(huge.app.residentBytes(), start + (std::size_t(96) << 20)) << "the cut listing is not kept";
#endif

    ASSERT_TRUE(huge.app.waitForStill());
    ASSERT_TRUE(huge.app.tapAndSettle(kSignedInRecentDevicesTile, "devices"));
    ASSERT_TRUE(huge.app.tapAndSettle(kDeviceListFirstDevice, "the-phone"));
    ASSERT_TRUE(huge.app.waitForPicture("the phone's notice", showsAlert));
    ASSERT_TRUE(huge.app.waitForStill());
    ASSERT_TRUE(huge.app.tapAndSettle({kAlertSingleButton, alertButtonRow(huge.app.picture())}, "notice-answered"));
    ASSERT_TRUE(huge.app.waitForStill(std::chrono::seconds(2)));
    huge.app.capture("listing-failed");
    huge.app.closeAndExpectCleanExit();
}

}  // namespace

namespace {

// Files under the home's Downloads folder.
std::size_t filesInDownloads(const JourneyHome& home) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.documents() + "/Downloads", error))
        count += entry.is_regular_file();
    return count;
}

// A download from the server that fails part way: the server goes away while the file comes (the file's
// answer ends after 400 bytes, and asked again for its address it does not answer). The person chooses
// Retry on the failure's alert once it is back: the rest of the file is asked for by range into the file
// begun, and Downloads holds that one file, byte for byte the server's.
TEST(DevicesJourney, ARetryAfterTheServerCameBackFinishesTheFileItBegan) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    DesktopServerOnTheNetwork den;
    ASSERT_TRUE(den.announced());
    // The file's first answer waits, then sends 400 bytes and the connection ends.
    LoopbackMediaAPIAnswer cut;
    cut.hold = true;
    cut.makeOnRelease = [] {
        LoopbackMediaAPIAnswer answer;
        answer.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}};
        answer.body = LoopbackMediaServerPeer::fileBytes("user-a-0");
        answer.cutAfterBytes = 400;
        return answer;
    };
    den.server.peer().script("GET", DesktopServerOnTheNetwork::kFilePath, cut);
    ASSERT_NO_FATAL_FAILURE(den.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(den.openTheItemsSheet());
    den.app.tap(itemSheetRow(den.app.picture(), 2));
    ASSERT_TRUE(den.app.waitFor("the file asked for", [&] { return den.served(DesktopServerOnTheNetwork::kFilePath); }));
    // Asked again for the file's address after the cut, the server is gone.
    LoopbackMediaAPIAnswer gone;
    gone.closeUnanswered = true;
    den.server.peer().script("GET", DesktopServerOnTheNetwork::kAddressPath, gone);
    den.server.peer().release();
    ASSERT_TRUE(den.app.waitForPicture("the failure's alert", showsAlert, std::chrono::seconds(30))) << den.requestsMade() << den.app.log();
    ASSERT_TRUE(den.app.waitForStill());
    const UIRenderedPicture failed = den.app.capture("download-failed");
    EXPECT_EQ(filesInDownloads(den.home), 1u) << "the file begun";

    den.app.tap({kAlertLeftButton, alertButtonRow(failed)});
    EXPECT_TRUE(den.app.waitFor("the whole file", [&] { return den.downloaded(); }, std::chrono::seconds(30)))
        << den.requestsMade() << den.app.log();
    std::string range;
    for (const auto& request : den.server.peer().requests())
        if (request.path == DesktopServerOnTheNetwork::kFilePath) range = request.header("range");
    EXPECT_EQ(range, "bytes=400-") << "the retry asked for the rest";
    ASSERT_NO_FATAL_FAILURE(expectTheTransferEndsWithoutAFailure(den.app, "downloaded"));
    EXPECT_EQ(filesInDownloads(den.home), 1u) << "one file, not a second beside it";
}

}  // namespace
