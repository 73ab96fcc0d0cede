/*
 * Runs the share manager against simulated devices and checks what reaches them and what comes
 * back. A typical test starts a share, pumps the main queue until a device has received the
 * request, answers it, and then waits for the finished notification. The checks cover the entries
 * of the batch, the banner or alert shown, the completion block and the table stored in the user
 * defaults. Restarts in the middle of a share show that stored batches and records can still be
 * completed.
 */
#include "app/FacebookManager/KZShareManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/FacebookManager/KZItemDataPersistentStore.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/property_list.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/child_checks.h"
#include "tests/support/share_test_world.h"

using namespace action_test;

namespace {

// Holds one simulated world per test and builds items that differ in where they live, since the
// manager chooses a share's route by that.
class ShareManagerTest : public ::testing::Test {
protected:
    // A phone item with a file address but no web link. The duration can be set because the
    // manager's order of sharing depends on it.
    KZMediaItemPtr local(const std::string& title, double seconds = 60) {
        return share.world.item(share.world.phone, title,
                                {{KZMediaItemPropertyPlaybackDuration, seconds},
                                 {KZMediaItemPropertyAssetURL, "file:///videos/" + title + ".mp4"}});
    }
    KZMediaItemPtr onCloud(const std::string& title) {
        return share.world.item(share.world.cloud, title, {{KZMediaItemPropertyGlobalPersistentID, "gpid." + title}});
    }
    KZMediaItemPtr webVideo(const std::string& title) {
        return share.world.item(share.world.webVideo, title, {{KZMediaItemPropertyShareURL, "https://web.example/watch/" + title}});
    }
    // The item has its own Facebook address, so it can be shared on each channel without asking
    // the cloud for a link.
    KZMediaItemPtr onFacebook(const std::string& title) {
        return share.world.item(share.world.facebook, title, {{KZMediaItemPropertyShareURL, "https://fb.example/v/" + title}});
    }
    bool called(const std::string& call) const {
        return std::find(share.world.calls.begin(), share.world.calls.end(), call) != share.world.calls.end();
    }
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        // The rfind call with position 0 can match only at the start of the text, which makes it a
        // prefix test. The order of the calls is kept, so tests can compare sequences.
        for (const auto& call : share.world.calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }
    // The domain "test" is not a network error domain, so the manager treats such a failure as a
    // refusal and keeps the share's own alert text.
    static NSErrorPtr failure(const std::string& text) {
        return NSError::errorWithDomain("test", 7, {{NSLocalizedDescriptionKey, text}});
    }
    // The state of every entry of the finished batch, "<title> <destination> <state>", sorted.
    static std::vector<std::string> states(const ValueDictionary& userInfo) {
        std::vector<std::string> found;
        const auto it = userInfo.find(KZShareManagerSharingItemArrayKey);
        if (it == userInfo.end() || !it->second.asArray()) return found;
        for (const Value& entry : *it->second.asArray()) {
            std::string state = entry[KZShareManagerSharingItemShareStateKey].stringValue();
            // A state that is none of the three named ones is shown as Pending, so a missing state
            // appears as a difference in the comparison.
            state = state == KZShareManagerSharingItemShareStateFinished  ? "Finished"
                    : state == KZShareManagerSharingItemShareStateFailed  ? "Failed"
                    : state == KZShareManagerSharingItemShareStateSkipped ? "Skipped"
                                                                          : "Pending";
            found.push_back(entry[KZShareManagerSharingItemTitleKey].stringValue() + " " +
                            entry[KZShareManagerSharingItemDestinationKey].stringValue() + " " + state);
        }
        // Sorted because the order of the entries follows their identifiers in the batch and says
        // nothing about the order of sharing. Expected lists must therefore be written in sorted
        // order too.
        std::sort(found.begin(), found.end());
        return found;
    }

