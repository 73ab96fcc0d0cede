#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/FacebookManager/KZItemDataPersistentStore.h"
#include "platform/foundation/json.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "tests/support/tracked_events.h"
#include "tests/support/stand_in_transfers.h"

namespace cloud_device_test {
namespace {

// The phone's id and the local type mean that a share of this item has to wait for an upload.
// Share state 1 is the state that withdrawing treats as not shared.
std::shared_ptr<HeldItem> sharingPhoneItem(const std::string& id) {
    return std::make_shared<HeldItem>(KZDeviceType_Local, ValueDictionary{{KZMediaItemPropertyPersistentID, Value(id)},
                                                                         {KZMediaItemPropertyDeviceID, Value("KZLocalDevice")},
                                                                         {KZMediaItemPropertyShareState, Value(1)}});
}

// The share state decides the path taken: with 1 a link request shares the item first and
// unsharing is refused, while 2 is what a listing with "shared":"by_me" turns into.
std::shared_ptr<HeldItem> sharingCloudItem(const std::string& id, std::int64_t share) {
    return std::make_shared<HeldItem>(KZDeviceType_Cloud, ValueDictionary{{KZMediaItemPropertyPersistentID, Value(id)},
                                                                         {KZMediaItemPropertyDeviceID, Value("KZCloudDevice")},
                                                                         {KZMediaItemPropertyShareState, Value(share)}});
}

// Keeps the order of the addresses, so three addresses give a recipient array of count 3 and a
// single one is found at index 0 of the request body.
ValueArray emailRecipients(std::initializer_list<const char*> addresses) {
    ValueArray recipients;
    for (const char* address : addresses) recipients.emplace_back(KZCloudDevice::shareRecipientWithEmail(address, "email"));
    return recipients;
}

// Adds to the cloud device fixture only the list of notifications by which shares and link
// requests report their outcome.
class CloudSharingTest : public CloudDeviceTest {
protected:
    static const std::vector<std::string> kShareNotes;
};

// Success and failure of a share, then success and failure of a link retrieval. Tests that wait
// for a total in notes.posted need both pairs: a failed upload behind a link request posts one of
// each, which makes 2.
const std::vector<std::string> CloudSharingTest::kShareNotes = {KZCloudDeviceItemShareFinished, KZCloudDeviceItemShareFailed,
                                                               KZCloudDeviceItemShareURLRetrievalFinished,
                                                               KZCloudDeviceItemShareURLRetrievalFailed};

// Two shares of one phone item must lead to one upload. Both are kept in user defaults until the
// upload answers with the cloud item's id, then they are sent one after the other to that id.
TEST_F(CloudSharingTest, APhoneItemIsUploadedOnceAndItsSharesRunInOrderWithTheNewCloudItem) {
    StandInTransfers transfers;
    action_test::TrackedEvents tracked(action_test::TrackedEvents::CloudEnvironment::AsSet);
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    PostedNotifications notes(kShareNotes);
    auto phone = sharingPhoneItem("p-1");
    cloud->shareMediaItem(phone, emailRecipients({"a@x.org", "b@x.org", "c@x.org"}), std::string("Look"),
                          std::string("first"), std::nullopt, 1, 1, {});
    // The upload is requested later than the call, so the test waits for it. The second share has
    // to come after this point to show that it joins an upload already queued.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfers.requests.size() == 1; }));
    EXPECT_EQ(transfers.requests.front().purpose, 4);
    cloud->shareMediaItem(phone, emailRecipients({"d@x.org"}), std::nullopt, std::string("second"), std::nullopt, 1, 1, {});
    // That something does not happen cannot be waited for, so the loop is given time in which a
    // second upload would show itself.
    settle();
    EXPECT_EQ(transfers.requests.size(), 1u) << "the upload already queued serves both shares";
    Value pending = NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudDevicePendingShareStorageKey);
    ASSERT_EQ(pending.count(), 2u) << "the item's records and its remembered device and persistent id";
    // The item's entry is found under a key made of its device id and persistent id. It holds one
    // record for each share, "first" and "second", hence 2.
    EXPECT_EQ(pending[KZItemDataPersistentStore::keyWithDeviceID(phone->deviceId().value_or(""), phone->persistentId().stringValue())]
                  .count(),
              2u);

