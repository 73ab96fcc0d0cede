/*
 * Drives the device through real HTTP requests to the loopback service and checks both sides:
 * which requests arrived, and which items the library or the search handler received. Channel
 * tests cover when a group is fetched, how records become items and what a failed answer leaves
 * behind. The bookmark test follows one signed-in user from a full fetch through deltas to
 * sign-out. Answers can be scripted for a path or held back until release, which makes failures,
 * overlapping fetches and cancellation repeatable.
 */
#include "app/Device/KZTessolanWebVideoDevice.h"

#include <gtest/gtest.h>

#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZTessolanWebVideoDeviceTest.h"

namespace {

// Builds a JSON array from raw text without quoting or checking it, so a test can slip in entries
// that are not records. The text has length 1 before the first entry, hence no leading comma: "3"
// and "4" give [3,4].
std::string list(const std::vector<std::string>& records) {
    std::string text = "[";
    for (const auto& record : records) text += (text.size() > 1 ? "," : "") + record;
    return text + "]";
}

TEST_F(WebVideoDeviceTest, IdentityHostsAndState) {
    EXPECT_EQ(device->name(), "YouTube");
    EXPECT_EQ(device->identifier(), "KZTessolanWebVideoDevice");
    EXPECT_EQ(device->type(), 1024u);
    EXPECT_EQ(device->state(), KZDeviceState_Connected);
    EXPECT_EQ(KZTessolanWebVideoDevice::serviceBaseURL(), "http://" + service.hostAndPort() + "/api/");
    EXPECT_TRUE(device->webVideoDomains().count("webvideo.localhost"));
    EXPECT_TRUE(device->domainsToSkipShortening().count("t.co"));
    setReachable(false);
    EXPECT_EQ(device->state(), KZDeviceState_Unreachable);
    setReachable(true);
    // The host is reachable again here, so the Unreachable state that follows comes from
    // disconnect alone, and connectWithOptions has to lift it.
    device->disconnect();
    EXPECT_EQ(device->state(), KZDeviceState_Unreachable);
    device->connectWithOptions({}, nullptr);
    EXPECT_EQ(device->state(), KZDeviceState_Connected);
}

TEST_F(WebVideoDeviceTest, ChannelRefreshFollowsTheAgeOfTheLastRefreshAndIsHeldWhileUnreachable) {
    service.setChannel("Sports", {list({LoopbackWebVideoService::record("1", videoURL("s1"), "Goal")})});
    const std::string path = "/api/channels/Sports/videos";
    // 59 minutes is 3540 seconds, just short of the hour after which a channel is due, so a call
    // with 0 sends nothing. The same call with 1 fetches regardless of age, and at 60 minutes 0 is
    // enough as well.
    setLastRefresh(KZMediaItemGroupNameSports, 59 * 60);
    device->beginRefreshGroupNamed(KZMediaItemGroupNameSports, 0);
    waitForRefreshes();
    EXPECT_EQ(service.requestsTo(path).size(), 0u);
    device->beginRefreshGroupNamed(KZMediaItemGroupNameSports, 1);
    waitForRefreshes();
    EXPECT_EQ(service.requestsTo(path).size(), 1u);
    // The date is set back again because the fetch just made would otherwise count as the latest
    // refresh.
    setLastRefresh(KZMediaItemGroupNameSports, 60 * 60);
    device->beginRefreshGroupNamed(KZMediaItemGroupNameSports, 0);
    waitForRefreshes();
    ASSERT_EQ(service.requestsTo(path).size(), 2u);
    EXPECT_NE(service.requestsTo(path)[0].target.find("market="), std::string::npos);
    EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameSports), std::vector<std::string>{"Goal"});

    // The bookmarks are due after 3 seconds.
    setLastRefresh(KZMediaItemGroupNameBookmarked, 2.5);
    EXPECT_FALSE(device->refreshOfGroupNeeded(KZMediaItemGroupNameBookmarked));
    setLastRefresh(KZMediaItemGroupNameBookmarked, 4);
    EXPECT_TRUE(device->refreshOfGroupNeeded(KZMediaItemGroupNameBookmarked));

    // Asked for while the host cannot be reached: held, then fetched when it can.
    service.setChannel("Music", {list({LoopbackWebVideoService::record("7", videoURL("m7"), "Song")})});
    setReachable(false);
    device->beginRefreshGroupNamed(KZMediaItemGroupNameMusic, 1);
    // The group is checked as pending straight after the call, before any queue is drained.
    EXPECT_TRUE(device->pendingRefreshGroups().count(KZMediaItemGroupNameMusic));
    // Settling first gives a request that was wrongly sent the chance to show up, so the count of
    // 0 means something.
    settle();
    EXPECT_EQ(service.requestsTo("/api/channels/Music/videos").size(), 0u);
    setReachable(true);
    waitForRefreshes();
    EXPECT_TRUE(device->pendingRefreshGroups().empty());
    EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameMusic), std::vector<std::string>{"Song"});
}