    ShareTestWorld share{"share-manager"};
};

// A web video already has a public address and goes out through the mail service. The same video
// joined with a copy on the cloud takes the cloud's own share instead.
TEST_F(ShareManagerTest, MailRouteForPublicItemsAndCloudShareForTheRest) {
    auto web = webVideo("Clip");
    share.world.webVideo->shortLinks["https://web.example/watch/Clip"] = "https://sho.rt/c";
    share.manager->shareMediaItems({web}, {shareRecipient("ann@example.org")}, std::string("look"), KZShareDestinationEmail, 2,
                                   std::nullopt, {});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.mailer->requests.empty(); }));
    const auto& mail = share.mailer->requests.front();
    // The mail carries the full address although a short link for it was registered just above.
    EXPECT_EQ(mail.url.absoluteString(), "https://web.example/watch/Clip");
    EXPECT_EQ(mail.recipients, std::vector<std::string>{"ann@example.org"});
    EXPECT_EQ(mail.senderEmail, std::optional<std::string>("wanda@example.org"));
    EXPECT_EQ(mail.senderName, std::optional<std::string>("Wanda World"));
    EXPECT_EQ(mail.message, std::optional<std::string>("look"));
    EXPECT_TRUE(share.world.cloud->shares.empty());
    // No test code answers the mail here; the batch finishes once the mailer's result has been
    // recorded.
    ASSERT_TRUE(share.pumpUntilFinished());
    EXPECT_EQ(states(share.finished[0]), std::vector<std::string>{"Clip 1 Finished"});
    EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(KZLocalizedFormat("SHAREMANAGER_SUCCESSFUL_SHARE_SINGLE", {"Clip"})));

    // The same clip with a copy on the cloud goes through the cloud's share.
    auto both = ActionTestWorld::virtualItem({onCloud("Clip"), web});
    share.manager->shareMediaItems({both}, {shareRecipient("ann@example.org")}, std::nullopt, KZShareDestinationEmail, 2,
                                   std::nullopt, {});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.cloud->shares.empty(); }));
    EXPECT_EQ(share.world.cloud->shares[0].emails, std::vector<std::string>{"ann@example.org"});
    // The count is still 1, so the second share did not use the mail service in addition to the
    // cloud.
    EXPECT_EQ(share.mailer->requests.size(), 1u);
}

// A share of items stored in the library, each way: the batch's entries are read from the items on the
// main queue, their library's, before the share queue records them, and every channel is reached. In a
// process of its own: a read off the library's queue ends the process.
TEST_F(ShareManagerTest, StoredItemsAreReadOnTheirLibrarysQueue) {
    // In this style the child starts the test program anew and runs only this test. A plain fork
    // would copy a process whose other threads, such as those serving queues, do not exist in the
    // child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement passes only if the child ends with code 0. Two items on five destinations must
    // give 2 x 5 = 10 entries, five of them with the cloud item's persistent identifier.
    EXPECT_EXIT(
        {
            ChildChecks checks;
            auto cloudItem = share.world.storedItem(share.world.cloud, "Reef");
            auto phoneItem = share.world.storedItem(share.world.phone, "Garden",
                                                    {{KZMediaItemPropertyAssetURL, "file:///videos/Garden.mp4"}});
            checks.check(cloudItem && phoneItem, "no stored items");
            if (!cloudItem || !phoneItem) checks.exit();
            share.manager->shareMediaItems({cloudItem, phoneItem}, {shareRecipient("ann@example.org")}, std::string("look"),
                                           KZShareDestinationEmail | KZShareDestinationFacebook | KZShareDestinationTwitter |
                                               KZShareDestinationPublicLink | KZShareDestinationTextMessageLink,
                                           2, std::nullopt, {});
            checks.check(ActionTestWorld::pumpUntil([&] {
                             return share.world.cloud->shares.size() == 2 && share.world.cloud->linkRequests.size() >= 4;
                         }),
                         "the cloud was not asked for both items' shares and links");
            std::vector<std::string> entries;
            for (const auto& [identifier, entry] : share.onlyBatchEntries())
                entries.push_back(entry[KZShareManagerSharingItemTitleKey].stringValue() + " " +
                                  entry[KZShareManagerSharingItemIdentifierKey].stringValue());
            checks.check(entries.size() == 10, std::to_string(entries.size()) + " entries");
            checks.check(std::count(entries.begin(), entries.end(), "Reef pid.Reef." + share.world.cloud->identifier()) == 5,
                         "not the cloud item's persistent id");
            ActionTestWorld::pump();
            checks.exit();
        },
        testing::ExitedWithCode(0), "");
}

