/*
 * Tests the video side of the Facebook device: refreshing its groups, turning records into library
 * items, sharing links, uploading, and resolving pages for playback or download. A test fills the
 * scripted manager with records or answers, calls the device or posts a notification, and then
 * reads the library, the callback or the manager's log of requests. Most answers arrive through
 * the main queue, so a test has to drain it, or run the run loop where timers are involved, before
 * it checks anything. The manager's logs grow through a test, so counts go on from earlier steps
 * unless the log is cleared.
 */
#include "app/Device/KZFacebookDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZFacebookDeviceTest.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/FacebookManager/KZFacebookThumbnailSize.h"
#include "app/UploadManager/KZUpload.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/loopback_media_api_peer.h"

namespace {

// Makes a record value that holds a URL object, one of the two forms the device accepts for an
// address.
Value urlValue(const std::string& text) { return Value(NSURL::URLWithString(text)); }

// The device connected as user "1", with friend "2" (Ann); the records are the test's.
class FacebookVideosTest : public FacebookDeviceTest {
protected:
    // The base set-up must come first, since it makes the library and the device. The log of
    // reloads is cleared last, so that what the connect itself asked for does not count in a test.
    void SetUp() override {
        FacebookDeviceTest::SetUp();
        connect(false);
        logInAs("1");
        ASSERT_EQ(device->state(), KZDeviceState_Connected);
        manager().meRecord = Value(ValueDictionary{{"uid", Value("1")}, {"name", Value("Me Myself")}, {"pic_square", urlValue("https://img.example/me.jpg")}});
        manager().friendRecords = Value(ValueDictionary{{"2", Value(ValueDictionary{{"uid", Value("2")}, {"name", Value("Ann")}})}});
        manager().reloads.clear();
    }
    // Reads all of the device's items back from the library. The key is the persistent id: a
    // shared link's asset address, an upload's or a like's video id. Items with the same id would
    // fall together, and a failed query gives an empty map.
    std::map<std::string, KZMediaItemPtr> itemsByPersistentID() {
        NSErrorPtr error;
        auto results = library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(KZFacebookDeviceUniqueIdentifier, ""), &error);
        std::map<std::string, KZMediaItemPtr> items;
        if (!results) return items;
        for (const auto& entity : *results)
            if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity))
                items[item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue()] = item;
        return items;
    }
    // Posts the reload notification and waits until the group's rebuild reached the library.
    void reloaded(const char* notification, std::size_t expectedItems) {
        manager().answerReload(notification);
        ASSERT_TRUE(drainMainUntil([&] {
            settle();
            return facebookItemCount() == expectedItems;
        })) << notification << ": " << facebookItemCount() << " items";
    }
    // For conditions that depend on timers, which need the run loop and not just a drained main
    // queue. Gives up after ten seconds.
    static bool pumpRunLoopUntil(const std::function<bool()>& condition) { return runMainRunLoopUntil(condition, std::chrono::seconds(10)); }
    // Moves the run-loop clock on by the check interval until the next check was asked for (the
    // next check's timer is set once the last answer was handled).
    bool nextCheckAsked(std::size_t count) {
        // At most 200 rounds of 50 milliseconds, so about ten seconds of real waiting, while each
        // round moves the clock by 30 seconds.
        for (int step = 0; step < 200; ++step) {
            // Reaching the count is not enough, it must be met exactly: a device that asked twice
            // in one step makes this false.
            if (manager().detailRequests.size() >= count) return manager().detailRequests.size() == count;
            NSRunLoop::advanceClock(30);
            runMainRunLoopUntil([&] { return manager().detailRequests.size() >= count; }, std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_F(FacebookVideosTest, ForcedRefreshesWaitForTheConnectAndHintedOnesForTheHour) {
    // Option 2 does nothing; option 1 reloads the group's set at once and the group is refreshing until
    // its reload ends, by a rebuild or (mended) by its failure.
    device->beginRefreshGroupNamed(KZFacebookMediaGroupSharedVideos, 2);
    // Checked without draining, which is enough because an accepted refresh calls the manager
    // before it returns.
    EXPECT_TRUE(manager().reloads.empty());
    device->beginRefreshGroupNamed(KZFacebookMediaGroupSharedVideos, 1);
    EXPECT_EQ(manager().reloads, std::vector<unsigned>{KZFacebookReloadSharedVideoLinks});
    EXPECT_TRUE(device->isRefreshing());
    // The failure notification must clear the refreshing mark as a rebuild does.
    manager().answerReload(KZFacebookReloadSharedVideoLinksFailedNotification);
    ASSERT_TRUE(drainMainUntil([&] { return !device->isRefreshing(); }));

    struct Case {
        double secondsAgo;
        bool reloads;
    };
    // One second on either side of the hour: 3599 seconds is too recent to reload, 3601 is old
    // enough.
    for (const auto& c : {Case{3599, false}, Case{3601, true}}) {
        manager().reloads.clear();
        // Sets the time directly, so the test need not wait. It replaces whatever an earlier round
        // left for this group.
        device->setGroupRefreshTime(KZFacebookMediaGroupUploadedVideos, NSDate::dateWithTimeIntervalSinceNow(-c.secondsAgo));
        device->beginRefreshGroupNamed(KZFacebookMediaGroupUploadedVideos, 0);
        EXPECT_EQ(manager().reloads.size(), c.reloads ? 1u : 0u) << c.secondsAgo;
    }

    // While disconnected, forced refreshes wait; the next connect reloads them with one mask.
    device->disconnect();
    manager().reloads.clear();
    // No name means all three groups. As the device is disconnected they are only noted, and the
    // manager hears nothing.
    device->beginRefreshGroupNamed(std::nullopt, 1);
    EXPECT_TRUE(manager().reloads.empty());
    connect(false);
    logInAs("1");
    // Guards the call to back() below, which needs a non-empty list.
    ASSERT_FALSE(manager().reloads.empty());
    EXPECT_EQ(manager().reloads.back(), KZFacebookReloadSharedVideoLinks | KZFacebookReloadUploadedVideos | KZFacebookReloadLikedVideos);
    // The joined mask 7 holds all three bits and is asked for once, not once for each group.
    EXPECT_EQ(std::count(manager().reloads.begin(), manager().reloads.end(), 7u), 1);
}

// The three groups are filled one after the other in the same library, so the expected totals add
// up: 2 shared, then 2 uploaded for 4, then 1 liked for 5.
TEST_F(FacebookVideosTest, RecordsBecomeItemsOfTheirGroupsWithTheirUsers) {
    manager().sets["mySharedVideoLinks"] = Value(ValueArray{Value(ValueDictionary{
        {"attachment.href", urlValue("https://www.facebook.com/video/1")}, {"attachment.name", Value("Beach")},
        {"attachment.media.src", urlValue("https://img.example/l1.jpg")}})});
    // The owner id is the number 2 while the friend is stored under the text "2", so this also
    // covers the comparison of ids as text. With no name given, the title has to come from the
    // date.
    manager().sets["videoLinksSharedByFriends"] = Value(ValueArray{Value(ValueDictionary{
        {"attachment.href", urlValue("https://example.org/page")}, {"source_id", Value(2)},
        {"attachment.media.video.source_url", urlValue("https://video.example/clip.mp4")},
        {"created_time", Value(NSDate::dateWithTimeIntervalSince1970(1356048000))}})});
    reloaded(KZFacebookDidReloadSharedVideoLinksNotification, 2);
    auto items = itemsByPersistentID();
    // The item is found under its page's address, because without a source the page is also the
    // asset.
    ASSERT_TRUE(items.count("https://www.facebook.com/video/1"));
    auto mine = items["https://www.facebook.com/video/1"];
    EXPECT_EQ(mine->assetURL().absoluteString(), "https://www.facebook.com/video/1") << "a link without a source plays its page";
    EXPECT_EQ(mine->title(), "Beach");
    EXPECT_EQ(mine->valueForProperty(KZMediaItemPropertyArtist), Value("Me Myself"));
    EXPECT_EQ(mine->mediaType(), KZMediaTypeVideoWeb);
    EXPECT_EQ(KZFacebookDevice::originForMediaItem(*mine), KZMediaLocalFileOriginFacebookShared);
    // This one is stored under the address of its video file, while its page remains the global
    // id.
    ASSERT_TRUE(items.count("https://video.example/clip.mp4"));
    auto theirs = items["https://video.example/clip.mp4"];
    EXPECT_EQ(theirs->valueForProperty(KZMediaItemPropertyArtist), Value("Ann"));
    EXPECT_EQ(theirs->valueForProperty(KZMediaItemPropertyGlobalPersistentID), Value("https://example.org/page"));
    // The expected text stops before the last digit of the day, so the 20th and the 21st both
    // pass.
    EXPECT_EQ(theirs->title()->rfind("FB 2012-12-2", 0), 0u) << *theirs->title() << ": no name gives the generic title";

    // Uploaded: a tagged video of someone who is not a friend is the user's; a friend's video of a
    // stranger has no artist; the largest thumbnail is the largest area.
    manager().sets["myTaggedVideos"] = Value(ValueArray{Value(ValueDictionary{
        {"vid", Value("13")}, {"owner", Value("9")}, {"title", Value("Tagged")}, {"link", urlValue("https://www.facebook.com/v/13")},
        {"src_hq", urlValue("https://video.xx.fbcdn.net/13.mp4")}, {"length", Value(12.5)},
        {"thumbnails", Value(ValueDictionary{{thumbnailSizeKey(480, 10), urlValue("https://img.example/wide.jpg")},
                                             {thumbnailSizeKey(130, 73), urlValue("https://img.example/mid.jpg")},
                                             {thumbnailSizeKey(73, 130), urlValue("https://img.example/tall.jpg")}})}})});
    // Only an id and an unknown owner: no title, link, source or thumbnail. It must still become
    // an item, and the numeric id 14 is stored as the text "14".
    manager().sets["videosUploadedByFriends"] = Value(ValueArray{Value(ValueDictionary{{"vid", Value(14)}, {"owner", Value("8")}})});
    reloaded(KZFacebookDidReloadUploadedVideosNotification, 4);
    items = itemsByPersistentID();
    ASSERT_TRUE(items.count("13") && items.count("14"));
    EXPECT_EQ(items["13"]->valueForProperty(KZMediaItemPropertyArtist), Value("Me Myself"));
    EXPECT_EQ(items["13"]->artworkURL().absoluteString(), "https://img.example/mid.jpg") << "of equal areas the first is kept";
    EXPECT_DOUBLE_EQ(items["13"]->valueForProperty(KZMediaItemPropertyPlaybackDuration).doubleValue(), 12.5);
    EXPECT_EQ(items["13"]->assetURL().absoluteString(), "https://video.xx.fbcdn.net/13.mp4");
    // None, not an empty text: the property was never set.
    EXPECT_TRUE(items["14"]->valueForProperty(KZMediaItemPropertyArtist).isNone());
    EXPECT_TRUE(device->isFacebookMediaItemDownloadable(items["13"])) << "an uploaded video can be downloaded";

    // The id of the video becomes the persistent id, and "from.id" leads to the friend whose name
    // is the artist.
    manager().sets["videosLikedByFriends"] = Value(ValueArray{Value(ValueDictionary{
        {"data.object.url", urlValue("https://v.example/500")}, {"details.id", Value("500")}, {"from.id", Value("2")},
        {"data.object.title", Value("A film")}})});
    reloaded(KZFacebookDidReloadLikedVideosNotification, 5);
    items = itemsByPersistentID();
    ASSERT_TRUE(items.count("500"));
    EXPECT_EQ(items["500"]->valueForProperty(KZMediaItemPropertyArtist), Value("Ann"));
    EXPECT_EQ(KZFacebookDevice::originForMediaItem(*items["500"]), KZMediaLocalFileOriginFacebookLiked);

    // A reload without records leaves the group as it was.
    manager().sets["videosLikedByFriends"] = Value(ValueArray{});
    // Posted directly and not through reloaded(), which waits for a count. The count is already 5,
    // so that wait would end at once and show nothing.
    manager().answerReload(KZFacebookDidReloadLikedVideosNotification);
    // Two rounds through the import queue and the main queue give a wrong removal time to reach
    // the library before the count is read.
    settle();
    settle();
    EXPECT_EQ(facebookItemCount(), 5u);
    EXPECT_FALSE(device->isRefreshing());
}

TEST_F(FacebookVideosTest, PageURLsContentTypesAndWhatCanBeShared) {
    struct URLCase {
        const char* url;
        bool facebook;
    };
    // Expected to pass are the two page names in either case of letters, on the site or its
    // subdomains, with a "v" in the query. A missing "v", another page, or a host that merely
    // starts with the site's name must fail.
    for (const auto& c : {URLCase{"https://www.facebook.com/VIDEO.PHP?v=11", true}, URLCase{"https://m.facebook.com/photo.php?v=12", true},
                          URLCase{"https://www.facebook.com/video.php", false}, URLCase{"https://www.facebook.com/video.php?x=1", false},
                          URLCase{"https://facebook.com.example.org/video.php?v=1", false}, URLCase{"https://www.facebook.com/page?v=1", false}})
        EXPECT_EQ(device->isFacebookAssetURL(NSURL::URLWithString(c.url)), c.facebook) << c.url;

    // Types 0 and 7 both give the general binary type.
    const std::map<std::int64_t, std::string> types{{1, "video/mp4"},        {2, "video/quicktime"}, {3, "video/divx"},
                                                    {4, "video/avi"},        {5, "video/x-matroska"}, {6, "video/x-flv"},
                                                    {7, "application/octet-stream"}, {8, "video/mp2t"}, {9, "application/vnd.tq-kaldor"},
                                                    {10, "video/x-ms-wmv"}, {0, "application/octet-stream"}};
    for (const auto& [container, type] : types) EXPECT_EQ(KZFacebookDevice::contentTypeForContainerType(container), type) << container;

    // An item that already carries this device's identifier can be neither transferred to it nor
    // renamed on it.
    auto own = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyDeviceID, Value(KZFacebookDeviceUniqueIdentifier)},
                                                     {KZMediaItemPropertyMediaType, Value(0x2000)}});
    EXPECT_FALSE(device->canTransferMediaItem(own));
    EXPECT_FALSE(device->canRenameMediaItem(own));
}