// All usable records share one publication time, so the insertion offset is what keeps them in the
// service's order: the first gets 1000 seconds, the second 999 and the third 998.
TEST_F(WebVideoDeviceTest, DailyRecordsGetFallingInsertionOffsetsAndPersistentIDsFromTheHostID) {
    const std::string published = "\"published_on\":\"2013-05-01T10:00:00Z\"";
    // Of the five entries, the one with an empty page URL and the plain string must be dropped,
    // which leaves three items. Just the first has a host_id, so the two forms of persistent ID
    // can be compared.
    service.setChannel("BestOfWeb", {list({LoopbackWebVideoService::record("42", videoURL("d1"), "One", "\"host_id\":\"h1\"," + published),
                                           LoopbackWebVideoService::record("43", videoURL("d2"), "Two", published),
                                           LoopbackWebVideoService::record("44", videoURL("d3"), "Three", published),
                                           LoopbackWebVideoService::record("45", "", "No page", published),
                                           "\"not a record\""})});
    device->beginRefreshGroupNamed(KZMediaItemGroupNameDaily, 1);
    waitForRefreshes();
    const double base = dateFromISO8601String("2013-05-01T10:00:00Z")->timeIntervalSince1970();
    // Items are looked up by title because the query's order is not part of what is tested.
    std::map<std::string, KZMediaItemPtr> byTitle;
    for (const auto& item : itemsInGroup(KZMediaItemGroupNameDaily)) byTitle[item->title().value_or("")] = item;
    ASSERT_EQ(byTitle.size(), 3u);
    EXPECT_DOUBLE_EQ(byTitle["One"]->libraryInsertionDate()->timeIntervalSince1970(), base + 1000);
    EXPECT_DOUBLE_EQ(byTitle["Two"]->libraryInsertionDate()->timeIntervalSince1970(), base + 999);
    EXPECT_DOUBLE_EQ(byTitle["Three"]->libraryInsertionDate()->timeIntervalSince1970(), base + 998);
    // With a host_id the persistent ID joins host, group and record ID; without one it is the bare
    // record ID, "43" for the second.
    EXPECT_EQ(byTitle["One"]->valueForProperty(KZMediaItemPropertyPersistentID).stringValue(), "webv://h1/KZGroupNameDaily/42");
    EXPECT_EQ(byTitle["Two"]->valueForProperty(KZMediaItemPropertyPersistentID).stringValue(), "43");
    // The global ID is the page URL even where the persistent ID is built from the host_id.
    EXPECT_EQ(byTitle["One"]->globalPersistentId(), videoURL("d1"));
    EXPECT_EQ(byTitle["One"]->mediaType(), 0x2000);

    // Null values count as absent; without any id the page URL is the persistent id.
    auto item = device->createKZMediaItemFromDictionary(
        {{"host_url", Value(videoURL("x"))}, {"id", Value::null()}, {"title", Value::null()}, {"created_at", Value("2013-01-02T00:00:00Z")}},
        KZMediaItemGroupNameSports);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue(), videoURL("x"));
    // A null title comes out as an empty string, not as a missing title.
    EXPECT_EQ(item->title(), "");
    // This record's one date is created_at, and the item must still get an insertion date.
    EXPECT_TRUE(item->libraryInsertionDate());
}