// Follows one destination through its routes: an item's own link, a cloud link posted on arrival,
// and a direct upload while the cloud is away. The finished batches add up over the test, so the
// number given to pumpUntilFinished grows with each part.
TEST_F(ShareManagerTest, FacebookRoutes) {
    // An item living on Facebook posts its own link.
    share.manager->shareMediaItems({onFacebook("Party")}, {}, std::string("hi"), KZShareDestinationFacebook, 2, std::nullopt, {});
    ASSERT_TRUE(share.pumpUntilFinished());
    EXPECT_TRUE(called("facebook.publishURL https://fb.example/v/Party hi"));

    // A local video with the cloud connected goes as a cloud link, posted when it arrives.
    auto video = local("Holiday");
    share.manager->shareMediaItems({video}, {}, std::string("see"), KZShareDestinationFacebook, 2, std::nullopt, {});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.cloud->linkRequests.empty(); }));
    EXPECT_EQ(share.world.cloud->linkRequests[0].network, 1);
    // Answering the request stands for the arrival of the link. The manager then takes the waiting
    // record from its store and posts the link with the message kept in it, which is why "see"
    // appears in the call below.
    share.world.cloud->answerLinkRequest(share.world.cloud->linkRequests[0], "https://cloud.example/s/holiday");
    ASSERT_TRUE(share.pumpUntilFinished(2));
    EXPECT_TRUE(called("facebook.publishURL https://cloud.example/s/holiday see"));
    // The text reads title, destination, state: the 2 is Facebook.
    EXPECT_EQ(states(share.finished[1]), std::vector<std::string>{"Holiday 2 Finished"});

    // With the cloud away it is uploaded to Facebook; a second share while that upload exists is skipped.
    share.world.cloud->setState(KZDeviceState_Disconnected);
    share.manager->shareMediaItems({video}, {}, std::string("again"), KZShareDestinationFacebook, 2, std::nullopt, {});
    // The upload is left unanswered here, so its batch stays open during the next share.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.transfers.requests.size() == 1; }));
    const auto& upload = share.world.transfers.requests[0];
    EXPECT_EQ(upload.destination, share.world.facebook);
    EXPECT_EQ(upload.purpose, KZDeviceMediaTransferPurposeSharing);
    EXPECT_EQ(upload.additionalProperties.at("message").stringValue(), "again");
    EXPECT_TRUE(upload.additionalProperties.count(KZDeviceUploadPropertySharePolicy));
    share.manager->shareMediaItems({video}, {}, std::nullopt, KZShareDestinationFacebook, 2, std::nullopt, {});
    // The skipped share finishes third, ahead of the upload that was started before it. The
    // upload's batch therefore becomes number four, at index 3.
    ASSERT_TRUE(share.pumpUntilFinished(3));
    EXPECT_EQ(states(share.finished[2]), std::vector<std::string>{"Holiday 2 Skipped"});
    // Still one transfer: the second request for the same video started no upload of its own.
    EXPECT_EQ(share.world.transfers.requests.size(), 1u);

    // The upload's end completes the first batch; an upload notice from another sender counts for nothing.
    ActionTestWorld::post(KZFacebookUploadFinishedNotification, share.world.cloud, {{KZFacebookUploadItemKey, Value(video)}});
    // Nothing is expected to happen, so there is no condition to wait for. The queues are given
    // time to run before the count is compared.
    share.settle();
    EXPECT_EQ(share.finished.size(), 3u);
    // Now the sender is the Facebook device, which the manager accepts, and the error in the
    // notification makes the open entry fail.
    ActionTestWorld::post(KZFacebookUploadFailedNotification, share.world.facebook,
                          {{KZFacebookUploadItemKey, Value(video)}, {KZFacebookUploadErrorKey, Value(failure("too big"))}});
    ASSERT_TRUE(share.pumpUntilFinished(4));
    EXPECT_EQ(states(share.finished[3]), std::vector<std::string>{"Holiday 2 Failed"});
    // One failed batch gives one alert; neither the skipped share nor the ignored notification
    // added another.
    EXPECT_EQ(ActionTestWorld::alerts().size(), 1u);
}

