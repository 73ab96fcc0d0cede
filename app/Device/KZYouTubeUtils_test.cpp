/*
 * Tests the choice of a stream first on answer texts alone, then as a whole lookup against a local
 * service. The first two tests call the decision directly with tables of cases, so they need
 * neither a queue nor a network. The last one sends real requests to a loopback peer and waits for
 * the completion, which arrives on another queue.
 */
#include "app/Device/KZYouTubeUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/dispatch/test_support.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/loopback_web_video_service.h"
#include "tests/support/temporary_home.h"

namespace {

// The order of formats is the order of the streams in the answer, so a case also checks that the
// URL is taken from the matching place.
struct FallBackCase {
    const char* name;
    std::vector<int> formats;
    int quality;
    int limit;
    int expectedFormat;  // 0: the "No valid stream" error
};

// Each case gives the listed codes, the wanted code and the limit. In the third, 37 falls to 22
// and then to the limit 18, where the search stops although 17 is listed.
TEST(YouTubeUtilsTest, FallBackTableChoosesTheListedStream) {
    const std::vector<FallBackCase> cases{
        {"22 and 18 listed: 22", {22, 18}, 37, 18, 22},
        {"18 and 17 listed: falls 37, 22, 18", {18, 17}, 37, 18, 18},
        {"only 17: 18 is the limit and is missing", {17}, 37, 18, 0},
        {"limit 0 accepts only 37", {22, 18}, 37, 0, 0},
        {"limit 0 with 37 listed", {22, 37}, 37, 0, 37},
        {"code 5 falls back to itself, listed", {18, 5}, 5, 18, 5},
        {"code 5 not listed", {18}, 5, 18, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, std::string>> streams;
        // The code is part of the address, so a stream taken from the wrong place shows up in the
        // URL. The "?a=1" gives the appended "&signature=" a query to continue.
        for (int format : c.formats) streams.emplace_back(format, "http://stream.localhost/v" + std::to_string(format) + "?a=1");
        NSErrorPtr error;
        NSURL url = KZYouTubeUtils::streamURLFromVideoInfo(LoopbackWebVideoService::videoInfo(streams), c.quality, c.limit, &error);
        if (c.expectedFormat == 0) {
            EXPECT_FALSE(url) << c.name;
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->localizedDescription(), "No valid stream present in YouTube video info.") << c.name;
            EXPECT_EQ(error->code(), -1);
            EXPECT_EQ(error->domain(), "com.tessolan.kzios");
        } else {
            EXPECT_FALSE(error) << c.name;
            const std::string f = std::to_string(c.expectedFormat);
            // The answers from LoopbackWebVideoService are expected to sign each stream with "S"
            // and its code, as in "S22".
            EXPECT_EQ(url.absoluteString(), "http://stream.localhost/v" + f + "?a=1&signature=S" + f) << c.name;
        }
    }
}

TEST(YouTubeUtilsTest, AnswersWithoutListsSignaturesOrWithARefusal) {
    struct Case {
        const char* body;
        const char* expected;  // an error text, or the URL
        bool isError;
    };
    // The stream addresses are encoded three times over: "%253A" is "%3A" once the form is read
    // and ":" once the entry's "url" is decoded.
    const std::vector<Case> cases{
        {"status=fail&reason=This+video+is+private.", "This video is private.", true},
        {"status=ok&url_encoded_fmt_stream_map=url%3Dhttp%253A%252F%252Fa.localhost%252Fv", "No format list present in YouTube video info.", true},
        {"status=ok&fmt_list=18%252F640x360", "No stream map present in YouTube video info.", true},
        // No "sig": the URL ends in "&signature=".
        {"status=ok&fmt_list=18%252F640x360&url_encoded_fmt_stream_map=url%3Dhttp%253A%252F%252Fa.localhost%252Fv%253Fx%253D1",
         "http://a.localhost/v?x=1&signature=", false},
        // A stream that is not a web URL is not answered.
        {"status=ok&fmt_list=18%252F640x360&url_encoded_fmt_stream_map=url%3Dfile%253A%252F%252F%252Fetc%252Fpasswd",
         "No valid stream present in YouTube video info.", true},
        // A piece with two "=" keeps the text between them; pieces without "=" are ignored.
        {"junk&status=fail=x&reason=gone", "gone", true},
    };
    for (const auto& c : cases) {
        NSErrorPtr error;
        // Wanted code and limit are both 18, so nothing but 18 is accepted: its fall-back, 17,
        // lies below the limit.
        NSURL url = KZYouTubeUtils::streamURLFromVideoInfo(c.body, 18, 18, &error);
        if (c.isError) {
            ASSERT_TRUE(error) << c.body;
            EXPECT_EQ(error->localizedDescription(), c.expected);
        } else {
            EXPECT_FALSE(error) << c.body;
            EXPECT_EQ(url.absoluteString(), c.expected);
        }
    }
    EXPECT_EQ(KZYouTubeUtils::formatIdFromString(""), -1);
    EXPECT_EQ(KZYouTubeUtils::formatIdFromString("22/1280x720/9/0/115"), 22);
    // 13 is the lowest code of the table and 5 is not in it, so both answer themselves, which is
    // what ends the search in chosenFormat.
    EXPECT_EQ(KZYouTubeUtils::getFallbackQuality(13), 13);
    EXPECT_EQ(KZYouTubeUtils::getFallbackQuality(37), 22);
    EXPECT_EQ(KZYouTubeUtils::getFallbackQuality(5), 5);
}

TEST(YouTubeUtilsTest, LooksUpAVideoAtTheVideoInfoPeer) {
    DispatchQueue::markMainThread();
    TemporaryHome home{"youtube-utils"};
    LoopbackWebVideoService service;
    // Has to be set before the lookup, which reads the host while building its URL; otherwise the
    // request would go to the default host.
    NSUserDefaults::standardUserDefaults()->setObject(Value(service.hostAndPort()), KZYouTubeVideoInfoHostKey);
    service.setVideoInfo("abc_DEF-12", LoopbackWebVideoService::videoInfo({{22, "http://127.0.0.1:9/hd"}, {18, "http://127.0.0.1:9/sd"}}));
    // Atomic because the completion sets it on the operation queue while this thread polls it. It
    // is set last, so once it reads true the URL and the error are in place.
    std::atomic<bool> done{false};
    NSURL answered;
    NSErrorPtr answeredError;
    KZYouTubeUtils::fetchMediaURLForVideoId("abc_DEF-12", 37, 18, [&](const NSURL& url, const NSErrorPtr& error) {
        answered = url;
        answeredError = error;
        done = true;
    });
    ASSERT_TRUE(drainMainUntil([&] { return done.load(); }));
    EXPECT_FALSE(answeredError);
    // 37 is not listed, so the lookup falls to 22 and takes the first stream. Its address is only
    // handed back; the lookup does not open it.
    EXPECT_EQ(answered.absoluteString(), "http://127.0.0.1:9/hd&signature=S22");
    auto requests = service.requestsTo("/get_video_info");
    // One lookup makes exactly one request to the service.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/get_video_info?&video_id=abc_DEF-12");

    // Without this reset the second wait would end at once and check the first lookup's answer.
    done = false;
    KZYouTubeUtils::fetchMediaURLForVideoId("unknown", 37, 18, [&](const NSURL& url, const NSErrorPtr& error) {
        answered = url;
        answeredError = error;
        done = true;
    });
    ASSERT_TRUE(drainMainUntil([&] { return done.load(); }));
    ASSERT_TRUE(answeredError);
    // No answer was set for this id. The text is none of the messages KZYouTubeUtils writes
    // itself, so the error has to carry it through from elsewhere.
    EXPECT_EQ(answeredError->localizedDescription(), "Invalid parameters.");
}

}  // namespace
