/*
 * Exercises the reloads, batches, single lookups and link posts of the Facebook manager against a
 * scripted peer. SetUp installs default answers, and a test replaces the ones it cares about
 * before it starts a call. Answers are handled while the test drains the main queue, so state is
 * checked right after the call and results after waitFor, drainMainUntil or settle. Holding the
 * peer's answers keeps a reload in flight for the tests on overlap and logout. Results are judged
 * by the live sets, the notifications and the requests the peer recorded.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/FacebookManager/KZFacebookThumbnailSize.h"
#include "tests/support/facebook_manager_fixture.h"

namespace {

using M = KZFacebookManager;

class FacebookLoadingTest : public FacebookManagerFixture {
protected:
    void SetUp() override {
        FacebookManagerFixture::SetUp();
        // The app's devices, for the cloud device that tells shared cloud addresses; its own Facebook
        // device does not listen to this manager.
        auto devices = KZDeviceManager::deviceManager();
        devices->rebuildDeviceCache();
        if (auto builtIn = std::dynamic_pointer_cast<KZFacebookDevice>(devices->facebookDevice())) builtIn->stopObservingNotifications();
        // Links to shared cloud addresses are recognised through this device, so without it the
        // expected link lists would not come out.
        ASSERT_TRUE(devices->cloudDevice());
        // Gives every test the same default answers; a test overrides single ones afterwards.
        writeFacebookFixtures(peer);
    }

    // Runs a reload operation and waits until one of its handlers ran; true when it succeeded.
    template <class Start>
    bool run(Start start) {
        // 0 means that no handler ran yet, 1 success and 2 failure, so the wait ends on either
        // handler and the result still tells them apart.
        int outcome = 0;
        (manager.get()->*start)([&] { outcome = 1; }, [&](const NSErrorPtr&) { outcome = 2; });
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
        // function that returns bool.
        EXPECT_TRUE(drainMainUntil([&] { return outcome != 0; }));
        return outcome == 1;
    }
    std::size_t requestsTo(const std::string& fragment) const {
        std::size_t n = 0;
        // Adds 1 for each recorded URL holding the fragment. It counts single requests, not the
        // calls that carry them, and goes back to the start of the test.
        for (const auto& request : peer.graphRequests()) n += request.relativeURL.find(fragment) != std::string::npos;
        return n;
    }
};

TEST_F(FacebookLoadingTest, LoginThenEveryReloadFillsTheLiveSets) {
    // Logging in loads the other data as well, which is why the user, friends and application can
    // be read directly afterwards.
    logIn();
    EXPECT_EQ(manager->me()[KZFacebookManagerKeyUserID], Value("1"));
    EXPECT_EQ(manager->me()[KZFacebookManagerKeyUserImageURL], Value(NSURL::URLWithString("https://img.example/me.jpg")));
    EXPECT_EQ(manager->friends().count(), 3u);  // the row without a uid is dropped
    EXPECT_EQ(manager->friends()["3"][KZFacebookManagerKeyUserDisplayName], Value("Bob"));
    EXPECT_EQ(manager->applicationInfo()[KZFacebookManagerKeyAppID], Value("4242"));
    EXPECT_EQ(manager->detailsForUserID("1")[KZFacebookManagerKeyUserDisplayName], Value("Me Myself"));
    EXPECT_EQ(manager->detailsForUserID("2")[KZFacebookManagerKeyUserDisplayName], Value("Ann"));
    EXPECT_FALSE(manager->detailsForUserID("9"));

    manager->reload(KZFacebookReloadKeySharedVideoLinks | KZFacebookReloadKeyUploadedVideos | KZFacebookReloadKeyLikedVideos);
    // The flag is set inside reload(), before any answer is handled, so it can be checked without
    // waiting.
    EXPECT_TRUE(manager->isReloadingLikedVideos());
    EXPECT_FALSE(manager->isReloadingOtherData());  // friends are loaded: no other-data reload first
    // The three reloads run side by side and may end in any order; each wait is for its own
    // notification.
    ASSERT_TRUE(waitFor(KZFacebookDidReloadSharedVideoLinksNotification));
    ASSERT_TRUE(waitFor(KZFacebookDidReloadUploadedVideosNotification));
    ASSERT_TRUE(waitFor(KZFacebookDidReloadLikedVideosNotification));
    EXPECT_FALSE(manager->isReloading());

    // Links: a video in capitals, a link to a shared cloud address; other links and media are dropped.
    const Value links = manager->videoLinksSharedByFriends();
    ASSERT_EQ(links.count(), 2u);
    EXPECT_EQ(links[0][KZFacebookManagerKeySharedVideoLinkID], Value("2_1"));
    EXPECT_EQ(links[0][KZFacebookManagerKeySharedVideoPostLikeCount], Value("3"));
    EXPECT_EQ(links[1][KZFacebookManagerKeySharedVideoLinkID], Value("3_1"));
    // An empty array says that the list was loaded and held nothing; a set that was never loaded
    // is a null value instead.
    EXPECT_EQ(manager->mySharedVideoLinks(), Value(ValueArray{}));

    // Videos, with the thumbnails of their formats.
    ASSERT_EQ(manager->myUploadedVideos().count(), 1u);
    const Value mine = manager->myUploadedVideos()[0];
    EXPECT_EQ(mine[KZFacebookManagerKeyUploadedVideoDuration].doubleValue(), 12.5);
    const Value thumbnails = mine[KZFacebookManagerKeyUploadedVideoThumbnails];
    EXPECT_EQ(thumbnails.count(), 2u);
    EXPECT_EQ(thumbnails[thumbnailSizeKey(130, 73)], Value(NSURL::URLWithString("https://img.example/11s.jpg")));
    EXPECT_EQ(manager->myTaggedVideos().count(), 2u);
    // No thumbnails came for this video, so the merge added no key.
    EXPECT_FALSE(manager->myTaggedVideos()[0][KZFacebookManagerKeyUploadedVideoThumbnails]);
    // The user's upload comes before the tagged copy; a video only tagged is found too.
    EXPECT_EQ(manager->detailsForUploadedVideoID("11")[KZFacebookManagerKeyUploadedVideoTitle], Value("Mine"));
    EXPECT_EQ(manager->detailsForUploadedVideoID("13")[KZFacebookManagerKeyUploadedVideoOwner], Value("4"));
    EXPECT_EQ(manager->detailsForUploadedVideoID("12")[KZFacebookManagerKeyUploadedVideoOwner], Value("2"));
    EXPECT_FALSE(manager->detailsForUploadedVideoID("99"));

    // Likes: types compared lower-cased, with the liked object's details merged in.
    const Value friendsLikes = manager->videosLikedByFriends();
    ASSERT_EQ(friendsLikes.count(), 1u);
    EXPECT_EQ(friendsLikes[0][KZFacebookManagerKeyLikeObjectID], Value("500"));
    EXPECT_EQ(friendsLikes[0][KZFacebookManagerKeyLikeVideoDescription], Value("A film"));
    // The URL comes from the details of the second stage; the merge keeps its type, so it is
    // compared as a URL and not as text.
    EXPECT_EQ(friendsLikes[0][KZFacebookManagerKeyLikeVideoURL], Value(NSURL::URLWithString("https://v.example/500.mp4")));
    ASSERT_EQ(manager->myLikedVideos().count(), 1u);
    EXPECT_EQ(manager->myLikedVideos()[0][KZFacebookManagerKeyLikeVideoType], Value("video.other"));
    // Four like pages per friend and for the user.
    EXPECT_EQ(requestsTo("/og.likes?"), 16u);

    // Friends that like, upload, are tagged owners or share.
    const Value withVideos = manager->friendsWithVideos();
    EXPECT_EQ(withVideos.count(), 3u);
    for (const char* id : {"2", "3", "4"}) EXPECT_TRUE(withVideos[id]) << id;
}

// There is no login here, so the friend list is empty and reload() has to put the other data
// before the liked videos.
TEST_F(FacebookLoadingTest, LikedVideosWithoutFriendsWaitForTheOtherData) {
    manager->reload(KZFacebookReloadKeyLikedVideos);
    EXPECT_TRUE(manager->isReloadingOtherData());
    // The liked reload starts in the completion handler of the other data, so its own flag is
    // still unset at this point.
    EXPECT_FALSE(manager->isReloadingLikedVideos());
    ASSERT_TRUE(waitFor(KZFacebookDidReloadLikedVideosNotification));
    // The like pages were asked only after the friend list had come.
    const auto requests = peer.graphRequests();
    ASSERT_FALSE(requests.empty());
    // The FQL query marks the other-data batch; the like requests are Graph paths and must not
    // come first.
    EXPECT_NE(requests.front().relativeURL.find("method/fql.query"), std::string::npos);
    EXPECT_EQ(requestsTo("2/og.likes"), 4u);
    EXPECT_EQ(count(KZFacebookDidReloadOtherDataNotification), 1u);

    // With friends loaded only the liked-videos reload runs.
    const std::size_t before = peer.graphRequests().size();
    // The recorded requests are compared from this point on, so the batch of the first reload does
    // not count.
    manager->reload(KZFacebookReloadKeyLikedVideos);
    EXPECT_FALSE(manager->isReloadingOtherData());
    // The first notification is still recorded, so the wait has to ask for a total of two.
    ASSERT_TRUE(waitFor(KZFacebookDidReloadLikedVideosNotification, 2));
    for (std::size_t i = before; i < peer.graphRequests().size(); ++i)
        EXPECT_EQ(peer.graphRequests()[i].relativeURL.find("method/fql.query"), std::string::npos);
}

TEST_F(FacebookLoadingTest, KeysAskedDuringTheOtherDataWaitForItsSuccess) {
    // Held answers keep the other data running while more keys are asked for.
    peer.holdAnswers(true);
    manager->reload(KZFacebookReloadKeyOtherData);
    ASSERT_TRUE(manager->isReloadingOtherData());
    manager->reload(KZFacebookReloadKeySharedVideoLinks);
    manager->reload(KZFacebookReloadKeyOtherData);  // records nothing more
    // The second call adds its bit, while the third adds nothing, because the other-data bit is
    // masked off.
    EXPECT_EQ(manager->reloadsNededAfterOtherDataLoaded(), KZFacebookReloadKeySharedVideoLinks);
    EXPECT_FALSE(manager->isReloadingSharedVideoLinks());
    releaseHeldAnswersAfter(1);
    ASSERT_TRUE(waitFor(KZFacebookDidReloadSharedVideoLinksNotification));
    EXPECT_EQ(count(KZFacebookDidReloadOtherDataNotification), 1u);
    EXPECT_EQ(manager->reloadsNededAfterOtherDataLoaded(), 0u);
    // One call carries the other data and one the links. A third would mean that the repeated
    // request for the other data had been kept.
    EXPECT_EQ(peer.graphCalls(), 2u);
}

TEST_F(FacebookLoadingTest, KeysWaitingAtALogoutRunAfterTheNextSuccessfulOtherDataReload) {
    peer.holdAnswers(true);
    manager->reload(KZFacebookReloadKeyOtherData);
    manager->reload(KZFacebookReloadKeySharedVideoLinks);
    // Waits until the batch has reached the peer, so that the logout cuts a reload that is really
    // under way.
    ASSERT_TRUE(peer.peer().waitForRequests(1));
    manager->logout();
    // The mask is kept over the logout; only a successful other-data reload empties it.
    EXPECT_EQ(manager->reloadsNededAfterOtherDataLoaded(), KZFacebookReloadKeySharedVideoLinks);
    peer.holdAnswers(false);
    peer.releaseAnswers();
    // Gives the late answers time to arrive; without it the count below would be zero whether or
    // not they are ignored.
    settle();
    EXPECT_EQ(count(KZFacebookDidReloadOtherDataNotification), 0u) << "the cut reload reports nothing";
    manager->reload(KZFacebookReloadKeyOtherData);
    ASSERT_TRUE(waitFor(KZFacebookDidReloadSharedVideoLinksNotification));
    EXPECT_EQ(manager->reloadsNededAfterOtherDataLoaded(), 0u);
}

TEST_F(FacebookLoadingTest, AFailedOtherDataReloadKeepsTheWaitingKeysAndFailsAWaitingLikedReload) {
    // One failing query of the three is enough to fail the whole batch and with it the reload.
    peer.setQueryAnswer(M::userDataQueryForUser("me()"), R"({"error_code": 2, "error_msg": "Service unavailable"})");
    peer.holdAnswers(true);
    manager->reload(KZFacebookReloadKeyOtherData);
    manager->reload(KZFacebookReloadKeySharedVideoLinks);
    releaseHeldAnswersAfter(1);
    ASSERT_TRUE(waitFor(KZFacebookReloadOtherDataFailedNotification));
    settle();
    // finishReload hands the waiting keys out only after a success, so the links stay noted and do
    // not start.
    EXPECT_EQ(manager->reloadsNededAfterOtherDataLoaded(), KZFacebookReloadKeySharedVideoLinks);
    EXPECT_FALSE(manager->isReloadingSharedVideoLinks());
    const auto* failure = last(KZFacebookReloadOtherDataFailedNotification);
    ASSERT_TRUE(failure->error());
    // The peer sent error_code 2, but the error reported by the manager carries its own code 1000.
    EXPECT_EQ(failure->error()->code(), 1000);
    EXPECT_FALSE(manager->me());  // the live sets stay as they were

    // The friend list is still empty, so the other data is tried first and fails again. The liked
    // videos are then reported as failed without having run.
    manager->reload(KZFacebookReloadKeyLikedVideos | KZFacebookReloadKeyUploadedVideos);
    ASSERT_TRUE(waitFor("KZFacebookReloadLikedVideosFailedNotification"));
    EXPECT_TRUE(last("KZFacebookReloadLikedVideosFailedNotification")->error());
    // The uploaded videos start anyway.
    ASSERT_TRUE(waitFor(KZFacebookDidReloadUploadedVideosNotification));
}

TEST_F(FacebookLoadingTest, ASecondCallOfARunningReloadIsIgnored) {
    peer.holdAnswers(true);
    int first = 0, second = 0;
    manager->reloadOtherDataWithCompletionHandler([&] { ++first; }, nullptr);
    // Both handlers raise the same counter, so it stays at 0 only if neither is called.
    manager->reloadOtherDataWithCompletionHandler([&] { ++second; }, [&](const NSErrorPtr&) { ++second; });
    releaseHeldAnswersAfter(1);
    ASSERT_TRUE(drainMainUntil([&] { return first == 1; }));
    // The first handler has run by now; settling leaves room for a wrongly kept second one to show
    // up.
    settle();
    EXPECT_EQ(second, 0) << "neither handler of the second call";
    EXPECT_EQ(count(KZFacebookDidReloadOtherDataNotification), 1u);
    EXPECT_EQ(peer.graphCalls(), 1u);
}

TEST_F(FacebookLoadingTest, FailureNotificationsOfLinksCarryNoErrorAndOfVideosTheError) {
    // The answer is found by the query text, so the limit has to equal the 1000 the manager uses,
    // or the default answer would be sent.
    peer.setQueryAnswer(M::sharedLinksQueryForUser("me()", 1000), R"({"error_msg": "no"})");
    peer.setQueryAnswer(M::taggedVideosQueryForUser("me()"), R"({"error_msg": "no"})");
    EXPECT_FALSE(run(&M::reloadSharedVideoLinkDataWithCompletionHandler));
    EXPECT_FALSE(run(&M::reloadUploadedVideoDataWithCompletionHandler));
    // The notifications are waited for apart from the handlers, whose call alone does not prove
    // that a notification was delivered.
    ASSERT_TRUE(waitFor("KZFacebookReloadSharedVideoLinksFailedNotification"));
    ASSERT_TRUE(waitFor("KZFacebookReloadUploadedVideosFailedNotification"));
    // The links' notification has no user info at all, while that of the uploaded videos below
    // must carry the error.
    EXPECT_TRUE(last("KZFacebookReloadSharedVideoLinksFailedNotification")->userInfo.empty());
    EXPECT_TRUE(last("KZFacebookReloadUploadedVideosFailedNotification")->error());
    // The failed reload did not merge, so the set is still null and not an empty array.
    EXPECT_FALSE(manager->videoLinksSharedByFriends());
    EXPECT_EQ(requestsTo("?ids="), 0u);  // no stage 2 after a failed stage 1
}

TEST_F(FacebookLoadingTest, NoUploadedVideosRunAnEmptySecondStage) {
    for (const auto& query : {M::uploadedVideosQueryForUser("me()"), M::uploadedVideosQueryForAllFriendsOfUser("me()"),
                              M::taggedVideosQueryForUser("me()")})
        peer.setQueryAnswer(query, "[]");
    // Without video ids the second batch is empty and succeeds at once, so the reload ends
    // normally after a single call.
    EXPECT_TRUE(run(&M::reloadUploadedVideoDataWithCompletionHandler));
    ASSERT_TRUE(waitFor(KZFacebookDidReloadUploadedVideosNotification));
    EXPECT_EQ(manager->myUploadedVideos(), Value(ValueArray{}));
    EXPECT_EQ(manager->videosUploadedByFriends(), Value(ValueArray{}));
    EXPECT_EQ(peer.graphCalls(), 1u);
}

TEST_F(FacebookLoadingTest, LogoutInMidReloadKeepsNoneOfTheOldUsersData) {
    logIn();
    // Held only after the login, whose own answers must get through.
    peer.holdAnswers(true);
    const std::size_t before = peer.peer().requestCount();
    manager->reload(KZFacebookReloadKeySharedVideoLinks | KZFacebookReloadKeyUploadedVideos | KZFacebookReloadKeyLikedVideos);
    // Each kind opens one connection for its first stage: 2 link queries, 3 video queries and (3 +
    // 1) * 4 = 16 like pages all stay within the 31 requests of a batch.
    ASSERT_TRUE(peer.peer().waitForRequests(before + 3));
    EXPECT_EQ(manager->activeDataConnectionCount(), 3u);
    manager->logout();
    // The logout drops the connections and the running flags before it returns; the answers are
    // still held at the peer.
    EXPECT_EQ(manager->activeDataConnectionCount(), 0u);
    EXPECT_FALSE(manager->isReloading());
    peer.holdAnswers(false);
    // The peer now sends what it held. These answers belong to the first user and must neither
    // notify nor fill a set.
    peer.releaseAnswers();
    ASSERT_TRUE(waitFor(KZFacebookDidLogoutNotification));
    settle();
    EXPECT_EQ(count(KZFacebookDidReloadSharedVideoLinksNotification), 0u);
    EXPECT_EQ(count(KZFacebookDidReloadLikedVideosNotification), 0u);

    // Another user, with nothing shared: none of the first user's records come back.
    for (const auto& query : {M::sharedLinksQueryForAllFriendsOfUser("me()", 1000), M::uploadedVideosQueryForUser("me()"),
                              M::uploadedVideosQueryForAllFriendsOfUser("me()"), M::taggedVideosQueryForUser("me()")})
        peer.setQueryAnswer(query, "[]");
    peer.setQueryAnswer(M::userDataQueryForUser("me()"), R"([{"uid": "77", "name": "Other"}])");
    // With no friends, the reload below loads the other data once more before its three kinds
    // start, and no like pages of friends are asked for.
    peer.setQueryAnswer(M::friendListQueryForUser("me()"), "[]");
    peer.setLoginAnswer("second-user", "");
    // Cleared so that the waits and counts which follow see only what the second user's reloads
    // send.
    notifications.clear();
    logIn();
    manager->reload(KZFacebookReloadKeySharedVideoLinks | KZFacebookReloadKeyUploadedVideos | KZFacebookReloadKeyLikedVideos);
    ASSERT_TRUE(waitFor(KZFacebookDidReloadSharedVideoLinksNotification));
    ASSERT_TRUE(waitFor(KZFacebookDidReloadUploadedVideosNotification));
    ASSERT_TRUE(waitFor(KZFacebookDidReloadLikedVideosNotification));
    // A changed id proves that the user was replaced; the empty counts below prove that the
    // earlier lists were replaced too.
    EXPECT_EQ(manager->me()[KZFacebookManagerKeyUserID], Value("77"));
    EXPECT_EQ(manager->videoLinksSharedByFriends().count(), 0u);
    EXPECT_EQ(manager->myUploadedVideos().count(), 0u);
    EXPECT_EQ(manager->myTaggedVideos().count(), 0u);
    EXPECT_EQ(manager->videosLikedByFriends().count(), 0u);
    EXPECT_EQ(manager->friendsWithVideos().count(), 0u);
}

TEST_F(FacebookLoadingTest, BatchesCarryAtMost31RequestsAndOneAlwaysTravelsWithAFiller) {
    // The sizes lie around the limit of 31: nothing, a single query, one full batch, one query too
    // many, and two full batches.
    for (std::size_t size : {0u, 1u, 31u, 32u, 62u}) {
        SCOPED_TRACE(size);
        const std::size_t callsBefore = peer.graphCalls();
        // The peer keeps its records from one size to the next, so each round compares with the
        // numbers at its own start.
        const std::size_t requestsBefore = peer.graphRequests().size();
        std::vector<KZPairPtr> queries;
        for (std::size_t i = 0; i < size; ++i) queries.push_back(KZPair::pairWithFirstObject(Value("probe"), Value("me")));
        bool succeeded = false;
        manager->startBatchRequestWithDataQueries(queries, [&] { succeeded = true; }, [](const NSErrorPtr&) { FAIL(); });
        if (size == 0) {
            // An empty batch has nothing to wait for and reports success inside the call.
            EXPECT_TRUE(succeeded);  // before the call returned
        }
        ASSERT_TRUE(drainMainUntil([&] { return succeeded; }));
        EXPECT_EQ(manager->activeDataConnectionCount(), 0u);
        const auto requests = peer.graphRequests();
        // Rounds up to whole batches: 1 and 31 give one call, 32 gives 62 / 31 = 2, and 62 gives
        // 92 / 31 = 2.
        const std::size_t expectedCalls = size == 0 ? 0 : (size + 30) / 31;
        EXPECT_EQ(peer.graphCalls() - callsBefore, expectedCalls);
        // Only the single query brings an extra request, so its count is 2; the other sizes arrive
        // as they were given.
        EXPECT_EQ(requests.size() - requestsBefore, size == 1 ? 2 : size);
        if (size == 1) {
            EXPECT_EQ(requests.back().relativeURL, "/me");
        }
    }
}

// Checks the arithmetic for a large friend list: (1000 + 1) * 4 = 4004 requests, and 4004 / 31
// rounded up is 130 calls.
TEST_F(FacebookLoadingTest, AThousandFriendsGive4004LikeRequestsIn130Connections) {
    std::string friends = "[";
    // Distinct ids are needed because the friends are kept in a table by id; repeated ones would
    // fall together and lower the count.
    for (int i = 0; i < 1000; ++i) friends += (i ? "," : "") + std::string("{\"uid\": \"") + std::to_string(100000 + i) + "\"}";
    peer.setQueryAnswer(M::friendListQueryForUser("me()"), friends + "]");
    // Must finish first, since the like requests are built from the live friend list.
    EXPECT_TRUE(run(&M::reloadOtherDataWithCompletionHandler));
    const std::size_t callsBefore = peer.graphCalls();
    EXPECT_TRUE(run(&M::reloadLikedVideoDataWithCompletionHandler));
    EXPECT_EQ(requestsTo("/og.likes?"), 4004u);
    // The like pages, then one details request for the user's liked video.
    EXPECT_EQ(peer.graphCalls() - callsBefore, 130u + 1u);
}

TEST_F(FacebookLoadingTest, AnExpiredTokenSignsOutButTheSameCodeOfAnotherDomainDoesNot) {
    logIn();
    // Here the code 190 sits inside an error object; the reload fails but the login stays.
    peer.setQueryAnswer(M::friendListQueryForUser("me()"), R"({"error": {"message": "bad", "code": 190}})", 400);
    EXPECT_FALSE(run(&M::reloadOtherDataWithCompletionHandler));
    settle();
    EXPECT_TRUE(manager->isLoggedIn());
    // The sign-out cancels the batch: its handlers may not run.
    peer.setQueryAnswer(M::friendListQueryForUser("me()"), R"({"error_code": 190, "error_msg": "Session has expired"})");
    manager->reloadOtherDataWithCompletionHandler(nullptr, nullptr);
    ASSERT_TRUE(waitFor(KZFacebookDidLogoutNotification));
    EXPECT_FALSE(manager->isLoggedIn());
    // After the logout the friends are an empty table and no longer the list loaded at login.
    EXPECT_EQ(manager->friends(), Value(ValueDictionary{}));
}

// Each answer holds one proper id beside texts with characters that would change the path or its
// parameters. The proper ones must still be asked for, and the others must not appear in a URL.
TEST_F(FacebookLoadingTest, IdsFromAnswersThatAreNoFacebookIdsStayOutOfPaths) {
    peer.setQueryAnswer(M::friendListQueryForUser("me()"), R"([{"uid": "2"}, {"uid": "1&x=2"}, {"uid": "../me"}])");
    peer.setQueryAnswer(M::uploadedVideosQueryForUser("me()"), R"([{"vid": "11"}, {"vid": "5?fields=email"}])");
    // Replaces only the first of the user's four like pages.
    peer.setPathAnswer("me/og.likes?offset=0&limit=50",
                       R"({"data": [{"data": {"object": {"id": "502", "type": "video.other"}}},
                                    {"data": {"object": {"id": "1/likes", "type": "video.other"}}}]})");
    EXPECT_TRUE(run(&M::reloadOtherDataWithCompletionHandler));
    EXPECT_TRUE(run(&M::reloadLikedVideoDataWithCompletionHandler));
    EXPECT_TRUE(run(&M::reloadUploadedVideoDataWithCompletionHandler));
    for (const auto& request : peer.graphRequests()) {
        EXPECT_EQ(request.relativeURL.find("x=2"), std::string::npos) << request.relativeURL;
        EXPECT_EQ(request.relativeURL.find(".."), std::string::npos) << request.relativeURL;
        EXPECT_EQ(request.relativeURL.find("fields=email"), std::string::npos) << request.relativeURL;
        EXPECT_EQ(request.relativeURL.find("1/likes"), std::string::npos) << request.relativeURL;
    }
    // Of the three friend rows only id 2 is usable, which gives its four pages.
    EXPECT_EQ(requestsTo("2/og.likes"), 4u);
    // The friend's like of 500 and the user's of 502 share one details request, as both fit into a
    // group of 30.
    EXPECT_EQ(requestsTo("?ids=500,502"), 1u);
    // The order is that in which the ids are collected: own uploads, tagged videos, then the
    // friends' uploads, with 11 asked for once.
    EXPECT_EQ(requestsTo("?ids=11,13,12&fields=id,format"), 1u);
}

TEST_F(FacebookLoadingTest, ObjectDetails) {
    peer.setPathAnswer("501", R"({"id": "501", "name": "Clip"})");
    peer.setPathAnswer("503", R"({"error_msg": "gone"})");
    ValueDictionary details;
    bool answered = false;
    manager->requestDetailsForObjectIDs({"501", "502", "503", "1&x=2", "../me"}, [&](const ValueDictionary& d) {
        details = d;
        answered = true;
    });
    ASSERT_TRUE(drainMainUntil([&] { return answered; }));
    // Each id asked for gets an entry, either the object or an NSError, so one bad id does not
    // spoil the others.
    ASSERT_EQ(details.size(), 5u);
    EXPECT_EQ(details["501"]["name"], Value("Clip"));
    EXPECT_TRUE(details["502"].asObjectOf<NSError>());  // no such object at the peer
    EXPECT_EQ(details["503"].asObjectOf<NSError>()->code(), 1000);
    // A malformed id is answered with EINVAL and is not sent to the peer, which the request count
    // below confirms.
    EXPECT_EQ(details["1&x=2"].asObjectOf<NSError>()->code(), EINVAL);
    EXPECT_EQ(details["../me"].asObjectOf<NSError>()->code(), EINVAL);
    EXPECT_EQ(requestsTo("x=2"), 0u);

    bool empty = false;
    const std::size_t calls = peer.graphCalls();
    // An empty list runs the handler inside the call, with an empty dictionary, and opens no
    // connection.
    EXPECT_FALSE(manager->requestDetailsForObjectIDs({}, [&](const ValueDictionary& d) { empty = d.empty(); }));
    EXPECT_TRUE(empty);
    EXPECT_EQ(peer.graphCalls(), calls);

    Value single;
    NSErrorPtr singleError;
    // Reset because the flag is still true from the earlier request, and the wait below would end
    // at once.
    answered = false;
    manager->requestDetailsForObjectID("501", [&](const Value& result, const NSErrorPtr& error) {
        single = result;
        singleError = error;
        answered = true;
    });
    ASSERT_TRUE(drainMainUntil([&] { return answered; }));
    EXPECT_FALSE(singleError);
    EXPECT_EQ(single["id"], Value("501"));
}

TEST_F(FacebookLoadingTest, BasicDetailsOfOneVideo) {
    Value video;
    NSErrorPtr failure;
    bool answered = false;
    auto handler = [&](const Value& v, const NSErrorPtr& e) {
        video = v;
        failure = e;
        answered = true;
    };
    manager->fetchBasicDetailsForUploadedVideoID("11", handler);
    EXPECT_TRUE(answered);  // logged out: before the call returned
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), "Please log in to Facebook to play this video.");

    logIn();
    answered = false;
    // The id must consist of digits, since it becomes part of the query text; this one is refused
    // before any request and inside the call.
    manager->fetchBasicDetailsForUploadedVideoID("11 OR 1=1", handler);
    EXPECT_TRUE(answered);
    EXPECT_EQ(failure->code(), EINVAL);

    // The query answer is wrapped in a data list, and its first row becomes the video.
    peer.setQueryAnswer(*M::videoDetailsQueryForUploadedVideoID("11"), R"({"data": [{"vid": 11, "title": "Mine"}]})");
    answered = false;
    manager->fetchBasicDetailsForUploadedVideoID("11", handler);
    ASSERT_TRUE(drainMainUntil([&] { return answered; }));
    EXPECT_FALSE(failure);
    EXPECT_EQ(video[KZFacebookManagerKeyUploadedVideoTitle], Value("Mine"));

    // Valid JSON, but a list where a dictionary is expected, so the lookup ends in an error and
    // not in an empty video.
    peer.setQueryAnswer(*M::videoDetailsQueryForUploadedVideoID("12"), "[1, 2]");
    answered = false;
    manager->fetchBasicDetailsForUploadedVideoID("12", handler);
    ASSERT_TRUE(drainMainUntil([&] { return answered; }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), "Unexpected response received from Facebook");
}

TEST_F(FacebookLoadingTest, LinkPostsAndUploadParameters) {
    logIn();
    struct Post {
        std::optional<std::string> id;
        NSErrorPtr error;
        bool answered = false;
    };
    auto post = [&](KZFacebookPrivacyLevel level, ValueDictionary attributes) {
        // Shared with the handler, so every post has its own result, which stays alive for as long
        // as the handler does.
        auto result = std::make_shared<Post>();
        manager->publishLink(NSURL::URLWithString("https://mirovo.tv/share/abc"), attributes, level,
                             [result](const std::optional<std::string>& id, const NSErrorPtr& error) {
                                 result->id = id;
                                 result->error = error;
                                 result->answered = true;
                             });
        EXPECT_TRUE(drainMainUntil([&] { return result->answered; }));
        return result;
    };
    // The link attribute competes with the URL argument on purpose: the argument must win, while
    // the message is passed on.
    auto answer = post(4, {{KZFacebookManagerKeyShareLinkMessage, Value("Look")}, {"link", Value("https://elsewhere.example")}});
    EXPECT_FALSE(answer->error);
    EXPECT_TRUE(answer->id);
    auto request = peer.graphRequests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.relativeURL, "me/links");
    EXPECT_EQ(request.parameters["link"], "https://mirovo.tv/share/abc");
    EXPECT_EQ(request.parameters["message"], "Look");
    // Level 4 maps to EVERYONE, sent as JSON text inside the parameter.
    EXPECT_EQ(request.parameters["privacy"], R"({"value":"EVERYONE"})");
    EXPECT_EQ(request.accessToken, "peer-token");

    // No privacy for level 0; a numeric id as its text; a list answer carries no id.
    peer.setPathAnswer("me/links", R"({"id": 1234567890123})");
    answer = post(0, {});
    EXPECT_EQ(answer->id, "1234567890123");
    EXPECT_EQ(peer.graphRequests().back().parameters.count("privacy"), 0u);
    peer.setPathAnswer("me/links", "[1]");
    // The list is a successful answer from which no id can be read, so the id stays unset.
    EXPECT_FALSE(post(2, {})->id);
    peer.setPathAnswer("me/links", R"({"error": {"message": "denied"}})", 403);
    answer = post(2, {});
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->localizedDescription(), "denied");

    // A missing title and description become empty texts, so both parameters are present, and
    // level 2 maps to ALL_FRIENDS.
    const ValueDictionary upload = manager->videoUploadPOSTParamsWithTitle(std::nullopt, std::nullopt, 2);
    EXPECT_EQ(upload, (ValueDictionary{{"title", Value("")},
                                       {"description", Value("")},
                                       {"access_token", Value("peer-token")},
                                       {"privacy", Value(R"({"value":"ALL_FRIENDS"})")}}));
    // Level 0 leaves the privacy parameter out, as it does for link posts.
    EXPECT_EQ(manager->videoUploadPOSTParamsWithTitle("T", "D", 0).count("privacy"), 0u);
}

}  // namespace