// One good fetch first gives the group an item and a refresh date, so each failure has something
// to keep and something to drop.
TEST_F(WebVideoDeviceTest, FailedChannelAnswersKeepTheItemsAndDropTheRefreshDate) {
    service.setChannel("News", {list({LoopbackWebVideoService::record("1", videoURL("n1"), "Headline")}), "[]"});
    device->beginRefreshGroupNamed(KZMediaItemGroupNameNewsAndPolitics, 1);
    waitForRefreshes();
    ASSERT_EQ(titlesInGroup(KZMediaItemGroupNameNewsAndPolitics), std::vector<std::string>{"Headline"});
    EXPECT_TRUE(device->lastRefreshDateForGroup(KZMediaItemGroupNameNewsAndPolitics));

    struct Failure {
        const char* name;
        LoopbackMediaAPIAnswer first;
        std::size_t requests;  // requests the failed refresh makes
    };
    LoopbackMediaAPIAnswer serverError = LoopbackMediaAPIAnswer::json(500, "<html>Internal error</html>");
    LoopbackMediaAPIAnswer notJSON = LoopbackMediaAPIAnswer::json(200, "<html>maintenance</html>");
    LoopbackMediaAPIAnswer notFound = LoopbackMediaAPIAnswer::json(404, "[]");
    // An empty list is asked for once more before it counts as a failure, hence 2 requests: the
    // scripted "[]" and then the channel's own. The other answers fail at once, with 1 request
    // each, even the 404 whose body is a valid empty list.
    const std::vector<Failure> failures{{"an empty list twice", LoopbackMediaAPIAnswer::json(200, "[]"), 2},
                                        {"a 500 page", serverError, 1},
                                        {"a body that is not JSON", notJSON, 1},
                                        {"404", notFound, 1}};
    for (const auto& failure : failures) {
        // The service keeps counting across the loop, so each case compares the difference and not
        // the total.
        const std::size_t before = service.requestsTo("/api/channels/News/videos").size();
        service.peer().script("GET", "/api/channels/News/videos", failure.first);
        device->beginRefreshGroupNamed(KZMediaItemGroupNameNewsAndPolitics, 1);
        waitForRefreshes();
        EXPECT_EQ(service.requestsTo("/api/channels/News/videos").size() - before, failure.requests) << failure.name;
        EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameNewsAndPolitics), std::vector<std::string>{"Headline"}) << failure.name;
        // The first failure has already removed the date, so the later cases show that a failed
        // refresh does not set a new one.
        EXPECT_FALSE(device->lastRefreshDateForGroup(KZMediaItemGroupNameNewsAndPolitics)) << failure.name;
    }
}

// The answer is held back so that the first fetch is still open while the others are asked for.
TEST_F(WebVideoDeviceTest, AGroupBeingFetchedIsNotFetchedAgain) {
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, list({LoopbackWebVideoService::record("1", videoURL("e1"), "Show")}));
    held.hold = true;
    service.peer().script("GET", "/api/channels/Entertainment/videos", held);
    device->beginRefreshGroupNamed(KZMediaItemGroupNameEntertainment, 1);
    // Waiting for the request to arrive makes sure the fetch is under way; without it the repeated
    // calls could run before anything was sent.
    ASSERT_TRUE(service.peer().waitForRequests(1));
    device->beginRefreshGroupNamed(KZMediaItemGroupNameEntertainment, 1);
    // This entry point is tried as well as beginRefreshGroupNamed, because the guard has to hold
    // for both.
    device->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameEntertainment);
    EXPECT_TRUE(device->isRefreshing());
    service.peer().release();
    waitForRefreshes();
    // One request after the release shows that the repeated calls were dropped, not put off until
    // the first had finished.
    EXPECT_EQ(service.requestsTo("/api/channels/Entertainment/videos").size(), 1u);
    EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameEntertainment), std::vector<std::string>{"Show"});
}