    auto held = LoopbackMediaAPIAnswer::json(200, "{}");
    // Holding the answer keeps the first share unfinished, which makes it visible whether the
    // second is sent too early. With an immediate answer both requests could be there before the
    // check.
    held.hold = true;
    service.peer().script("POST", "/v1/media_info/new-7/share/recipients", held);
    // The answer to the upload carries the id new-7. From here on requests go to that id and not
    // to the phone's p-1.
    transfers.made.front()->finishWithResponse(R"({"id":"new-7","media_type":"video","title":"Beach","status":"active"})");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return requestsTo("POST", "/v1/media_info/new-7/share/recipients").size() == 1; }));
    settle();
    EXPECT_EQ(requestsTo("POST", "/v1/media_info/new-7/share/recipients").size(), 1u) << "the second waits for the first";
    service.peer().release();
    // Releasing the held answer lets the first share finish, and only then can the second be sent.
    // Waiting for two finished notifications therefore covers the whole chain.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.count(KZCloudDeviceItemShareFinished) == 2; }));
    const auto shares = requestsTo("POST", "/v1/media_info/new-7/share/recipients");
    ASSERT_EQ(shares.size(), 2u);
    Value first = NSJSONSerialization::JSONObjectWithString(shares[0].body);
    EXPECT_EQ(first["recipients"].count(), 3u);
    EXPECT_EQ(first["note"], Value("Look"));
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithString(shares[1].body)["recipients"][0]["email"], Value("d@x.org"));
    // Notifications come in the order of the shares, so index 0 carries the identifier "first" and
    // index 1 "second". Observers get the phone item they asked to share, although the requests
    // named the cloud item.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& info = notes.posted[i].userInfo;
        EXPECT_EQ(info.at(KZCloudDeviceSharedItemKey).asObject().get(), phone.get()) << "the phone item is named";
        EXPECT_EQ(info.at(KZCloudDeviceSharedNotificationIdentifierKey), Value(i == 0 ? "first" : "second"));
        EXPECT_EQ(info.at(KZCloudDeviceShareShouldNotifyUserKey), Value(true));
        EXPECT_EQ(info.at(KZCloudDeviceSharedNetworkKey), Value(0));
        EXPECT_EQ(info.count(KZCloudDeviceSharedErrorKey), 0u);
    }
    // Both the item's records and its remembered ids go once the shares are done, taking the 2
    // entries seen above to 0.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudDevicePendingShareStorageKey).count(), 0u);
    // Each share is reported as the other share reports are: no recipient count, captioned.
    // The tracker records on a queue of its own.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return tracked.eventsNamed("Share").size() == 2; }));
    const auto reports = tracked.eventsNamed("Share");
    for (const auto& report : reports) {
        // The reports do not follow the recipients: the shares had 3 and 1 of them, and both say
        // "0".
        EXPECT_EQ(report.at("Total_Recipients"), Value("0"));
        EXPECT_EQ(report.at("Captioned"), Value("True"));
    }
}