TEST_F(FacebookVideosTest, APostedLinkIsCheckedUntilFacebookShowsItThenItsGroupRefreshesOnce) {
    // The id the manager returns for the post, which is then the object the device looks for.
    manager().publishAnswerID = "1_99";
    // A marker that cannot be mistaken for an answer. Success is reported as a null error, so
    // starting from null would look like success before anything was called.
    NSErrorPtr answered = NSError::errorWithDomain("none", 0);
    device->publishURL(NSURL::URLWithString("https://mirovo.tv/s/abc"), "Look", Value(2), [&](const NSErrorPtr& error) { answered = error; });
    ASSERT_TRUE(drainMainUntil([&] { return !answered || answered->domain() != "none"; }));
    EXPECT_FALSE(answered);
    ASSERT_EQ(manager().publishedLinks.size(), 1u);
    EXPECT_EQ(manager().publishedLinks[0].level, 2u);
    EXPECT_EQ(manager().publishedLinks[0].attributes.at("message"), Value("Look"));

    // Checked at once, then every 30 s; visible on the third check: one refresh, no more checks.
    ASSERT_TRUE(pumpRunLoopUntil([&] { return manager().detailRequests.size() == 1 && device->pendingPostShareCheckCount() == 1; }));
    ASSERT_TRUE(nextCheckAsked(2));
    // Made visible after the second request was sent, so the third check is the first one that can
    // find it.
    manager().visibleObjects.insert("1_99");
    ASSERT_TRUE(nextCheckAsked(3));
    ASSERT_TRUE(pumpRunLoopUntil([&] { return !manager().reloads.empty(); }));
    EXPECT_EQ(manager().detailRequests.size(), 3u);
    EXPECT_EQ(manager().reloads, std::vector<unsigned>{KZFacebookReloadSharedVideoLinks});
    EXPECT_EQ(device->pendingPostShareCheckCount(), 0u);
    // Two more intervals pass, and the count has to stay at 3.
    NSRunLoop::advanceClock(60);
    settle();
    EXPECT_EQ(manager().detailRequests.size(), 3u);

    // An object that stays hidden is checked six times in all.
    device->startCheckingSharedObjectID("1_100", KZFacebookMediaGroupUploadedVideos);
    ASSERT_TRUE(pumpRunLoopUntil([&] { return manager().detailRequests.size() == 4; }));
    for (std::size_t check = 5; check <= 9; ++check) ASSERT_TRUE(nextCheckAsked(check)) << check;
    // After the sixth check the device gives up, and the pending entry has to go as well, not just
    // the requests.
    ASSERT_TRUE(pumpRunLoopUntil([&] { return device->pendingPostShareCheckCount() == 0; }));
    NSRunLoop::advanceClock(60);
    settle();
    EXPECT_EQ(manager().detailRequests.size(), 9u);

    // A refused post keeps Facebook's domain and code.
    manager().publishError = NSError::errorWithDomain("com.facebook.sdk", 5, {{NSLocalizedDescriptionKey, Value("Refused")}});
    // Now an error is expected, so null can serve as "not answered yet", the reverse of the first
    // post.
    answered = nullptr;
    device->publishURL(NSURL::URLWithString("https://mirovo.tv/s/def"), "", Value(0), [&](const NSErrorPtr& error) { answered = error; });
    ASSERT_TRUE(drainMainUntil([&] { return answered != nullptr; }));
    EXPECT_EQ(answered->domain(), "com.facebook.sdk");
    EXPECT_EQ(answered->code(), 5);
    EXPECT_EQ(answered->localizedDescription(), "Refused");
    // An empty comment is left out of the post altogether, not sent as an empty text.
    EXPECT_EQ(manager().publishedLinks.back().attributes.count("message"), 0u);
}