// The items are passed in a mixed order to show that the manager sorts them itself: the one with
// its own link comes first, then the cloud item, then the local videos with the shorter before the
// longer.
TEST_F(ShareManagerTest, ItemsRunInSharePriorityWithGroupIndexes) {
    auto facebookVideo = onFacebook("A-facebook");
    auto cloudItem = onCloud("B-cloud");
    auto longer = local("C-30s", 30);
    auto shorter = local("D-10s", 10);
    share.manager->shareMediaItems({longer, cloudItem, shorter, facebookVideo}, {shareRecipient("bo@example.org")}, std::nullopt,
                                   KZShareDestinationEmail, 2, std::nullopt, {});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->shares.size() == 3; }));
    // The Facebook item goes by mail and takes index 1 of 4. The three cloud shares continue the
    // same numbering with 2, 3 and 4, so the indexes run across both routes.
    ASSERT_EQ(share.mailer->requests.size(), 1u);
    EXPECT_EQ(share.mailer->requests[0].groupIndex, 1u);
    EXPECT_EQ(share.mailer->requests[0].groupCount, 4u);
    EXPECT_EQ(callsStartingWith("cloud.shareMediaItem"),
              (std::vector<std::string>{"cloud.shareMediaItem B-cloud 2/4", "cloud.shareMediaItem D-10s 3/4",
                                        "cloud.shareMediaItem C-30s 4/4"}));
    // The batch is complete only after the last of the three answers, since each entry waits for
    // its own.
    for (const auto& call : share.world.cloud->shares) share.world.cloud->answerShare(call);
    ASSERT_TRUE(share.pumpUntilFinished());
    EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(KZLocalizedFormat("SHAREMANAGER_SUCCESSFUL_SHARE_MULTI", {Value(4)})));
    // A completed batch is removed from the table.
    EXPECT_EQ(share.batchCount(), 0u);
}

// Both entries belong to one item, so the banner must use the single-item text although two
// results finished.
TEST_F(ShareManagerTest, OneItemOnTwoChannelsIsOneSuccessAndLinkBatchesShowNoBanner) {
    auto item = onFacebook("Concert");
    share.manager->shareMediaItems({item}, {shareRecipient("cy@example.org")}, std::nullopt,
                                   KZShareDestinationEmail | KZShareDestinationFacebook, 2, std::nullopt, {});
    ASSERT_TRUE(share.pumpUntilFinished());
    EXPECT_EQ(states(share.finished[0]), (std::vector<std::string>{"Concert 1 Finished", "Concert 2 Finished"}));
    EXPECT_EQ(ActionTestWorld::banners(), std::vector<std::string>{KZLocalizedFormat("SHAREMANAGER_SUCCESSFUL_SHARE_SINGLE", {"Concert"})});
    // Cleared so that the check for no banner further down concerns the link request alone.
    ActionTestWorld::clearBanners();

    std::optional<std::string> link;
    share.manager->shareMediaItems({item}, {}, std::nullopt, KZShareDestinationPublicLink, 0, "copy", {},
                                   [&](const std::optional<std::string>& publicLink) { link = publicLink; });
    ASSERT_TRUE(share.pumpUntilFinished(2));
    ActionTestWorld::pump();
    // The item's own address is handed to the completion block.
    EXPECT_EQ(link, std::optional<std::string>("https://fb.example/v/Concert"));
    EXPECT_TRUE(ActionTestWorld::banners().empty());
    EXPECT_EQ(share.finished[1].at(KZShareManagerSharingRequestIdentifierKey).stringValue(), "copy");
}

