/*
 * Runs the device's playback, shortening, history and download calls against a local service that
 * returns scripted pages and answers. Most results arrive later on the main queue, so the tests
 * set a flag in the handler and run that queue until the flag is set. Calls that answer before
 * returning are checked directly. The page parser needs no device and is tested on plain strings.
 * The last test makes its calls from a bare thread to check where the answers arrive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/Device/KZResolvedURLInfo.h"
#include "app/Device/KZTessolanWebVideoDeviceTest.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "platform/dispatch/queue.h"

namespace {

// Adds the helpers that hide the waiting: one resolves a URL and returns the answer as a value,
// the others make played items and let the history chain run out.
class WebVideoPlaybackTest : public WebVideoDeviceTest {
protected:
    KZResolvedPlayback resolve(const NSURL& assetURL, bool forCast) {
        auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, Value("p1")},
                                                          {KZMediaItemPropertyAssetURL, Value(assetURL)},
                                                          {KZMediaItemPropertyDeviceID, Value(device->identifier())}});
        // The handler writes to these locals by reference, so the helper has to wait for the
        // answer before it returns.
        bool answered = false;
        KZResolvedPlayback result;
        // A plain object is enough as a cast receiver, because resolvePlaybackURL only checks that
        // the pointer is not null. The options stay 0, so forCast alone decides about the stream.
        device->resolvePlaybackURL(item, 0, forCast ? std::make_shared<NSObject>() : nullptr, 0, [&](const KZResolvedPlayback& answer) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            result = answer;
            answered = true;
        });
        EXPECT_TRUE(drainMainUntil([&] { return answered; }));
        return result;
    }
    // The index sets both the ID and the date: item 3 is "w3" and was played one second after
    // "w2". This makes the order in which the history is trimmed predictable. The group ID is that
    // of a channel, since an item without groups would be ignored.
    KZMediaItemPtr playedItem(int index, double position) {
        const std::string id = "w" + std::to_string(index);
        return KZMediaItem::mediaItemWithProperties(
            {{KZMediaItemPropertyPersistentID, Value(id)},
             {KZMediaItemPropertyGlobalPersistentID, Value(videoURL(id))},
             {KZMediaItemPropertyTitle, Value(id)},
             {KZMediaItemPropertyMediaType, Value(0x2000)},
             {KZMediaItemPropertyDeviceID, Value(device->identifier())},
             {KZMediaItemPropertyLastPlayedPosition, Value(position)},
             {KZMediaItemPropertyLastPlayedDate, Value(NSDate::dateWithTimeIntervalSince1970(1.0e9 + index))},
             {KZMediaItemPropertyLastModificationDate, Value(NSDate::dateWithTimeIntervalSince1970(1.0e9 + index))},
             {KZMediaItemPropertyGroupIDs, Value(ValueArray{Value("PIDKZGroupNameSports")})}});
    }
    // For plays that should change nothing, where there is no event to wait for. The work moves
    // between queues several times, so one round of settling might end too early and let a late
    // copy go unnoticed.
    void playAndSettle(const KZMediaItemPtr& item) {
        device->handleVideoPlayedFromWebIfNeeded(item);
        for (int round = 0; round < 3; ++round) settle();
    }
};

TEST(WebVideoPageParserTest, FindsTheVideoHostURLInMetaTags) {
    struct Case {
        const char* name;
        const char* html;
        const char* expected;  // "" for none
    };
    // The third case shows that a matching tag without content ends the search although a good one
    // follows, while the first shows that an empty value does not. In the fourth, the next quote
    // is the apostrophe in "it's"; without the tag limit the value would swallow the markup in
    // between.
    const std::vector<Case> cases{
        {"empty first value, URL in the second",
         "<META PROPERTY='kz:video_host_url' content=''><meta property='kz:video_host_url' content='http://v.localhost/watch?v=a1'>",
         "http://v.localhost/watch?v=a1"},
        {"other meta tags first", "<meta name='x' content='http://no.localhost/'><meta property='kz:video_host_url' content='https://v.localhost/b'>",
         "https://v.localhost/b"},
        {"matching tag without content", "<meta property='kz:video_host_url'><meta property='kz:video_host_url' content='http://v.localhost/c'>", ""},
        {"the quote lies beyond the tag", "<meta property='kz:video_host_url' content='http://v.localhost/d><p>it's</p>", ""},
        {"not a web URL", "<meta property='kz:video_host_url' content='file:///etc/passwd'>", ""},
        {"an unclosed tag", "<meta property='kz:video_host_url' content='http://v.localhost/e'", ""},
        {"no meta tag", "<html><body>nothing</body></html>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KZTessolanWebVideoDevice::parseVideoURLFromHTML(c.html).absoluteString(), c.expected) << c.name;
}

TEST_F(WebVideoPlaybackTest, AServicePageResolvesToItsVideoAndForACastReceiverToAStream) {
    service.setPage("p1", LoopbackWebVideoService::pageWithVideoHostURL("http://www.youtube.com/watch?v=yt_ID-01"));
    // Only 18 is on offer, the second of the two formats resolveDirectStream asks for, so the cast
    // answer below also shows that this one is accepted.
    service.setVideoInfo("yt_ID-01", LoopbackWebVideoService::videoInfo({{18, "http://127.0.0.1:9/sd?id=1"}}));
    const NSURL page = NSURL::URLWithString(service.pageURL("p1"));
    // If the page's host were not a service host, the calls below would take the direct branch and
    // not load the page, so the test stops here.
    ASSERT_TRUE(device->isWebVideoURL(page));

    auto played = resolve(page, false);
    EXPECT_FALSE(played.error);
    EXPECT_EQ(played.deliveryType, 0);
    // Without a receiver the answer is the page URL from the meta tag, not a stream.
    EXPECT_EQ(played.properties[KZMediaItemPropertyAssetURL].asURL()->absoluteString(), "http://www.youtube.com/watch?v=yt_ID-01");

    auto cast = resolve(page, true);
    ASSERT_FALSE(cast.error);
    EXPECT_EQ(cast.properties[KZMediaItemPropertyAssetURL].asURL()->absoluteString(), "http://127.0.0.1:9/sd?id=1&signature=S18");
    EXPECT_EQ(cast.properties[KZMediaItemPropertyContainerFileType].integerValue(), 1);
    EXPECT_EQ(cast.properties[KZMediaItemPropertyVideoCodecs].integerValue(), 1);
    EXPECT_EQ(cast.properties[KZMediaItemPropertyAudioCodecs].integerValue(), 1);

    // Not a service page: nothing to add for playback; a stream for a cast receiver.
    auto direct = resolve(NSURL::URLWithString("http://www.youtube.com/watch?v=yt_ID-01"), false);
    // No properties and no error together mean that the URL can be played as it stands.
    EXPECT_TRUE(direct.properties.isNone());
    EXPECT_FALSE(direct.error);
    EXPECT_FALSE(resolve(NSURL::URLWithString("http://www.youtube.com/watch?v=yt_ID-01"), true).error);

    struct Failure {
        const char* page;
        const char* expected;
    };
    // Each page fails at a different stage: "bare" has the tag but no content, "gone" is turned
    // away by its 404 before parsing, and "novideo" parses well but names a video the service has
    // no information for.
    service.setPage("bare", "<html><meta property='kz:video_host_url'></html>");
    service.peer().script("GET", "/watch/gone", LoopbackMediaAPIAnswer::json(404, "{}"));
    service.setPage("novideo", LoopbackWebVideoService::pageWithVideoHostURL("http://www.youtube.com/watch?v=unknown"));
    for (const auto& failure : {Failure{"bare", "Unexpected HTML received"}, Failure{"gone", "Unexpected response received"}}) {
        auto answer = resolve(NSURL::URLWithString(service.pageURL(failure.page)), false);
        ASSERT_TRUE(answer.error) << failure.page;
        EXPECT_EQ(answer.error->domain(), KZTessolanWebVideoDeviceErrorDomain);
        EXPECT_EQ(answer.error->localizedDescription(), failure.expected);
    }
    // Asked for a receiver on purpose: without one, the page alone would be enough and the call
    // would succeed.
    auto refused = resolve(NSURL::URLWithString(service.pageURL("novideo")), true);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->localizedDescription(), "Error resolving chromecast URL");
}

TEST_F(WebVideoPlaybackTest, PlaysOfFiveSecondsOrMoreFillThePlayedOnWebGroupUpToFifty) {
    // Just under the limit of 5. The same item is played again below at exactly 5 and must then be
    // accepted.
    playAndSettle(playedItem(0, 4.9));
    EXPECT_TRUE(itemsInGroup(KZMediaItemGroupNamePlayedOnWeb).empty());
    device->handleVideoPlayedFromWebIfNeeded(playedItem(0, 5));
    ASSERT_TRUE(drainMainUntil([&] { return itemsInGroup(KZMediaItemGroupNamePlayedOnWeb).size() == 1; }));
    auto group = itemsInGroup(KZMediaItemGroupNamePlayedOnWeb);
    EXPECT_EQ(group[0]->valueForProperty(KZMediaItemPropertyPersistentID).stringValue(), "playedOnWebw0");
    // The first copy also sets the mark, so the plays that follow are added as changes to the
    // existing group.
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(KZTessolanWebVideoDeviceFirstTimeSearchKey));
    // This is a new object with the same global ID, so its own group IDs show nothing and it is
    // the library query that has to find the earlier copy.
    playAndSettle(playedItem(0, 30));  // once only
    EXPECT_EQ(itemsInGroup(KZMediaItemGroupNamePlayedOnWeb).size(), 1u);
    // A copy in the group is not copied again.
    playAndSettle(group[0]);
    EXPECT_EQ(itemsInGroup(KZMediaItemGroupNamePlayedOnWeb).size(), 1u);

    // With "w0" already there, these fifty plays make 51 copies, one more than the limit. Each
    // copy is awaited before the next play, which keeps the additions in order.
    for (int index = 1; index <= 50; ++index) {
        device->handleVideoPlayedFromWebIfNeeded(playedItem(index, 10));
        ASSERT_TRUE(drainMainUntil([&] {
            auto items = itemsInGroup(KZMediaItemGroupNamePlayedOnWeb);
            // Looks for the ID and not for a count, because the last play can lift the count to 51
            // and trimming then brings it back to 50.
            return std::any_of(items.begin(), items.end(), [&](const KZMediaItemPtr& item) {
                return item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue() == "playedOnWebw" + std::to_string(index);
            });
        }));
    }
    ASSERT_TRUE(drainMainUntil([&] { return itemsInGroup(KZMediaItemGroupNamePlayedOnWeb).size() == 50; }));
    // "w0" has the earliest play date, so it is the one that has to go.
    for (const auto& item : itemsInGroup(KZMediaItemGroupNamePlayedOnWeb))
        EXPECT_NE(item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue(), "playedOnWebw0");
}

TEST_F(WebVideoPlaybackTest, ShorteningSkipsKnownHostsAndSendsTheKeyOnlyWhenSet) {
    auto shorten = [&](const std::string& url, NSErrorPtr* error) {
        bool answered = false;
        NSURL result;
        device->shortenURL(NSURL::URLWithString(url), [&](const NSURL& shortURL, const NSErrorPtr& e) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            result = shortURL;
            if (error) *error = e;
            answered = true;
        });
        // The main queue has not run since the call, so an answer at this point would mean that
        // the handler was called directly. This matters most for skipped hosts, whose result is
        // known at once.
        EXPECT_FALSE(answered);
        EXPECT_TRUE(drainMainUntil([&] { return answered; }));
        return result.absoluteString();
    };
    // The second URL checks that the case of the host is ignored, and the third that the service's
    // own pages are not shortened. The request count below confirms that nothing was sent.
    for (const std::string& skipped : std::vector<std::string>{"http://t.co/abc", "http://TQM.me/x", service.pageURL("p9")})
        EXPECT_EQ(shorten(skipped, nullptr), skipped);
    EXPECT_EQ(service.peer().requestCount(), 0u);

    service.setShortURL("http://tqm.me/s1");
    EXPECT_EQ(shorten("http://video.localhost/watch?v=a1", nullptr), "http://tqm.me/s1");
    auto requests = service.requestsTo("/api/shorten");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].target.find("format=json"), std::string::npos);
    // The encoded form shows that the long URL travels as one value and does not mix with the
    // other parameters.
    EXPECT_NE(requests[0].target.find("longUrl=http%3A%2F%2Fvideo.localhost"), std::string::npos);
    // Without a stored key even the parameter's name must be missing, not just its value.
    EXPECT_EQ(requests[0].target.find("apiKey"), std::string::npos);
    EXPECT_EQ(requests[0].header("accept"), "application/json");

    NSUserDefaults::standardUserDefaults()->setObject(Value("k-123"), KZTessolanWebVideoDeviceShortenerAPIKey);
    NSErrorPtr error;
    // The body is valid JSON but a list, so it passes the parser and has to fail on its form. The
    // same request shows that a key, once stored, is sent.
    service.peer().script("GET", "/api/shorten", LoopbackMediaAPIAnswer::json(200, "[1]"));
    EXPECT_EQ(shorten("http://video.localhost/1", &error), "");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Unexpected response format");
    EXPECT_NE(service.requestsTo("/api/shorten").back().target.find("apiKey=k-123"), std::string::npos);
    // The body would parse, so the text expected below proves that the status is checked first.
    service.peer().script("GET", "/api/shorten", LoopbackMediaAPIAnswer::json(500, "{}"));
    shorten("http://video.localhost/2", &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Unexpected response received");
}

TEST_F(WebVideoPlaybackTest, DownloadsKeepAPlainNameInsideDownloads) {
    auto item = [](const std::string& url) {
        return KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString(url))}});
    };
    // The three URLs cover a subdomain of the allowed domain, a bare name without a host, and a
    // host that is not allowed.
    EXPECT_TRUE(device->itemCanBeDownloaded(item("http://video.xx.fbcdn.net/v/clip.mp4")));
    EXPECT_TRUE(device->itemCanBeDownloaded(item("clip.mp4")));
    EXPECT_FALSE(device->itemCanBeDownloaded(item("http://www.youtube.com/watch?v=1")));

    NSObjectPtr made;
    NSErrorPtr madeError;
    auto download = [&](const std::string& url) {
        // Cleared before each call, so a result of the previous download cannot satisfy the next
        // check.
        made = nullptr;
        madeError = nullptr;
        device->downloadForMediaItem(item(url), nullptr, {}, [&](const NSObjectPtr& d, const std::shared_ptr<KZResolvedDownloadURLInfo>&,
                                                                 const NSErrorPtr& e) {
            made = d;
            madeError = e;
        });
    };
    download("http://video.xx.fbcdn.net/v/clip.mp4");
    auto file = std::dynamic_pointer_cast<KZFileDownload>(made);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), "clip.mp4");
    // The last path component is "..", which would lead out of the downloads directory if used as
    // a name. No download may be made, and an error must say so.
    download("http://video.xx.fbcdn.net/v/..");
    EXPECT_FALSE(made);
    EXPECT_TRUE(madeError);

    bool answered = false;
    device->resolveDownloadURL(item("http://x.localhost/a"), 0, [&](const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& e) {
        EXPECT_FALSE(info);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->localizedDescription(), "Downloading of web videos is not supported.");
        answered = true;
    });
    // Checked without running the main queue: this refusal has to arrive before the call returns.
    EXPECT_TRUE(answered);
}

// Asked from a thread that runs no queue, each call is answered on the main queue.
TEST_F(WebVideoPlaybackTest, CallsOffAnyQueueAreAnsweredOnTheMainQueue) {
    // A host the service does not own and a URL without a YouTube video ID. The case that asks for
    // a stream with option 1 therefore ends in an error, but what counts here is only where the
    // answer arrives.
    auto plain = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("http://example.org/a.mp4"))}});
    const struct {
        const char* what;
        std::function<void(std::function<void()>)> call;
    } cases[] = {
        {"a shortening skipped", [&](std::function<void()> done) { device->shortenURL(NSURL::URLWithString("http://t.co/abc"), [done](const NSURL&, const NSErrorPtr&) { done(); }); }},
        {"another site's item", [&](std::function<void()> done) { device->resolvePlaybackURL(plain, 0, nullptr, 0, [done](const KZResolvedPlayback&) { done(); }); }},
        {"another site's stream", [&](std::function<void()> done) { device->resolvePlaybackURL(plain, 0, nullptr, 1, [done](const KZResolvedPlayback&) { done(); }); }},
        {"search results", [&](std::function<void()> done) {
             // An empty list is enough, since only the queue of the answer is checked and not its
             // content.
             const std::string body = "[]";
             device->parseSearchResultsData(NSData(body.begin(), body.end()),
                                            [done](const std::vector<std::shared_ptr<KZMediaItem>>&, const NSErrorPtr&, bool) { done(); });
         }},
    };
    for (const auto& c : cases) {
        // Atomic because a handler called on the wrong thread would write these from there; the
        // test should then fail with a clear result and not with a data race.
        std::atomic<bool> answered{false};
        std::atomic<bool> onMain{false};
        // A std::thread belongs to no dispatch queue, so the device has to fall back to the main
        // one. The thread is joined before the main queue runs, so each call must return without
        // waiting for its own answer.
        std::thread([&] {
            c.call([&] {
                onMain = DispatchQueue::isMainThread();
                answered = true;
            });
        }).join();
        EXPECT_TRUE(drainMainUntil([&] { return answered.load(); })) << c.what;
        EXPECT_TRUE(onMain) << c.what;
    }
}

}  // namespace