// A finished upload as the transfer machinery announces it, with the answer Facebook gave.
struct FinishedUpload : KZDeviceMediaTransfer {
    // Marked as an upload from the item to the given device. The third argument, which the base
    // class also takes, is not needed here and stays null.
    FinishedUpload(KZMediaItemPtr item, KZDevicePtr destination, std::string body)
        : KZDeviceMediaTransfer(KZDeviceMediaTransferTypeUpload, std::move(item), nullptr, std::move(destination)), body_(std::move(body)) {}
    // Hands out the scripted text as the server's answer, from which the device is to read the new
    // video's id.
    NSData responseData() const override { return NSData(body_.begin(), body_.end()); }
    std::string body_;
};

// Goes through an upload in three stages: refused without a session, sent to a local peer, and
// announced when its transfer ends.
TEST_F(FacebookVideosTest, AnUploadIsAMultipartPostOfTheVideoWithItsTitleAndPrivacy) {
    // Container type 7 is one that gives the general binary type, which is looked for in the
    // file's part of the request below.
    auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, Value("Holiday")},
                                                      {KZMediaItemPropertyMediaType, Value(0x2000)},
                                                      {KZMediaItemPropertyContainerFileType, Value(7)}});
    // Without a session: an error (mended: no answer at all before).
    NSErrorPtr error;
    NSObjectPtr upload;
    device->uploadForMediaItem(item, nullptr, {}, [&](const NSObjectPtr& u, const NSErrorPtr& e) { upload = u, error = e; });
    // Checked without draining, so the refusal has to arrive during the call itself.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "KZFacebookDevice");
    EXPECT_EQ(error->code(), -1);
    EXPECT_FALSE(upload);

    LoopbackMediaAPIPeer peer;
    peer.script("POST", "/me/videos", LoopbackMediaAPIAnswer::json(200, R"({"id": "777"})"));
    // Points the upload at the local peer and has to be stored before the upload is made. The
    // token set next is what makes this second attempt succeed.
    NSUserDefaults::standardUserDefaults()->setObject(Value(peer.urlFor("")), KZFacebookDeviceVideoUploadBaseURLKey);
    manager().token = "tok";
    const std::string bytes = "not really an mp3";
    auto stream = NSInputStream::inputStreamWithData(NSData(bytes.begin(), bytes.end()));
    // Share policy 1 is expected to come out as the privacy value SELF, and the comment as the
    // description.
    device->uploadForMediaItem(item, stream, {{KZDeviceUploadPropertySharePolicy, Value(1)}, {KZDeviceUploadPropertyUserComment, Value("Sunny")}},
                               [&](const NSObjectPtr& u, const NSErrorPtr& e) { upload = u, error = e; });
    ASSERT_FALSE(error);
    auto sent = std::dynamic_pointer_cast<KZUpload>(upload);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->name(), "Holiday");
    // The device only hands the upload back; the test queues it, as its caller would.
    sent->queue();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return KZUploadStateHasEnded(sent->state()); }, std::chrono::seconds(20)));
    ASSERT_EQ(peer.requestCount(), 1u);
    const auto request = peer.requests()[0];
    EXPECT_EQ(request.target, "/me/videos");
    // Each text includes the blank line that ends a part's headers and the line break after its
    // value, so a value that is cut short or has extra text fails too.
    for (const char* part : {"name=\"title\"\r\n\r\nHoliday\r\n", "name=\"description\"\r\n\r\nSunny\r\n", "name=\"access_token\"\r\n\r\ntok\r\n",
                             "name=\"privacy\"\r\n\r\n{\"value\":\"SELF\"}\r\n", "Content-Type: application/octet-stream\r\n\r\nnot really an mp3\r\n"})
        EXPECT_NE(request.body.find(part), std::string::npos) << part << " in " << request.body;

    // Its end: the new video is looked for, and the end is announced with the item.
    std::vector<std::string> announced;
    // The block refers to variables of this test, so the observer is removed at the end, before
    // they go out of scope.
    NSNotificationCenter::defaultCenter().addObserver(this, KZFacebookUploadFinishedNotification, Value(), [&](const NSNotification& n) {
        announced.push_back(n.name);
        EXPECT_EQ(n.userInfo.at(KZFacebookUploadItemKey).asObjectOf<KZMediaItem>(), item);
    });
    auto transfer = std::make_shared<FinishedUpload>(item, device, R"({"id": "777"})");
    // The state is set before the notification is posted, so that an observer reading the transfer
    // finds it done.
    transfer->setState(KZDeviceMediaTransferStateDone);
    NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceMediaTransferStateDidChangeNotification, Value(std::static_pointer_cast<NSObject>(transfer)));
    ASSERT_TRUE(pumpRunLoopUntil([&] { return !announced.empty() && !manager().detailRequests.empty(); }));
    // The id asked for is the one in the answer's body, which ties the check to the uploaded
    // video.
    EXPECT_EQ(manager().detailRequests[0], std::vector<std::string>{"777"});
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(FacebookVideosTest, PageURLsResolveToTheirVideoFilesButDownloadsTakeTheAssetAsItIs) {
    // Three sources: 11 is already known to the manager, 12 has to be fetched, and 13 is fetched
    // but leads to a local file, which must not be passed on as something to play.
    manager().cachedVideos["11"] = Value(ValueDictionary{{"src_hq", urlValue("https://video.xx.fbcdn.net/11.mp4")}});
    manager().fetchedVideos["12"] = Value(ValueDictionary{{"src_hq", urlValue("https://video.xx.fbcdn.net/12.mp4")}});
    manager().fetchedVideos["13"] = Value(ValueDictionary{{"src_hq", urlValue("file:///etc/passwd")}});
    struct Case {
        const char* page;
        const char* resolved;
    };
    // The last address is no page of the site, so it has to come back unchanged.
    for (const auto& c : {Case{"https://www.facebook.com/video.php?v=11", "https://video.xx.fbcdn.net/11.mp4"},
                          Case{"https://www.facebook.com/video.php?v=12", "https://video.xx.fbcdn.net/12.mp4"},
                          Case{"https://www.facebook.com/video.php?v=13", ""}, Case{"https://example.org/clip.mp4", "https://example.org/clip.mp4"}}) {
        auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetURL, urlValue(c.page)}});
        std::optional<KZResolvedPlayback> answer;
        device->resolvePlaybackURL(item, 0, nullptr, 0, [&](const KZResolvedPlayback& a) { answer = a; });
        ASSERT_TRUE(drainMainUntil([&] { return answer.has_value(); })) << c.page;
        // The text is tested first because a refused address leaves no URL object to read.
        EXPECT_EQ(answer->properties[KZMediaItemPropertyAssetURL].stringValue().empty() ? "" : answer->properties[KZMediaItemPropertyAssetURL].asURL()->absoluteString(),
                  c.resolved)
            << c.page;
        EXPECT_EQ(answer->deliveryType, 3) << c.page;
        // The flag is true exactly when there is an address to play, so it is false only for 13.
        EXPECT_EQ(answer->flag, *c.resolved != 0) << c.page;
    }
    // Also shows that the ordinary address caused no fetch, and that 13 was fetched before its
    // address was refused.
    EXPECT_EQ(manager().fetchedVideoIDs, (std::vector<std::string>{"12", "13"})) << "a cached video is not fetched";

    // For a cast receiver a YouTube video's stream is looked up; the lookup's failure has its text.
    auto youtube = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetURL, urlValue("http://www.youtube.com/watch?v=abc")}});
    std::optional<KZResolvedPlayback> cast;
    // A plain object is enough to stand for the receiver: the point is that the argument is not
    // null.
    device->resolvePlaybackURL(youtube, 0, std::make_shared<NSObject>(), 0, [&](const KZResolvedPlayback& a) { cast = a; });
    ASSERT_TRUE(drainMainUntil([&] { return cast.has_value(); }));
    ASSERT_TRUE(cast->error);
    EXPECT_EQ(cast->error->localizedDescription(), "Error resolving chromecast URL");
    // The failed lookup reports 0, where each of the page cases above reported 3.
    EXPECT_EQ(cast->deliveryType, 0);

    // A download fetches the item's asset URL unchanged, into Downloads under a plain name.
    auto page = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetURL, urlValue("https://www.facebook.com/video.php?v=11")},
                                                      {KZMediaItemPropertyDeviceID, Value(KZFacebookDeviceUniqueIdentifier)}});
    // The callback's results are kept outside it, with a separate flag, because a null download or
    // info would otherwise look the same as no answer.
    NSObjectPtr download;
    std::shared_ptr<KZResolvedDownloadURLInfo> info;
    bool done = false;
    device->downloadForMediaItem(page, nullptr, {}, [&](const NSObjectPtr& d, const std::shared_ptr<KZResolvedDownloadURLInfo>& i, const NSErrorPtr&) {
        download = d, info = i, done = true;
    });
    ASSERT_TRUE(drainMainUntil([&] { return done; }));
    ASSERT_TRUE(info);
    // Video 11 has a known file address in the manager, yet the download keeps the page's address.
    // That is the difference from playback.
    EXPECT_EQ(info->resolvedURL().absoluteString(), "https://www.facebook.com/video.php?v=11");
    auto file = std::dynamic_pointer_cast<KZFileDownload>(download);
    ASSERT_TRUE(file);
    // The last part of the path without its query, so "?v=11" does not end up in the file name.
    EXPECT_EQ(file->name(), "video.php");
}