// The two failures come about at different times: Twitter is out of reach from the start, while
// mail fails only when the cloud answers. One alert must cover both.
TEST_F(ShareManagerTest, FailuresJoinTheirDestinationNames) {
    share.world.twitter->setState(KZDeviceState_Unreachable);
    share.manager->shareMediaItems({local("Trip")}, {shareRecipient("di@example.org")}, std::nullopt,
                                   KZShareDestinationEmail | KZShareDestinationTwitter, 2, std::nullopt, {});
    // The batch cannot finish yet, because its mail entry waits for the cloud.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.cloud->shares.empty(); }));
    share.world.cloud->answerShare(share.world.cloud->shares[0], failure("quota"));
    ASSERT_TRUE(share.pumpUntilFinished());
    EXPECT_EQ(states(share.finished[0]), (std::vector<std::string>{"Trip 1 Failed", "Trip 4 Failed"}));
    // Built the way the manager joins names: the first one, the localized comma, a space, the
    // second one. Mail comes first because its destination value 1 is lower than Twitter's 4.
    const std::string names = NSLocalizedString("SHAREMANAGER_DESTINATION_DEVICE_MAIL") + NSLocalizedString("SH_COMMA") + " " +
                              NSLocalizedString("SH_TWITTER");
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !ActionTestWorld::alerts().empty(); }));
    auto alert = ActionTestWorld::alerts().back();
    EXPECT_EQ(alert->title(), NSLocalizedString("SHAREMANAGER_FAILED_SHARE_TITLE"));
    EXPECT_EQ(alert->message(), KZLocalizedFormat("SHAREMANAGER_FAILED_SHARE_MULTI", {Value(2), names}));
    // The stored error is the cloud's, as text.
    const auto& entries = *share.finished[0].at(KZShareManagerSharingItemArrayKey).asArray();
    // The order of the two entries is not fixed by the test, so it looks for the description in
    // either of them.
    bool sawQuota = false;
    for (const Value& entry : entries)
        sawQuota |= entry[KZShareManagerSharingItemShareErrorKey][KZShareManagerErrorDescriptionKey].stringValue() == "quota";
    EXPECT_TRUE(sawQuota);
}

// A share the cloud did not answer at all says that the cloud cannot be reached, as other screens do; a
// share the cloud refused keeps the share's own text.
TEST_F(ShareManagerTest, AShareTheCloudDidNotAnswerSaysTheCloudCannotBeReached) {
    // The first two errors mean that no answer came from the cloud, and the third that the cloud
    // answered and refused. Only the last may keep the title of a failed share.
    const struct {
        const char* what;
        NSErrorPtr error;
        const char* title;
    } cases[] = {{"no connection to the cloud", NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCannotConnectToHost),
                  "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE"},
                 {"the cloud's time-out", NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut),
                  "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE"},
                 {"refused by the cloud", failure("quota"), "SHAREMANAGER_FAILED_SHARE_TITLE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is emptied in each round, so that the wait below is for this round's batch and
        // not met by an earlier one.
        share.finished.clear();
        // The simulated cloud keeps the shares of earlier rounds, so a new one shows as growth
        // beyond this number.
        const std::size_t before = share.world.cloud->shares.size();
        share.manager->shareMediaItems({local("Zero")}, {shareRecipient("di@example.org")}, std::nullopt, KZShareDestinationEmail, 2,
                                       std::nullopt, {});
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->shares.size() > before; }));
        share.world.cloud->answerShare(share.world.cloud->shares.back(), c.error);
        ASSERT_TRUE(share.pumpUntilFinished());
        ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !ActionTestWorld::alerts().empty(); }));
        auto alert = ActionTestWorld::alerts().back();
        EXPECT_EQ(alert->title(), NSLocalizedString(c.title));
        // Only the refused share names the item and the destination. The unreachable cases use one
        // fixed text without either.
        if (std::string(c.title) == "SHAREMANAGER_FAILED_SHARE_TITLE")
            EXPECT_EQ(alert->message(),
                      KZLocalizedFormat("SHAREMANAGER_FAILED_SHARE_SINGLE", {"Zero", NSLocalizedString("SHAREMANAGER_DESTINATION_DEVICE_MAIL")}));
        else
            EXPECT_EQ(alert->message(), NSLocalizedString("CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE"));
        // Each round waits for the list of alerts to become non-empty, so this round's alert is
        // dismissed before the next one starts.
        alert->dismissWithClickedButtonIndex(0, false);
    }
}