// Goes through four ways for a share to fail before it reaches the service. One notification list
// serves them all, so the expected totals climb from 2 to 3, 4 and 5.
TEST_F(CloudSharingTest, AFailedUploadFailsItsSharesAndTheLinkRequestsWaitingForThem) {
    StandInTransfers transfers;
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    PostedNotifications notes(kShareNotes);
    auto phone = sharingPhoneItem("p-2");
    // A link to a phone item needs the item in the cloud and shared first, so this call alone
    // queues an upload and leaves a link request waiting behind it.
    cloud->resolveShareURL(phone, std::nullopt, KZCloudShareNetworkLink, std::string("link-1"), std::nullopt, {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfers.requests.size() == 1; }));
    transfers.made.front()->fail();
    // One failed upload produces two notifications. The share fails first and its failure then
    // ends the waiting link request, which is why the checks below use positions 0 and 1.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 2; }));
    const auto& share = notes.posted[0];
    EXPECT_EQ(share.name, KZCloudDeviceItemShareFailed);
    auto error = share.userInfo.at(KZCloudDeviceSharedErrorKey).asObjectOf<NSError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "");
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(), "");
    const auto& link = notes.posted[1];
    EXPECT_EQ(link.name, KZCloudDeviceItemShareURLRetrievalFailed);
    EXPECT_EQ(link.userInfo.at(KZCloudDeviceSharedNotificationIdentifierKey), Value("link-1"));
    // The link's failure carries the network it was requested for, here KZCloudShareNetworkLink as
    // 4, along with the caller's identifier, so the caller can match it to the request.
    EXPECT_EQ(link.userInfo.at(KZCloudDeviceSharedNetworkKey), Value(4));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudDevicePendingShareURLResolveStorageKey).count(), 0u)
        << "no link request is left waiting";
    EXPECT_EQ(error->userInfo().count(NSUnderlyingErrorKey), 0u) << "the failed transfer names no error";

    // An upload whose answer names no item: the share fails with the reading error underneath.
    cloud->shareMediaItem(sharingPhoneItem("p-3"), emailRecipients({"a@x.org"}), std::nullopt, std::nullopt, std::nullopt, 1,
                          1, {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfers.made.size() == 2; }));
    // The transfer itself succeeds here; what fails is reading its answer as an item. This is a
    // different path from fail(), and it does leave an underlying error.
    transfers.made.back()->finishWithResponse("not an item");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 3; }));
    EXPECT_EQ(notes.posted.back().name, KZCloudDeviceItemShareFailed);
    auto unread = notes.posted.back().userInfo.at(KZCloudDeviceSharedErrorKey).asObjectOf<NSError>();
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->localizedDescription(), "");
    ASSERT_EQ(unread->userInfo().count(NSUnderlyingErrorKey), 1u);
    EXPECT_TRUE(unread->userInfo().at(NSUnderlyingErrorKey).asObjectOf<NSError>());

    // An upload that fails with an error of its own: that error is underneath the share's failure.
    cloud->shareMediaItem(sharingPhoneItem("p-4"), emailRecipients({"a@x.org"}), std::nullopt, std::nullopt, std::nullopt, 1,
                          1, {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfers.made.size() == 3; }));
    // Unlike the bare fail() above, this transfer hands over an error, whose domain and code must
    // arrive unchanged one level down in the share's error.
    transfers.made.back()->fail(NSError::errorWithDomain(NSURLErrorDomain, -1001));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 4; }));
    EXPECT_EQ(notes.posted.back().name, KZCloudDeviceItemShareFailed);
    auto timedOut = notes.posted.back().userInfo.at(KZCloudDeviceSharedErrorKey).asObjectOf<NSError>();
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->localizedDescription(), "");
    ASSERT_EQ(timedOut->userInfo().count(NSUnderlyingErrorKey), 1u);
    auto underneath = timedOut->userInfo().at(NSUnderlyingErrorKey).asObjectOf<NSError>();
    ASSERT_TRUE(underneath);
    EXPECT_EQ(underneath->domain(), NSURLErrorDomain);
    EXPECT_EQ(underneath->code(), -1001);

    // An item that is neither in the cloud nor transferable fails at once.
    cloud->shareMediaItem(std::make_shared<HeldItem>(0u, 0, 1), emailRecipients({"a@x.org"}), std::nullopt, std::nullopt,
                          std::nullopt, 1, 1, {});
    // The refusal comes as a failed share notification like the other failures, so callers need no
    // second way of learning about it.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 5; }));
    auto refused = notes.posted.back().userInfo.at(KZCloudDeviceSharedErrorKey).asObjectOf<NSError>();
    EXPECT_EQ(refused->localizedDescription(), "Given item does not support cloud upload");
}

