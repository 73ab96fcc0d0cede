#include <gtest/gtest.h>

#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/foundation/json.h"

namespace {

using M = KZFacebookManager;

TEST(FacebookQueries, GoldenQueryTexts) {
    EXPECT_EQ(M::userDataQueryForUser("me()"), "SELECT uid, first_name, last_name, name, email, pic_square FROM user WHERE uid=me()");
    EXPECT_EQ(M::friendListQueryForUser("me()"),
              "SELECT uid, first_name, last_name, name, email, pic_square FROM user WHERE uid IN (SELECT uid1 FROM friend WHERE uid2 = me())");
    EXPECT_EQ(M::sharedLinksQueryForUser("me()", 1000),
              "SELECT post_id, attachment, likes, source_id, created_time FROM stream WHERE type = 80 AND source_id = me() ORDER BY "
              "created_time DESC LIMIT 1000");
    // Limit 0 leaves no clause and the trailing blank.
    EXPECT_EQ(M::sharedLinksQueryForUser("me()", 0),
              "SELECT post_id, attachment, likes, source_id, created_time FROM stream WHERE type = 80 AND source_id = me() ORDER BY "
              "created_time DESC ");
    EXPECT_EQ(M::sharedLinksQueryForAllFriendsOfUser("me()", 5),
              "SELECT post_id, attachment, likes, source_id FROM stream WHERE type = 80 AND source_id IN (SELECT uid1 FROM friend WHERE "
              "uid2 = me()) ORDER BY created_time DESC LIMIT 5");
    EXPECT_EQ(M::uploadedVideosQueryForUser("me()"),
              "SELECT vid, owner, title, link, length, created_time, src, src_hq, description FROM video WHERE owner = me() ORDER BY "
              "created_time DESC");
    EXPECT_EQ(M::uploadedVideosQueryForAllFriendsOfUser("me()"),
              "SELECT vid, owner, title, link, length, created_time, src, src_hq, description FROM video WHERE owner IN (SELECT uid1 "
              "FROM friend WHERE uid2 = me()) ORDER BY created_time DESC");
    EXPECT_EQ(M::taggedVideosQueryForUser("me()"),
              "SELECT vid, owner, title, link, length, created_time, src, src_hq, thumbnail_link, description FROM video WHERE vid IN "
              "(SELECT vid FROM video_tag WHERE subject = me())");
    EXPECT_EQ(M::videoDetailsQueryForUploadedVideoID("1234"),
              "SELECT vid, owner, title, link, length, created_time, src, src_hq, description FROM video WHERE vid = 1234");
    EXPECT_FALSE(M::videoDetailsQueryForUploadedVideoID("12 OR 1=1"));
    EXPECT_FALSE(M::videoDetailsQueryForUploadedVideoID(""));
    EXPECT_EQ(M::globalStatsQueryForLinks({"https://a.example/x", "https://b.example/\"q\\"}),
              R"(SELECT like_count, share_count, comment_count, url FROM link_stat WHERE url IN ("https://a.example/x", "https://b.example/\"q\\"))");
}

TEST(FacebookQueries, PathsAndTheirEncoding) {
    EXPECT_EQ(M::batchPathForFQLQuery("SELECT uid FROM user WHERE uid=me()"),
              "method/fql.query?query=SELECT%20uid%20FROM%20user%20WHERE%20uid%3Dme%28%29");
    // The reserved characters are escaped as well, and UTF-8 goes byte by byte.
    EXPECT_EQ(M::percentEncodedQuery("!*'();:@&=+$,/?%#[]"), "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(M::percentEncodedQuery("a-b_c.d~\xC3\xA9"), "a-b_c.d~%C3%A9");
    EXPECT_EQ(M::graphPathForFQLQuery("a b"), "fql?q=a%20b");
    EXPECT_EQ(M::embedVideoDetailsGraphPathForVideos({"1", "2"}), "?ids=1,2&fields=id,format");
    EXPECT_EQ(M::objectDetailsPathWithIDs({"10_20", "30"}), "?ids=10_20,30");
    EXPECT_EQ(M::likesGraphPathForObject("55"), "55/likes");
    EXPECT_EQ(M::likeActionsPathsForUser("me", 120),
              (std::vector<std::string>{"me/og.likes?offset=0&limit=50", "me/og.likes?offset=50&limit=50", "me/og.likes?offset=100&limit=20"}));
    EXPECT_EQ(M::likeActionsPathsForUser("me", 200).size(), 4u);
    EXPECT_TRUE(M::likeActionsPathsForUser("me", 0).empty());
    EXPECT_EQ(M::embedVideoDetailsGraphPathsForVideos(std::vector<std::string>(61, "7")).size(), 3u);
    EXPECT_EQ(M::globalStatsQueriesForLinks(std::vector<std::string>(21, "l")).size(), 3u);
}

TEST(FacebookQueries, DivideIntoSubArrays) {
    std::vector<int> sixtyOne(61);
    const auto parts = M::divideArrayIntoSubArrays(sixtyOne, 30);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].size(), 30u);
    EXPECT_EQ(parts[1].size(), 30u);
    EXPECT_EQ(parts[2].size(), 1u);
    EXPECT_TRUE(M::divideArrayIntoSubArrays(std::vector<int>{}, 30).empty());
    EXPECT_EQ(M::divideArrayIntoSubArrays(std::vector<int>(60), 30).size(), 2u);
}

TEST(FacebookQueries, OnlyFacebookIdsReachPaths) {
    struct Case {
        const char* id;
        bool safe;
    } cases[] = {{"123", true}, {"123_456", true}, {"1&x=2", false}, {"../me", false}, {"12/likes", false},
                 {"1?fields=x", false}, {"", false}, {"_1", false}, {"1_2_3", false}, {"1_", false}};
    for (const auto& c : cases) EXPECT_EQ(M::isSafeObjectID(c.id), c.safe) << c.id;
    EXPECT_EQ(M::safeObjectIDs({"1", "1&x=2", "../me", "2_3"}), (std::vector<std::string>{"1", "2_3"}));
}

TEST(FacebookErrors, ErrorsCarriedInAnswers) {
    auto json = [](const char* text) { return NSJSONSerialization::JSONObjectWithString(text); };
    auto both = M::errorFromFBResult(json(R"({"error_code": 190, "error_msg": "expired"})"));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->domain(), "KZFacebookManagerErrorDomain");
    EXPECT_EQ(both->code(), 1000);
    EXPECT_EQ(both->localizedDescription(), "(190) expired");
    EXPECT_EQ(both->userInfo().at(KZFacebookManagerErrorResponseCodeKey).integerValue(), 190);
    auto messageOnly = M::errorFromFBResult(json(R"({"error_msg": "bad"})"));
    ASSERT_TRUE(messageOnly);
    EXPECT_EQ(messageOnly->userInfo().count(KZFacebookManagerErrorResponseCodeKey), 0u);
    EXPECT_EQ(messageOnly->userInfo().at(KZFacebookManagerErrorResponseMessageKey), Value("bad"));
    EXPECT_FALSE(M::errorFromFBResult(json(R"({"data": []})")));
    EXPECT_FALSE(M::errorFromFBResult(json(R"([{"error_code": 1}])")));
    EXPECT_FALSE(M::errorFromFBResult(Value()));
}

TEST(FacebookPublishing, PrivacyFromSharePolicies) {
    struct Case {
        unsigned policy;
        unsigned level;
        const char* privacy;
    } cases[] = {{0, 0, nullptr}, {1, 1, R"({"value":"SELF"})"}, {2, 2, R"({"value":"ALL_FRIENDS"})"},
                 {3, 3, R"({"value":"FRIENDS_OF_FRIENDS"})"}, {4, 4, R"({"value":"EVERYONE"})"}, {7, 4, R"({"value":"EVERYONE"})"},
                 {8, 0, nullptr}};
    for (const auto& c : cases) {
        const unsigned level = M::facebookPrivacyLevelFromSharePolicy(c.policy);
        EXPECT_EQ(level, c.level) << c.policy;
        auto privacy = M::privacyDataWithLevel(level);
        EXPECT_EQ(privacy.has_value(), c.privacy != nullptr) << c.policy;
        if (privacy && c.privacy) {
            EXPECT_EQ(*privacy, c.privacy);
        }
    }
    EXPECT_FALSE(M::privacyDataWithLevel(9));
}

}  // namespace