// With the cloud disconnected the share fails without an answer from a device. The failure must
// then appear as a local notification too, as the application is in the background and the setting
// allows it.
TEST_F(ShareManagerTest, BackgroundFailureAlsoPresentsALocalNotification) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "notifyWhenTransferInterrupted");
    auto application = UIApplication::sharedApplication();
    application->setApplicationState(UIApplicationState::Background);
    // The application object is shared by the tests in the process, so only the increase over this
    // count is checked.
    const std::size_t before = application->presentedLocalNotifications().size();
    share.world.cloud->setState(KZDeviceState_Disconnected);
    share.manager->shareMediaItems({local("Night")}, {shareRecipient("ed@example.org")}, std::nullopt, KZShareDestinationEmail, 2,
                                   std::nullopt, {});
    // The manager posts its finished notification after it has presented the local one, so the
    // count can be read once this wait succeeds.
    ASSERT_TRUE(share.pumpUntilFinished());
    // Set back before the next assertion, which leaves the test at once when it fails and would
    // otherwise keep the application in the background for later tests.
    application->setApplicationState(UIApplicationState::Active);
    ASSERT_EQ(application->presentedLocalNotifications().size(), before + 1);
    EXPECT_EQ(application->presentedLocalNotifications().back()->alertBody(),
              KZLocalizedFormat("SHAREMANAGER_FAILED_SHARE_SINGLE", {"Night", NSLocalizedString("SHAREMANAGER_DESTINATION_DEVICE_MAIL")}));
}

// The first half takes a link request to its completion block. The second half restarts the
// manager while a request is waiting and shows what survives.
TEST_F(ShareManagerTest, CopyLinkCompletesWithTheCloudLinkAlsoAcrossARestart) {
    auto video = local("Garden");
    std::optional<std::string> link;
    int calls = 0;
    share.manager->shareMediaItems({video}, {}, std::nullopt, KZShareDestinationPublicLink, 0, "copy", {},
                                   [&](const std::optional<std::string>& publicLink) { link = publicLink, ++calls; });
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->linkRequests.size() == 1; }));
    EXPECT_EQ(share.world.cloud->linkRequests[0].network, 4);
    // The request's identifier travels with the link request to the cloud.
    EXPECT_EQ(share.world.cloud->linkRequests[0].requestIdentifier, std::optional<std::string>("copy"));
    share.world.cloud->answerLinkRequest(share.world.cloud->linkRequests[0], "https://cloud.example/s/garden");
    ASSERT_TRUE(share.pumpUntilFinished());
    ActionTestWorld::pump();
    // The counter guards against a second call, which comparing the link alone would not reveal.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(link, std::optional<std::string>("https://cloud.example/s/garden"));

    // A restart between the request and the cloud's answer: the stored batch and record complete it.
    share.manager->shareMediaItems({video}, {}, std::nullopt, KZShareDestinationTextMessageLink, 0, "sms", {},
                                   [&](const std::optional<std::string>&) { ++calls; });
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->linkRequests.size() == 2; }));
    // The batch is saved on the share queue. Without this pause the restart could come before the
    // save and find nothing to restore.
    share.settle();
    share.restart();
    // The batch was read back from the user defaults, still waiting for its link.
    ASSERT_EQ(share.batchCount(), 1u);
    share.world.cloud->answerLinkRequest(share.world.cloud->linkRequests[1], "https://cloud.example/s/garden-sms");
    ASSERT_TRUE(share.pumpUntilFinished(2));
    ActionTestWorld::pump();
    // Still 1: a completion block cannot be stored, so after the restart the batch ends with the
    // finished notification but without the call.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(states(share.finished[1]), std::vector<std::string>{"Garden 16 Finished"});
    EXPECT_EQ(share.batchCount(), 0u);
}