// A link request for an item not yet shared makes two calls: a POST that adds the recipient, then
// a GET for that recipient's link. Each posts its own notification.
TEST_F(CloudSharingTest, ShareLinksShareFirstThenFetchTheLinkWithItsBarsEscaped) {
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    PostedNotifications notes(kShareNotes);
    // The path names the recipient by type and id, facebook and fb-42, the same pair that the
    // share's body must carry.
    service.peer().script("GET", "/v1/media_info/v-1/share/recipients/facebook/fb-42/url",
                          LoopbackMediaAPIAnswer::json(200, R"({"url":"https://mirovo.tv/s/a|b|c"})"));
    cloud->resolveShareURL(sharingCloudItem("v-1", 1), std::string("fb-42"), KZCloudShareNetworkFacebook, std::string("fb"),
                           std::nullopt, {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 2; }));
    EXPECT_EQ(notes.count(KZCloudDeviceItemShareFinished), 1u);
    EXPECT_EQ(notes.count(KZCloudDeviceItemShareURLRetrievalFinished), 1u);
    // Looks at the names instead of the positions, so the test does not depend on which of the two
    // notifications is posted first.
    for (const auto& note : notes.posted) {
        if (note.name == KZCloudDeviceItemShareFinished) {
            EXPECT_EQ(note.userInfo.at(KZCloudDeviceShareShouldNotifyUserKey), Value(false)) << "the link tells the user";
        } else {
            EXPECT_EQ(note.userInfo.at(KZCloudDeviceShareShouldNotifyUserKey), Value(true));
            // A bar is not a legal character in a URL, so each one in the service's answer must
            // become %7C: a|b|c is delivered as a%7Cb%7Cc.
            EXPECT_EQ(note.userInfo.at(KZCloudDeviceSharedURLKey), Value(NSURL::URLWithString("https://mirovo.tv/s/a%7Cb%7Cc")));
            EXPECT_EQ(note.userInfo.at(KZCloudDeviceSharedNetworkKey), Value(1));
        }
    }
    auto share = requestsTo("POST", "/v1/media_info/v-1/share/recipients");
    ASSERT_EQ(share.size(), 1u);
    Value recipient = NSJSONSerialization::JSONObjectWithString(share.front().body)["recipients"][0];
    EXPECT_EQ(recipient["type"], Value("facebook"));
    EXPECT_EQ(recipient["id"], Value("fb-42"));

    // A text message without a recipient goes to "public" by "sms"; an item already shared only adds the
    // recipient; an answer without a URL fails.
    service.peer().script("GET", "/v1/media_info/v-2/share/recipients/public/public/url", LoopbackMediaAPIAnswer::json(200, "{}"));
    cloud->resolveShareURL(sharingCloudItem("v-2", 2), std::nullopt, KZCloudShareNetworkSMS, std::nullopt, std::nullopt, {});
    // The total goes from 2 to 3 and the last one is the link's failure, so adding a recipient to
    // an item with share state 2 posted no share notification of its own.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 3; }));
    EXPECT_EQ(notes.posted.back().name, KZCloudDeviceItemShareURLRetrievalFailed);
    EXPECT_EQ(notes.posted.back().userInfo.at(KZCloudDeviceSharedErrorKey).asObjectOf<NSError>()->localizedDescription(),
              "Share url not provided in server response");
    auto added = requestsTo("POST", "/v1/media_info/v-2/share/recipients");
    // Even an item already shared needs its recipient added before the link is fetched, so exactly
    // one POST is expected.
    ASSERT_EQ(added.size(), 1u);
    Value sms = NSJSONSerialization::JSONObjectWithString(added.front().body)["recipients"][0];
    EXPECT_EQ(sms["type"], Value("public"));
    EXPECT_EQ(sms["id"], Value("public"));
    // The type says who may open the link and the delivery type how it is sent, so a text message
    // is a public recipient delivered by "sms".
    EXPECT_EQ(sms["delivery_type"], Value("sms"));
}

// A Facebook or Twitter link without the network's user to share it for asks the service for nothing (no
// recipient of an empty id, no link path with an empty segment) and fails, telling the user.
TEST_F(CloudSharingTest, ANetworkLinkWithoutItsUserAsksForNothing) {
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    PostedNotifications notes(kShareNotes);
    const int networks[] = {KZCloudShareNetworkFacebook, KZCloudShareNetworkTwitter};
    for (const int network : networks) {
        SCOPED_TRACE(network);
        // Notifications and requests pile up over both rounds, so each round measures from its own
        // start: the first waits for 2 notifications, the second for 4.
        const std::size_t before = notes.posted.size();
        const std::size_t asked = service.peer().requestCount();
        // An empty id and an absent one must be treated alike. Each call fails once, which gives
        // the two notifications awaited below.
        cloud->resolveShareURL(sharingCloudItem("v-3", 1), std::string(), network, std::string("n"), std::nullopt, {});
        cloud->resolveShareURL(sharingCloudItem("v-3", 1), std::nullopt, network, std::string("n"), std::nullopt, {});
        ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == before + 2; }));
        for (std::size_t i = before; i < notes.posted.size(); ++i) {
            EXPECT_EQ(notes.posted[i].name, KZCloudDeviceItemShareURLRetrievalFailed);
            EXPECT_EQ(notes.posted[i].userInfo.at(KZCloudDeviceShareShouldNotifyUserKey), Value(true));
        }
        // The failures may be posted before a stray request would arrive, so the count is compared
        // only after the loop has settled.
        settle();
        EXPECT_EQ(service.peer().requestCount(), asked) << "nothing asked of the service";
    }
}