TEST_F(WebVideoDeviceTest, BookmarksAreReplacedByTheFirstFetchThenChangedByDeltas) {
    signIn("guid-1", "bu-9");
    const std::string updated = "\"updated_at\":\"2013-06-01T12:00:00Z\"";
    // The first list answers the full fetch and the second the delta fetch. In the delta, b2
    // carries a deletion date and must go, while the null deleted_at of b3 counts as not deleted,
    // so b3 is added.
    service.setBookmarks(list({LoopbackWebVideoService::record("b1", videoURL("v1"), "Kept", "\"host_id\":\"v1\"," + updated),
                               LoopbackWebVideoService::record("b2", videoURL("v2"), "Removed later", "\"host_id\":\"v2\"," + updated)}),
                         list({LoopbackWebVideoService::record("b2", videoURL("v2"), "Removed later",
                                                               "\"host_id\":\"v2\",\"deleted_at\":\"2013-06-02T00:00:00Z\"," + updated),
                               LoopbackWebVideoService::record("b3", videoURL("v3"), "Added", "\"host_id\":\"v3\",\"deleted_at\":null," + updated)}));
    device->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
    waitForRefreshes();
    EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameBookmarked), (std::vector<std::string>{"Kept", "Removed later"}));
    for (const auto& item : itemsInGroup(KZMediaItemGroupNameBookmarked)) EXPECT_TRUE(item->isBookmarked());
    // This timestamp decides the form of the next fetch: once it is set, the device asks for
    // deltas.
    ASSERT_TRUE(device->latestTimestampOnBookmarksAcquired());
    auto full = service.requestsTo("/api/users/bu-9/bookmarks");
    ASSERT_EQ(full.size(), 1u);
    // The bookmark user ID goes into the path and the guid into the u parameter, so the two must
    // not be swapped.
    EXPECT_EQ(full[0].target, "/api/users/bu-9/bookmarks?u=guid-1");

    device->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
    waitForRefreshes();
    auto deltas = service.requestsTo("/api/users/bu-9/bookmarks/deltas");
    ASSERT_EQ(deltas.size(), 1u);
    // The since value is the records' updated_at in seconds since 1970: 2013-06-01T12:00:00Z is
    // 1370088000.
    EXPECT_EQ(deltas[0].target, "/api/users/bu-9/bookmarks/deltas?u=guid-1&since=1370088000");
    // "Kept" is not in the delta and must survive, since a delta changes just the records it
    // names.
    EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameBookmarked), (std::vector<std::string>{"Added", "Kept"}));

    // A failing answer keeps the bookmarks: a 500 page and a body that is not JSON.
    for (const auto& answer : {LoopbackMediaAPIAnswer::json(500, "oops"), LoopbackMediaAPIAnswer::json(200, "<html/>")}) {
        // The script is set on the delta path because the device still has its timestamp and keeps
        // asking there.
        service.peer().script("GET", "/api/users/bu-9/bookmarks/deltas", answer);
        device->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
        waitForRefreshes();
        EXPECT_EQ(titlesInGroup(KZMediaItemGroupNameBookmarked), (std::vector<std::string>{"Added", "Kept"}));
    }

    // Signing out forgets the bookmarks and the delta form.
    signOut();
    device->cloudUserDidSignOut();
    EXPECT_FALSE(device->latestTimestampOnBookmarksAcquired());
    // The items leave the library after the call returns, so the test polls for the empty group.
    EXPECT_TRUE(drainMainUntil([&] { return itemsInGroup(KZMediaItemGroupNameBookmarked).empty(); }));
}