TEST_F(ShareManagerTest, StoredTableHoldsErrorsAndLinksAsText) {
    share.world.cloud->setState(KZDeviceState_Disconnected);
    auto first = local("One");
    auto second = local("Two");
    share.world.cloud->setState(KZDeviceState_Connected);
    share.manager->shareMediaItems({first, second}, {shareRecipient("fi@example.org")}, std::nullopt, KZShareDestinationEmail, 2,
                                   std::nullopt, {});
    // Both shares must have reached the cloud before one is answered, so that the other entry is
    // still pending at the restart.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->shares.size() == 2; }));
    share.world.cloud->answerShare(share.world.cloud->shares[0], failure("refused"));
    share.settle();
    // The failed entry is stored, so a restart still knows it, and the other one still waits.
    share.restart();
    auto entries = share.onlyBatchEntries();
    ASSERT_EQ(entries.size(), 2u);
    int failed = 0;
    // The comparison gives true or false, which adds 1 or 0 to the count.
    for (const auto& [identifier, entry] : entries)
        failed += entry[KZShareManagerSharingItemShareStateKey].stringValue() == KZShareManagerSharingItemShareStateFailed;
    EXPECT_EQ(failed, 1);
    // This answer arrives after the restart and still has to find its entry in the table that was
    // read back.
    share.world.cloud->answerShare(share.world.cloud->shares[1]);
    ASSERT_TRUE(share.pumpUntilFinished());
    EXPECT_EQ(share.batchCount(), 0u);
    // A second restart reads the table again and shows that the removal of the finished batch was
    // stored too, and not only made in memory.
    share.restart();
    EXPECT_EQ(share.batchCount(), 0u);
}

TEST_F(ShareManagerTest, StrayResultsAndQuietCloudSharesChangeNoBatch) {
    share.manager->shareMediaItems({local("Lake")}, {shareRecipient("gu@example.org")}, std::nullopt, KZShareDestinationEmail, 2,
                                   std::nullopt, {});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->shares.size() == 1; }));
    // The last argument makes this a quiet share, one not to be announced to the user, and the
    // manager ignores its result.
    share.world.cloud->answerShare(share.world.cloud->shares[0], nullptr, false);
    // This item was never shared, so its result matches no entry in the table.
    share.manager->setResultState(KZShareManagerSharingItemShareStateFinished, local("Unknown"), KZShareDestinationEmail, nullptr,
                                  std::nullopt, std::nullopt, std::nullopt);
    // A share notice from a sender other than the cloud device is ignored.
    ActionTestWorld::post(KZCloudDeviceItemShareFinished, share.world.facebook,
                          {{KZCloudDeviceSharedItemKey, Value(share.world.cloud->shares[0].item)},
                           {KZCloudDeviceShareShouldNotifyUserKey, Value(true)}});
    share.settle();
    // None of the three results may complete the batch of "Lake", whose only entry has to stay
    // pending.
    EXPECT_TRUE(share.finished.empty());
    auto entries = share.onlyBatchEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second[KZShareManagerSharingItemShareStateKey].stringValue(), KZShareManagerSharingItemShareStatePending);
    // Reads the stored bytes directly, not through the manager, to show that the saved table also
    // still holds exactly one batch.
    const Value stored = NSUserDefaults::standardUserDefaults()->dataForKey(KZShareManagerSharesInProgressStorageKey);
    ASSERT_TRUE(stored.isData());
    EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(*stored.asData()).count(), 1u);
}