// Covers withdrawing one kind of share, withdrawing all of them, and the refusal for an item that
// is not shared.
TEST_F(CloudSharingTest, WithdrawingShares) {
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    // Two recipients, one of them public with two delivery types, so that withdrawing just one
    // delivery has something to leave alone.
    const std::string json =
        R"({"id":"u-1","media_type":"video","shared":"by_me","shares":[{"share_type":"by_me","add_date":1,"recipients":[)"
        R"({"id":"r-1","type":"email","email":"r@x.org"},{"id":"pub","type":"public","delivery_types":["sms","link"]}]}]})";
    // The item is built by the client's own parser, so its recipients have the form they get from
    // a real listing.
    auto listed = std::make_shared<HeldItem>(
        KZDeviceType_Cloud, cloud->mediaAPIClient()->createKZMediaItemPropertiesDictionaryFromJSONObject(
                               NSJSONSerialization::JSONObjectWithString(json), true, cloud, nullptr, nullptr));
    ASSERT_EQ(listed->shareState(), 2);
    struct Answer {
        int calls = 0;
        NSErrorPtr error;
    };
    // Turns a callback operation into a plain call: it passes in a handler, spins the loop until
    // the handler has run and returns the error, which is null on success.
    auto unshare = [&](auto call) {
        Answer answer;
        call([&answer](const NSErrorPtr& error) {
            ++answer.calls;
            answer.error = error;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&answer] { return answer.calls > 0; }));
        return answer;
    };
    service.peer().script("DELETE", "/v1/media_info/u-1/share/recipients", LoopbackMediaAPIAnswer::json(200, "{}"));
    // Asked with 6, the device withdraws only the text message delivery. The email recipient and
    // the "link" delivery of the public one stay out of the request.
    auto byType = unshare([&](KZDevice::ErrorHandler done) { cloud->unshareMediaItem(listed, 6, done); });
    EXPECT_FALSE(byType.error);
    auto removed = requestsTo("DELETE", "/v1/media_info/u-1/share/recipients");
    ASSERT_EQ(removed.size(), 1u);
    Value records = NSJSONSerialization::JSONObjectWithString(removed.front().body)["recipients"];
    ASSERT_EQ(records.count(), 1u) << removed.front().body;
    // The record is addressed as "public", not by the id "pub" that the listing gave.
    EXPECT_EQ(records[0]["id"], Value("public"));
    EXPECT_EQ(records[0]["delivery_type"], Value("sms"));

    // All shares of a library item: the state becomes 0 once the cloud confirmed.
    KZMediaItemPtr stored;
    // The item comes from the library this time, because the test also follows its stored share
    // state. Insertion answers later, hence the wait.
    library->insertItemWithProperties({{KZMediaItemPropertyPersistentID, Value("u-2")},
                                       {KZMediaItemPropertyDeviceID, Value("KZCloudDevice")},
                                       {KZMediaItemPropertyShareState, Value(2)}},
                                      [&stored](const KZMediaItemPtr& item, const NSErrorPtr&) { stored = item; });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return stored != nullptr; }));
    service.peer().script("DELETE", "/v1/media_info/u-2/share", LoopbackMediaAPIAnswer::json(200, "{}"));
    // Without a type the whole share is removed, so the path ends in /share and names no
    // recipients.
    auto all = unshare([&](KZDevice::ErrorHandler done) { cloud->unshareMediaItem(stored, done); });
    EXPECT_FALSE(all.error);
    EXPECT_EQ(requestsTo("DELETE", "/v1/media_info/u-2/share").size(), 1u);
    EXPECT_EQ(stored->shareState(), 0);

    // Taken before the refused call. An equal count afterwards shows that the refusal was decided
    // on the device, from share state 1, without asking the service.
    const std::size_t sent = requestsBesidesListings();
    auto notShared = unshare([&](KZDevice::ErrorHandler done) { cloud->unshareMediaItem(sharingCloudItem("u-3", 1), done); });
    ASSERT_TRUE(notShared.error);
    EXPECT_EQ(notShared.error->localizedDescription(), "Given item is not shared");
    EXPECT_EQ(requestsBesidesListings(), sent);
}