// Asked from a thread that runs no queue, every way of resolving a page is answered on the main queue.
TEST_F(FacebookVideosTest, ResolutionsAskedOffAnyQueueAreAnsweredOnTheMainQueue) {
    manager().cachedVideos["11"] = Value(ValueDictionary{{"src_hq", urlValue("https://video.xx.fbcdn.net/11.mp4")}});
    manager().fetchedVideos["12"] = Value(ValueDictionary{{"src_hq", urlValue("https://video.xx.fbcdn.net/12.mp4")}});
    // One case for each way to an answer: an address passed through, a known video, a fetched one,
    // and a lookup for a cast receiver that fails.
    const struct {
        const char* page;
        bool forCast;
    } cases[] = {{"https://example.org/clip.mp4", false},
                 {"https://www.facebook.com/video.php?v=11", false},
                 {"https://www.facebook.com/video.php?v=12", false},
                 {"http://www.youtube.com/watch?v=abc", true}};
    for (const auto& c : cases) {
        // Atomic because a wrong implementation could call back on the other thread. onMain is
        // written before answered, so once answered is seen, onMain is final.
        std::atomic<bool> answered{false};
        std::atomic<bool> onMain{false};
        auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetURL, urlValue(c.page)}});
        // The thread is joined before the main queue is drained, so an answer given directly would
        // come from that thread and leave onMain false.
        std::thread([&] {
            device->resolvePlaybackURL(item, 0, c.forCast ? std::make_shared<NSObject>() : nullptr, 0, [&](const KZResolvedPlayback&) {
                onMain = DispatchQueue::isMainThread();
                answered = true;
            });
        }).join();
        EXPECT_TRUE(drainMainUntil([&] { return answered.load(); })) << c.page;
        EXPECT_TRUE(onMain) << c.page;
    }
}

}  // namespace
