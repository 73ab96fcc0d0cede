/*
 * Drives the device's bookmark calls against a loopback web service and checks three things: the
 * requests that arrive there, the errors handed back and what the library then holds. The shared
 * fixture supplies the device, the library, the scripted service and the sign-in and reachability
 * switches. Nearly all results arrive asynchronously, so the tests drain the main queue until a
 * condition holds or the refreshes have ended. The service's lists are set before the call that
 * makes the device fetch them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/Device/KZTessolanWebVideoDeviceTest.h"

namespace {

class WebVideoBookmarksTest : public WebVideoDeviceTest {
protected:
    // Builds an item outside the library whose persistent id is the bare video id, not a bookmark
    // id. Entries in extra replace defaults with the same key.
    KZMediaItemPtr webItem(const std::string& id, ValueDictionary extra = {}) {
        ValueDictionary properties{{KZMediaItemPropertyPersistentID, Value(id)},
                                   {KZMediaItemPropertyGlobalPersistentID, Value(videoURL(id))},
                                   {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString(videoURL(id)))},
                                   {KZMediaItemPropertyMediaType, Value(0x2000)},
                                   {KZMediaItemPropertyDeviceID, Value(device->identifier())}};
        for (auto& [key, value] : extra) properties[key] = value;
        return KZMediaItem::mediaItemWithProperties(properties);
    }
    // Turns the asynchronous call into a blocking one. Null means success, so EXPECT_FALSE around
    // this helper asserts that the bookmark was set or removed.
    NSErrorPtr setBookmarked(bool bookmarked, const KZMediaItemPtr& item) {
        bool answered = false;
        NSErrorPtr result;
        device->setBookmarked(bookmarked, item, [&](const NSErrorPtr& error) {
            result = error;
            answered = true;
        });
        EXPECT_FALSE(answered);  // always later
        EXPECT_TRUE(drainMainUntil([&] { return answered; }));
        return result;
    }
};

TEST_F(WebVideoBookmarksTest, RefusalsBeforeAnyRequest) {
    // The item itself can be bookmarked, so it passes the first check and is refused by the
    // second, as nobody is signed in.
    auto error = setBookmarked(true, webItem("v1"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Bookmark API not available");
    EXPECT_EQ(error->domain(), "KZDeviceMediaTransferManager");
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(device->bookmarkAPIStatus(), 2);

    auto local = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, Value("l1")},
                                                       {KZMediaItemPropertyDeviceID, Value(KZLocalDeviceIdentifier)}});
    // Signed in and connected, the service check would now pass, which leaves the item as the sole
    // ground for the next refusal.
    signIn("guid-1", "bu-1");
    EXPECT_EQ(device->bookmarkAPIStatus(), 0);
    error = setBookmarked(true, local);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Cant bookmark " + local->description());

    // Unbookmarking an item that is not among the bookmarks answers false without a request.
    error = setBookmarked(false, webItem("v1"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Failed to remove bookmark");
    // Covers all the refusals above at once: not one of them reached the service.
    EXPECT_EQ(service.peer().requestCount(), 0u);

    // The user stays signed in, so losing the host gives 1 and not 2.
    setReachable(false);
    EXPECT_EQ(device->bookmarkAPIStatus(), 1);
}

// Asked from a thread that runs no queue, a refusal is answered on the main queue.
TEST_F(WebVideoBookmarksTest, ARefusalAskedOffAnyQueueIsAnsweredOnTheMainQueue) {
    std::atomic<bool> answered{false};
    std::atomic<bool> onMain{false};
    std::thread([&] {
        device->setBookmarked(true, webItem("v1"), [&](const NSErrorPtr& error) {
            // Written before answered, so once the waiting loop sees the answer this value is
            // final.
            onMain = error && DispatchQueue::current() == DispatchQueue::main();
            answered = true;
        });
    }).join();
    EXPECT_TRUE(drainMainUntil([&] { return answered.load(); }));
    EXPECT_TRUE(onMain);
}

TEST_F(WebVideoBookmarksTest, AddingSendsTheFormBodyInOrderAndRemovingDeletesByBookmarkID) {
    signIn("guid-1", "bu-1");
    // The properties are chosen to show the encoding: a space becomes %20, an ampersand %26, and
    // the URL's colon, slashes and question mark are escaped too.
    const auto body = KZTessolanWebVideoDevice::bookmarkBodyForMediaItem(
        *webItem("v1", {{KZMediaItemPropertyTitle, Value("Two words")},
                        {KZMediaItemPropertyDescription, Value("a&b")},
                        {KZMediaItemPropertyArtworkURL, Value(NSURL::URLWithString("http://img.localhost/1.jpg"))},
                        {KZMediaItemPropertyVideoWidth, Value(1280)},
                        {KZMediaItemPropertyVideoHeight, Value(720)}}));
    EXPECT_EQ(body, "host_url=http%3A%2F%2Fvideo.localhost%2Fwatch%3Fv%3Dv1&title=Two%20words&description=a%26b"
                    "&thumbnail_url=http%3A%2F%2Fimg.localhost%2F1.jpg&height=720&width=1280");
    // A height of 0 drops the width as well, and the missing title, description and artwork leave
    // no blank fields.
    EXPECT_EQ(KZTessolanWebVideoDevice::bookmarkBodyForMediaItem(*webItem("v2", {{KZMediaItemPropertyVideoWidth, Value(1280)},
                                                                                 {KZMediaItemPropertyVideoHeight, Value(0)}})),
              "host_url=http%3A%2F%2Fvideo.localhost%2Fwatch%3Fv%3Dv2");

    // Set before the add, because the refresh that follows a successful add reads this list. Its
    // record is what later gives the library the bookmark id "b7".
    service.setBookmarks("[" + LoopbackWebVideoService::record("b7", videoURL("v1"), "Two words", "\"host_id\":\"v1\"") + "]");
    EXPECT_FALSE(setBookmarked(true, webItem("v1", {{KZMediaItemPropertyTitle, Value("Two words")}})));
    auto posts = service.requestsTo("/api/users/bu-1/bookmarks");
    // The refresh reads from the same path as the POST, so more than one request may be logged
    // there. The POST comes first, since the refresh starts after its answer.
    ASSERT_GE(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].target, "/api/users/bu-1/bookmarks?u=guid-1");
    EXPECT_EQ(posts[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(posts[0].header("content-length"), std::to_string(posts[0].body.size()));
    // A successful add refreshes the bookmarks.
    waitForRefreshes();
    ASSERT_EQ(titlesInGroup(KZMediaItemGroupNameBookmarked), std::vector<std::string>{"Two words"});

    // This item has the persistent id "v1", yet the DELETE names "b7": the id is taken from the
    // library's copy, found through the shared video URL.
    EXPECT_FALSE(setBookmarked(false, webItem("v1")));
    auto deletes = service.requestsTo("/api/users/bu-1/bookmarks/b7");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].method, "DELETE");
    EXPECT_EQ(deletes[0].target, "/api/users/bu-1/bookmarks/b7?u=guid-1");

    // A status of 500 has to surface as the add's own error text, even though the service did
    // answer.
    service.peer().script("POST", "/api/users/bu-1/bookmarks", LoopbackMediaAPIAnswer::json(500, "{}"));
    auto error = setBookmarked(true, webItem("v3"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Failed to add bookmark");
}

TEST_F(WebVideoBookmarksTest, SignInObtainsTheBookmarkUserAndThePollFollowsTheUserRecord) {
    // Shortens the wait between two checks to 50 milliseconds, so the test need not sit through
    // the normal 5 seconds.
    device->setBookmarkPollInterval(0.05);
    service.setUserRecord("{\"id\":\"bu-5\",\"updated_at\":\"t1\"}");
    service.setBookmarks("[" + LoopbackWebVideoService::record("b1", videoURL("v1"), "First", "\"host_id\":\"v1\"") + "]");
    // No bookmark user id is given here, unlike in the other tests, so the device has to obtain
    // "bu-5" from the user record.
    signIn("guid-5");
    device->cloudUserDidSignIn();
    ASSERT_TRUE(drainMainUntil([&] { return device->webServiceUserID() == std::optional<std::string>("bu-5"); }));
    EXPECT_EQ(service.requestsTo("/api/users/me")[0].target, "/api/users/me?u=guid-5");
    // Polling starts without a further call from the test: storing the user id is what sets it
    // off.
    ASSERT_TRUE(drainMainUntil([&] { return device->isPollingBookmarks(); }));
    waitForRefreshes();
    EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameBookmarked), std::vector<std::string>{"First"});

    // A changed "updated_at" refreshes the bookmarks.
    service.setBookmarks("[" + LoopbackWebVideoService::record("b2", videoURL("v2"), "Second", "\"host_id\":\"v2\"") + "]");
    // Changed after the list, so a check that sees "t2" finds the new bookmarks already in place.
    // In the other order the device could refetch the old list and then see no further change.
    service.setUserRecord("{\"id\":\"bu-5\",\"updated_at\":\"t2\"}");
    ASSERT_TRUE(drainMainUntil([&] { return titlesInGroup(KZMediaItemGroupNameBookmarked) == std::vector<std::string>{"Second"}; }));

    // Losing the host stops the poll.
    setReachable(false);
    // The API status is now 1, so the next tick, at the latest, clears the flag.
    ASSERT_TRUE(drainMainUntil([&] { return !device->isPollingBookmarks(); }));
}

// A video both in a channel and among the bookmarks: once the bookmark is removed, no copy of it in the library
// is marked bookmarked or stays among the bookmarks, whether the service's next list is a full one (which no
// longer lists it) or a list of changes that does not mention it; the channel's copy stays.
TEST_F(WebVideoBookmarksTest, ARemovedBookmarkLeavesEveryCopyOfTheVideo) {
    // Both rounds use the same device and service, which is why the request count further down
    // depends on the round.
    for (const bool changesOnly : {false, true}) {
        SCOPED_TRACE(changesOnly ? "changes-only list" : "full list");
        signIn("guid-1", "bu-1");
        // The two rounds differ in the record's "updated_at" alone, present in the changes-only
        // round and absent in the full one.
        const std::string extra = changesOnly ? R"("host_id":"v1","updated_at":"2026-01-02T00:00:00Z")" : R"("host_id":"v1")";
        service.setChannel("Popular", {"[" + LoopbackWebVideoService::record("p1", videoURL("v1"), "Clip", "\"host_id\":\"v1\"") + "]"});
        service.setBookmarks("[" + LoopbackWebVideoService::record("b7", videoURL("v1"), "Clip", extra) + "]");
        device->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameNewAndPopular);
        device->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
        waitForRefreshes();
        // The channel's copy is kept for the removal below, as when a user unbookmarks a video
        // while looking at the channel. Its own id is "p1", so the device must find "b7" itself.
        const auto channel = itemsInGroup(KZMediaItemGroupNameNewAndPopular);
        ASSERT_EQ(channel.size(), 1u);
        ASSERT_EQ(itemsInGroup(KZMediaItemGroupNameBookmarked).size(), 1u);

        // Whichever list the device asks for next, it is empty and says nothing about the removed
        // bookmark.
        service.setBookmarks("[]", "[]");
        EXPECT_FALSE(setBookmarked(false, channel.front()));
        // The service's log runs on across the rounds: one DELETE after the first, two after the
        // second.
        ASSERT_EQ(service.requestsTo("/api/users/bu-1/bookmarks/b7").size(), changesOnly ? 2u : 1u);
        waitForRefreshes();
        EXPECT_TRUE(itemsInGroup(KZMediaItemGroupNameBookmarked).empty());
        NSErrorPtr error;
        // Searches by video URL across the library rather than by group, so a copy that had merely
        // lost its group would still be counted.
        auto copies = library->executeQuery(*KZMediaQuery::queryForItemsWithGlobalPersistentId(videoURL("v1")), &error);
        ASSERT_TRUE(copies);
        ASSERT_EQ(copies->size(), 1u) << "only the channel's copy";
        auto left = std::dynamic_pointer_cast<KZMediaItem>(copies->front());
        EXPECT_FALSE(left->isBookmarked());
        EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameNewAndPopular), std::vector<std::string>{"Clip"});
        signOut();
        settle();
    }
}

// A full list that no longer holds a bookmark removed elsewhere takes it out of the library; a sign-out takes
// every bookmark out.
TEST_F(WebVideoBookmarksTest, BookmarksGoneFromTheListOrSignedOutLeaveTheLibrary) {
    signIn("guid-1", "bu-1");
    service.setBookmarks("[" + LoopbackWebVideoService::record("b1", videoURL("v1"), "One", "\"host_id\":\"v1\"") + "," +
                         LoopbackWebVideoService::record("b2", videoURL("v2"), "Two", "\"host_id\":\"v2\"") + "]");
    device->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
    waitForRefreshes();
    ASSERT_EQ(titlesInGroup(KZMediaItemGroupNameBookmarked), (std::vector<std::string>{"One", "Two"}));
    // A failed query gives 99, so it cannot pass for the expected count of 0.
    auto countCopies = [&](const std::string& id) {
        NSErrorPtr error;
        auto copies = library->executeQuery(*KZMediaQuery::queryForItemsWithGlobalPersistentId(videoURL(id)), &error);
        return copies ? copies->size() : 99u;
    };

    // "b1" is left out with no DELETE from this device, as if the bookmark had been removed
    // elsewhere.
    service.setBookmarks("[" + LoopbackWebVideoService::record("b2", videoURL("v2"), "Two", "\"host_id\":\"v2\"") + "]");
    device->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
    waitForRefreshes();
    EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameBookmarked), std::vector<std::string>{"Two"});
    // An empty place in the group is not enough; the item itself must be gone from the library.
    EXPECT_EQ(countCopies("v1"), 0u);

    signOut();
    // The sign-out reaction is called directly. Its query and deletion finish later, so the next
    // line waits for the count to fall to 0.
    device->cloudUserDidSignOut();
    EXPECT_TRUE(drainMainUntil([&] { return countCopies("v2") == 0; }));
    EXPECT_TRUE(itemsInGroup(KZMediaItemGroupNameBookmarked).empty());
}

}  // namespace