TEST_F(CloudSharingTest, OwnShareLinksExistingTransfersAndTheCloudCopy) {
    StandInTransfers transfers;
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    int calls = 0;
    KZMediaItemPtr resolved;
    // Starts as a real error, so that finding it null later proves the callback delivered null and
    // did not merely leave the variable untouched.
    NSErrorPtr error = NSError::errorWithDomain("unset", 1);
    // An ordinary web address is not one of the device's own share links. That is no failure: the
    // answer is neither an item nor an error, and no request is sent.
    cloud->resolveMediaItemForSharedURL(NSURL::URLWithString("https://example.org/share/x"),
                                        [&](const KZMediaItemPtr& item, const NSErrorPtr& answer) {
                                            ++calls;
                                            resolved = item;
                                            error = answer;
                                        });
    EXPECT_EQ(calls, 0) << "answered later";
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 1; }));
    EXPECT_FALSE(resolved);
    EXPECT_FALSE(error);
    EXPECT_EQ(requestsBesidesListings(), 0u);

    service.peer().script("GET", "/v1/media_info/share/auth",
                          LoopbackMediaAPIAnswer::json(200, R"({"id":"s-9","media_type":"video","title":"Shared"})"));
    cloud->resolveMediaItemForSharedURL(NSURL::URLWithString("kzcloud://share/tok-5"),
                                        [&](const KZMediaItemPtr& item, const NSErrorPtr& answer) {
                                            ++calls;
                                            resolved = item;
                                            error = answer;
                                        });
    // The counter goes on from the first link, so the second answer makes it 2.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 2; }));
    ASSERT_TRUE(resolved) << (error ? error->localizedDescription() : "");
    // The resolved item keeps the share link as its asset URL, while the token from the link,
    // tok-5, travels in the authorization header and not in the path.
    EXPECT_EQ(resolved->assetURL(), NSURL::URLWithString("kzcloud://share/tok-5"));
    EXPECT_EQ(requestsTo("GET", "/v1/media_info/share/auth").back().header("authorization"), "Share tok-5");

    // An upload already going to the cloud is only moved to the top.
    auto phone = sharingPhoneItem("p-3");
    // Puts a transfer in place before the device is asked, with the same item, target device and
    // number 4 as the request below, so that the device can recognise it.
    auto existing = transfers.add(phone, nullptr, cloud, 4);
    cloud->queueTransferConditionallyForMediaItem(phone, {}, true, 4, {});
    settle();
    EXPECT_TRUE(transfers.requests.empty());
    ASSERT_EQ(transfers.manager->toppedTransfers.size(), 1u);
    EXPECT_EQ(transfers.manager->toppedTransfers.front(), existing);

    // The cloud copy of an item, and its asset id.
    EXPECT_EQ(cloud->cloudAssetIDForMediaItem(sharingCloudItem("c-1", 1)), std::optional<std::string>("c-1"));
    // A phone item with no copy in the cloud has no asset id, yet it can be shared because it can
    // be uploaded.
    EXPECT_FALSE(cloud->cloudAssetIDForMediaItem(phone));
    EXPECT_TRUE(cloud->canShareMediaItem(sharingCloudItem("c-1", 1)));
    EXPECT_TRUE(cloud->canShareMediaItem(phone));
    // This is the kind of item that shareMediaItem refuses, so the question asked beforehand and
    // the later refusal agree.
    EXPECT_FALSE(cloud->canShareMediaItem(std::make_shared<HeldItem>(0u, 0, 1)));
}

}  // namespace
}  // namespace cloud_device_test