// The destination 32 lies outside the five channels 1, 2, 4, 8 and 16, so there is nothing to
// share and no entry to wait for.
TEST_F(ShareManagerTest, RequestWithoutChannelsCompletesAtOnce) {
    int calls = 0;
    // One number covers two checks: a single call without a link gives 1, a call with a link gives
    // 10, and two calls without one give 2.
    share.manager->shareMediaItems({local("Bare")}, {}, std::nullopt, 32, 0, "none", {},
                                   [&](const std::optional<std::string>& link) { calls += link ? 10 : 1; });
    ASSERT_TRUE(share.pumpUntilFinished());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(share.batchCount(), 0u);
    // The finished notification carries the error itself, since there is no entry that could hold
    // it.
    EXPECT_TRUE(share.finished[0].count(KZShareManagerSharingItemShareErrorKey));
    EXPECT_TRUE(ActionTestWorld::banners().empty());
}

TEST_F(ShareManagerTest, ItemsWithoutCollectionKeysKeepApartEntries) {
    auto first = share.world.item(share.world.phone, "NoKeyA", {{KZMediaItemPropertyPersistentID, ""}});
    auto second = share.world.item(share.world.phone, "NoKeyB", {{KZMediaItemPropertyPersistentID, ""}});
    // Confirms the starting point: no identifier can be derived from such an item. Using that
    // empty result as the key would merge the two items into one entry.
    ASSERT_TRUE(KZShareManager::shareIdentifierForItem(first, 1).empty());
    share.manager->shareMediaItems({first, second}, {shareRecipient("ha@example.org")}, std::nullopt, KZShareDestinationEmail, 2,
                                   std::nullopt, {});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->shares.size() == 2; }));
    EXPECT_EQ(share.onlyBatchEntries().size(), 2u);
    share.world.cloud->answerShare(share.world.cloud->shares[0]);
    share.settle();
    // The first answer settles one entry only. Had it been applied to both items, the batch would
    // be finished by now.
    EXPECT_TRUE(share.finished.empty());
    share.world.cloud->answerShare(share.world.cloud->shares[1], failure("no"));
    ASSERT_TRUE(share.pumpUntilFinished());
    // Each result has reached its own item: one finished, the other failed.
    EXPECT_EQ(states(share.finished[0]), (std::vector<std::string>{"NoKeyA 1 Finished", "NoKeyB 1 Failed"}));
}

// Checks the rules for links and routes directly, without starting a share.
TEST(ShareManagerRules, SharePriorityAndLinks) {
    ShareTestWorld share{"share-rules"};
    auto& world = share.world;
    auto web = world.item(world.webVideo, "W", {{KZMediaItemPropertyShareURL, "https://web.example/w"}});
    auto facebook = world.item(world.facebook, "F", {{KZMediaItemPropertyShareURL, "https://fb.example/f"}});
    auto both = ActionTestWorld::virtualItem({web, facebook});
    // The joined item has two addresses, and the destination decides between them: Facebook gets
    // the Facebook address, and mail gets the web one.
    EXPECT_EQ(KZShareManager::shareURLForMediaItem(both, KZShareDestinationFacebook, nullptr).absoluteString(), "https://fb.example/f");
    EXPECT_EQ(KZShareManager::shareURLForMediaItem(both, KZShareDestinationEmail, nullptr).absoluteString(), "https://web.example/w");
    auto plain = world.item(world.phone, "P", {{KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("file:///p.mp4"))}});
    // With no public address the item's file address is returned. It is of no use to a recipient,
    // and the item is one to be shared through the cloud, as the check further down shows.
    EXPECT_EQ(KZShareManager::shareURLForMediaItem(plain, KZShareDestinationEmail, nullptr).absoluteString(), "file:///p.mp4");
    EXPECT_FALSE(KZShareManager::shouldBeSharedViaCloud(web));
    EXPECT_TRUE(KZShareManager::shouldBeSharedViaCloud(plain));
    // The value 3 combines mail and Facebook. Names exist for single destinations, so a
    // combination gives empty text.
    EXPECT_EQ(KZShareManager::deviceNamesStringFromDestinationKeys(3), "");
    EXPECT_TRUE(share.manager->needsAuthorizationForFacebookSharing());
}

}  // namespace