TEST_F(WebVideoDeviceTest, SearchSendsOnlyTheGivenParametersAndMapsTheResults) {
    // The number 3 and the record without a page URL are there to be skipped, leaving "First" and
    // "Third".
    service.setSearchResults(list({LoopbackWebVideoService::record("1", videoURL("q1"), "First"), "3",
                                   LoopbackWebVideoService::record("2", "", "No page"),
                                   LoopbackWebVideoService::record("3", videoURL("q3"), "Third")}));
    std::vector<KZMediaItemPtr> results;
    NSErrorPtr error;
    // It starts as true so that the false expected below must have been written by the handler.
    bool cancelled = true;
    bool answered = false;
    // Zero count and offset and the unknown filter 4 must all stay out of the URL, while the sort
    // value 1 becomes relevance.
    device->startSearchOperationWithTerm("cats & dogs", 0, 0, "en-US", 4, 1,
                                         [&](const std::vector<KZMediaItemPtr>& items, const NSErrorPtr& e, bool c) {
                                             // Parsing runs on a global queue, so this checks that
                                             // the results have been brought back.
                                             EXPECT_TRUE(DispatchQueue::isMainThread());
                                             results = items;
                                             error = e;
                                             cancelled = c;
                                             answered = true;
                                         });
    ASSERT_TRUE(drainMainUntil([&] { return answered; }));
    EXPECT_FALSE(error);
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]->title(), "Third");
    auto requests = service.requestsTo("/api/search.json");
    ASSERT_EQ(requests.size(), 1u);
    const std::string& target = requests[0].target;
    // The space and the ampersand have to be escaped; a bare & would end the q parameter after
    // "cats ".
    EXPECT_NE(target.find("q=cats%20%26%20dogs"), std::string::npos) << target;
    EXPECT_NE(target.find("market=en-US"), std::string::npos);
    EXPECT_NE(target.find("sort_by=relevance"), std::string::npos);
    for (const char* absent : {"count=", "offset=", "adult="}) EXPECT_EQ(target.find(absent), std::string::npos) << absent;
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    EXPECT_NE(KZTessolanWebVideoDevice::searchRequestURLWithTerm("x", 50, 10, "", 2, 2).absoluteString().find("adult=moderate"),
              std::string::npos);

    // A refused search and a cancelled one.
    service.peer().script("GET", "/api/search.json", LoopbackMediaAPIAnswer::json(503, "[]"));
    answered = false;
    device->startSearchOperationWithTerm("x", 50, 0, "", 0, 1, [&](const std::vector<KZMediaItemPtr>&, const NSErrorPtr& e, bool) {
        error = e;
        answered = true;
    });
    ASSERT_TRUE(drainMainUntil([&] { return answered; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), KZTessolanWebVideoDeviceSearchErrorDomain);
    EXPECT_EQ(error->localizedDescription(), "Invalid response received.");

    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "[]");
    held.hold = true;
    // Holding the answer keeps the search open long enough to be listed and then cancelled.
    service.peer().script("GET", "/api/search.json", held);
    answered = false;
    device->startSearchOperationWithTerm("slow", 50, 0, "", 0, 1, [&](const std::vector<KZMediaItemPtr>& items, const NSErrorPtr& e, bool c) {
        results = items;
        error = e;
        cancelled = c;
        answered = true;
    });
    // The first two searches count too, so the third request is the one being held.
    ASSERT_TRUE(service.peer().waitForRequests(3));
    EXPECT_EQ(device->allSearchOperations().size(), 1u);
    // Cancelling comes before the release, so the held answer cannot finish the search first. The
    // operation then reports neither response nor data, which the search code turns into the
    // cancelled flag.
    device->cancelAllSearches();
    ASSERT_TRUE(drainMainUntil([&] { return answered; }));
    service.peer().release();
    // All three values differ from what the earlier searches left: cancelled was false, results
    // held two items and error was set. Passing therefore shows that the cancelled search's
    // handler wrote them.
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(error);
}

}  // namespace
