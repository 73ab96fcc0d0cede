/*
 * Checks the cloud device's URL tests, resolutions, transfers and watched state against a loopback
 * media service that answers with scripted responses. Each test makes its own device and, where a
 * request matters, scripts the answer before the call that sends it. Handlers write into local
 * variables, and the test runs the main run loop until these show that the answer has come, so the
 * locals must outlive the wait. Where a handler has to run inside the call, its counter is checked
 * without running the loop. A recording subclass stands in for the hooks that carry out requests
 * waiting for an upload.
 */
#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/DownloadManager/KZMemoryStreamQueue.h"
#include "app/DownloadManager/KZStreamDownload.h"

namespace cloud_device_test {
namespace {

// The ID and device are written after the caller's properties, so they replace entries of the same
// name in more.
KZMediaItemPtr cloudItem(const std::string& id, ValueDictionary more = {}) {
    more[KZMediaItemPropertyPersistentID] = id;
    more[KZMediaItemPropertyDeviceID] = "KZCloudDevice";
    return KZMediaItem::mediaItemWithProperties(more);
}

// A merged item whose copies all count as connected: its share state and flags are those of all copies
// together, and, like every merged item, it takes no flag write itself.
class ConnectedMergedItem : public HeldMergedItem {
public:
    using HeldMergedItem::HeldMergedItem;
    // Share state and flags are joined bit by bit over the copies: share states 1 and 4 read as 5,
    // and one new copy makes the merged item new. Other properties come from the base class.
    Value valueForProperty(const std::string& key) const override {
        if (key != KZMediaItemPropertyShareState && key != KZMediaItemPropertyFlags) return HeldMergedItem::valueForProperty(key);
        long long bits = 0;
        for (const auto& copy : items()) bits |= copy->valueForProperty(key).integerValue();
        return Value(bits);
    }
};

using CloudResolutionTest = CloudDeviceTest;

TEST_F(CloudResolutionTest, TheServicesOwnURLs) {
    auto cloud = makeCloud();
    // Each row tests one rule of the two-label comparison. "deep.down.cdn.Mirovo.TV" has extra
    // labels and capitals and still ends in a known domain. "mirovo.tv.evil.org" comes down to
    // "evil.org", and "notmirovo.tv" shows that a label must match whole, not just at its end.
    const std::pair<const char*, bool> assets[] = {
        {"https://mirovo.tv/a", true},        {"https://deep.down.cdn.Mirovo.TV/a", true}, {"https://tessolan.com", true},
        {"https://mirovo.tv.evil.org/a", false}, {"https://localhost/a", false},           {"https://notmirovo.tv/a", false},
    };
    for (const auto& [text, expected] : assets) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cloud->isCloudAssetURL(NSURL::URLWithString(text)), expected);
    }
    // The flags are share, video and shared cloud asset, in this order. The example.org row has a
    // share path on a foreign host, so the first is true and the last false. The row without a
    // path fails all three.
    const std::tuple<const char*, bool, bool, bool> kinds[] = {
        {"https://mirovo.tv/share/abc", true, false, true},
        {"https://mirovo.tv/s/abc", true, false, true},
        {"https://mirovo.tv/v/abc", false, true, true},
        {"https://mirovo.tv/media/abc", false, false, false},
        {"https://example.org/share/abc", true, false, false},
        {"https://mirovo.tv", false, false, false},
    };
    for (const auto& [text, share, video, shared] : kinds) {
        SCOPED_TRACE(text);
        const NSURL url = NSURL::URLWithString(text);
        EXPECT_EQ(KZCloudDevice::isShareAssetURL(url), share);
        EXPECT_EQ(KZCloudDevice::isVideoAssetURL(url), video);
        EXPECT_EQ(cloud->isSharedCloudAssetURL(url), shared);
    }
}

TEST_F(CloudResolutionTest, ShareLinksResolveWithTheShareAccessValueAndOrdinaryAssetsWithout) {
    auto cloud = makeCloud();
    // Scripted before the call, because the share link's lookup is sent to this path.
    service.peer().script("GET", "/v1/media_info/share/auth",
                          LoopbackMediaAPIAnswer::json(200, R"({"id":"asset-9","media_type":"video"})"));
    struct Answer {
        int calls = 0;
        NSErrorPtr error;
        std::optional<std::string> asset, access;
        bool onMainQueue = false;
    } share, plain;
    // Both answers come on the caller's queue, where the item the resolution goes on with may be read.
    cloud->resolveOverrideDataForAssetURL(NSURL::URLWithString("https://mirovo.tv/share/tok-42"),
                                          [&share](const NSErrorPtr& e, const std::optional<std::string>& a,
                                                   const std::optional<std::string>& v) {
                                              share = {1, e, a, v, DispatchQueue::main()->isCurrent()};
                                          });
    // This path holds neither "/share/" nor "/s/", so no lookup is made for it.
    cloud->resolveOverrideDataForAssetURL(NSURL::URLWithString("https://mirovo.tv/media/x"),
                                          [&plain](const NSErrorPtr& e, const std::optional<std::string>& a,
                                                   const std::optional<std::string>& v) {
                                              plain = {1, e, a, v, DispatchQueue::main()->isCurrent()};
                                          });
    // The ordinary asset needs no request, yet its handler must not have run by now: both kinds of
    // URL answer after the call has returned.
    EXPECT_EQ(plain.calls, 0) << "later, on the caller's queue";
    ASSERT_TRUE(runMainRunLoopUntil([&] { return share.calls && plain.calls; }));
    // No error together with no asset and no access is the normal answer for an ordinary asset.
    EXPECT_FALSE(plain.error);
    EXPECT_FALSE(plain.asset);
    EXPECT_FALSE(plain.access);
    EXPECT_EQ(share.access, std::optional<std::string>("Share tok-42"));
    EXPECT_TRUE(share.onMainQueue);
    EXPECT_TRUE(plain.onMainQueue);
    const auto requests = service.peer().requests();
    // Stops the test here when nothing was sent, since front() on an empty list is undefined.
    ASSERT_FALSE(requests.empty());
    // The value given to the handler is the same one that the lookup sent as its authorization.
    EXPECT_EQ(requests.front().header("authorization"), "Share tok-42");
    EXPECT_EQ(share.asset, std::optional<std::string>("asset-9")) << (share.error ? share.error->localizedDescription() : "");
}

TEST_F(CloudResolutionTest, ArtworkDesignatorsAndTheirDownloadURLs) {
    auto cloud = makeCloud();
    const std::string base = "https://img.mirovo.tv/a/";
    const std::string fallback = "https://img.mirovo.tv/a/default.jpg";
    // Leaves a key out altogether when there is no base or no version, so missing entries are
    // tested and not just empty ones.
    auto designators = [&](std::optional<std::string> withBase, std::vector<std::string> versions) {
        ValueDictionary d{{KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath, fallback}};
        if (withBase) d[KZDeviceResolvableArtworkURLDesignatorKey_BasePath] = *withBase;
        ValueArray list;
        for (const auto& v : versions) list.emplace_back(v);
        if (!versions.empty()) d[KZDeviceResolvableArtworkURLDesignatorKey_VersionFiles] = list;
        return d;
    };
    // The form expected whenever the versions cannot be used: the default URL alone, escaped.
    const std::string defaultForm = "/artwork?default=" + URLEncodedString(fallback);
    struct Case {
        const char* name;
        ValueDictionary designators;
        std::optional<std::string> path;  // none: the default form
    } cases[] = {
        {"versions, no base", designators(std::nullopt, {"src/a.jpg", "100/a.jpg", "600/a.jpg"}), std::nullopt},
        {"no src", designators(base, {"100/a.jpg", "600/a.jpg"}), std::nullopt},
        {"a path without folder", designators(base, {"src/a.jpg", "a.jpg"}), std::nullopt},
        {"base not http", designators("ftp://x/", {"src/a.jpg"}), std::nullopt},
    };
    // Each case breaks one condition of the version form: no base, no source, a file without a
    // folder, or a base that is no http address. All of them must fall back to the default URL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cloud->resolvableArtworkPathWithArtworkDesignators(c.designators), defaultForm);
    }
    // A default that is no http address leaves nothing to fall back on, so there is no path at
    // all.
    EXPECT_FALSE(cloud->resolvableArtworkPathWithArtworkDesignators({{"default", "relative.jpg"}}));

    const auto full = cloud->resolvableArtworkPathWithArtworkDesignators(designators(base, {"src/a.jpg", "100/a.jpg", "600/a.jpg"}));
    ASSERT_TRUE(full);
    // The device scheme and host make the relative path a whole URL, so that its query can be
    // parsed.
    const NSURL artwork = NSURL::URLWithString("kzdevice://KZCloudDevice" + *full);
    const ValueDictionary query = urlParametersAsDictionaryReplacingEscapes(artwork, true);
    // The four are the base and three versions. The default URL is not among them, as the version
    // form leaves it out.
    EXPECT_EQ(query.size(), 4u);
    EXPECT_EQ(query.at("base"), Value(base));
    EXPECT_EQ(query.at("vsrc"), Value("src/a.jpg"));
    EXPECT_EQ(query.at("v100"), Value("100/a.jpg"));
    EXPECT_EQ(query.at("v600"), Value("600/a.jpg"));

    // Download URLs: the source for no size, the best rendition for a size, the default whatever the size.
    const std::string relative = full->substr(0);
    EXPECT_EQ(cloud->downloadURLForArtworkURL(artwork, relative, CGSize{0, 0}).absoluteString(),
              "https://img.mirovo.tv/a/src/a.jpg");
    // With 100 and 600 on offer, a request for 560 takes 600, and the request for 90 below takes
    // 100. The joined URL has a single slash between base and file, although the base ends in one.
    EXPECT_EQ(cloud->downloadURLForArtworkURL(artwork, relative, CGSize{560, 560}).absoluteString(),
              "https://img.mirovo.tv/a/600/a.jpg");
    EXPECT_EQ(cloud->downloadURLForArtworkURL(artwork, relative, CGSize{90, 90}).absoluteString(),
              "https://img.mirovo.tv/a/100/a.jpg");
    const NSURL withDefault = NSURL::URLWithString("kzdevice://KZCloudDevice" + defaultForm);
    EXPECT_EQ(cloud->downloadURLForArtworkURL(withDefault, defaultForm, CGSize{90, 90}).absoluteString(), fallback);
    // The query still holds a usable default URL, but the relative string lacks the artwork
    // prefix, and that alone gives an empty result.
    EXPECT_TRUE(cloud->downloadURLForArtworkURL(withDefault, "/image/x", CGSize{90, 90}).absoluteString().empty());
}

TEST_F(CloudResolutionTest, WithNobodySignedInNoUploadIsMadeAndTheHandlerHearsWhy) {
    auto cloud = makeCloud();
    int calls = 0;
    // No one is signed in on this device, so the call has to stop before an upload object is made.
    cloud->uploadForMediaItem(cloudItem("up-0"), nullptr, {}, [&](const NSObjectPtr& upload, const NSErrorPtr& error) {
        ++calls;
        EXPECT_FALSE(upload);
        // Inside a lambda a failed ASSERT leaves only the lambda, not the test. It keeps the next
        // lines from reading a null error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), KZCloudDeviceOperationErrorDomain);
        EXPECT_EQ(error->code(), -1);
    });
    // The run loop has not been run, so a count of 1 shows that the handler was called before
    // uploadForMediaItem returned.
    EXPECT_EQ(calls, 1) << "inside the call";
    EXPECT_EQ(requestsBesidesListings(), 0u);
}

TEST_F(CloudResolutionTest, UploadObjectsTargetTheServicesUploadURL) {
    auto cloud = makeCloud();
    // Needed first, because uploadForMediaItem refuses without a current user.
    ASSERT_FALSE(signIn(cloud));
    auto item = cloudItem("up-1");
    // Built from the loopback service's own host and port, which the device's client is expected
    // to use.
    const std::string uploadURL = "https://media." + service.baseHostAndPort() + "/v1/media_files";
    EXPECT_EQ(cloud->resolvedUploadURL().absoluteString(), uploadURL);
    struct Case {
        const char* name;
        // Whether an input stream is passed. Together with the properties it decides the expected
        // mode: a stream gives the stream mode, a path override the file URL mode, and neither of
        // them the item's own file.
        bool stream;
        ValueDictionary properties;
        std::int32_t mode;
    } cases[] = {
        {"item file", false, {{KZDeviceUploadPropertyContentType, "video/mp4"}}, KZZozOzivazUploadModeItemFile},
        {"given file", false, {{KZDeviceUploadPropertyContentType, "video/mp4"}, {KZDeviceUploadPropertyFilePathOverride, "/tmp/x.mp4"}},
         KZZozOzivazUploadModeFileURL},
        {"stream", true, {{KZDeviceUploadPropertyContentType, "video/mp4"}}, KZZozOzivazUploadModeInputStream},
        {"resumed", true,
         {{KZDeviceUploadPropertyContentType, "video/mp4"}, {KZDeviceUploadPropertyResumeData, NSData{1, 2}},
          {KZDeviceUploadPropertyStartOffset, 4096}},
         KZZozOzivazUploadModeInputStream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so that an upload made for one case cannot pass for that of
        // the next.
        NSObjectPtr made;
        int calls = 0;
        cloud->uploadForMediaItem(item, c.stream ? NSInputStreamPtr(KZDataInputStream::init()) : nullptr, c.properties, [&](const NSObjectPtr& upload, const NSErrorPtr& error) {
            ++calls;
            EXPECT_FALSE(error);
            made = upload;
        });
        ASSERT_EQ(calls, 1) << "inside the call";
        // The handler gets a plain object pointer, so the cast also checks which kind of upload
        // was made.
        auto upload = std::dynamic_pointer_cast<KZZozOzivaz>(made);
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->uploadMode(), c.mode);
        EXPECT_EQ(upload->contentTypeOverride(), "video/mp4");
        // The upload has to lead back to this very device, which passes itself in as the
        // destination.
        EXPECT_EQ(upload->toDevice(), cloud);
        EXPECT_EQ(upload->additionalProperties(), c.properties);
        // The resumed case is checked by the offset it goes on from, the others by the service's
        // upload URL.
        if (c.properties.count(KZDeviceUploadPropertyResumeData)) {
            EXPECT_EQ(upload->offset(), 4096u);
        } else {
            EXPECT_EQ(upload->uploadURL().absoluteString(), uploadURL);
        }
        if (c.mode == KZZozOzivazUploadModeFileURL) {
            EXPECT_EQ(upload->fileURL().path(), "/tmp/x.mp4");
        }
    }
}

TEST_F(CloudResolutionTest, WhichItemsMayBeCopiedToTheCloud) {
    auto cloud = makeCloud();
    auto settings = KZApplicationSettings::sharedInstance();
    // The rows follow the order of the checks in canTransferMediaItem. With location bit 4 set,
    // the local copy alone is no source, but adding the PC bit gives one. With saving on, an item
    // already in the cloud is refused as a new copy. With saving off the share bits decide: 4 is
    // allowed and 1 is not.
    struct Case {
        const char* name;
        unsigned mask;
        std::int64_t location, share;
        bool saveToMyCloud, overwrite, allowed;
    } cases[] = {
        {"phone item", KZDeviceType_Local, 0, 1, true, false, true},
        {"phone item kept elsewhere (bit 4)", KZDeviceType_Local, 4, 1, true, false, false},
        {"bit 4 but on a desktop server too", KZDeviceType_Local | KZDeviceType_PC, 4, 1, true, false, true},
        {"another phone's", KZDeviceType_Mobile, 0, 1, true, false, true},
        {"already in the cloud", KZDeviceType_Cloud | KZDeviceType_Local, 0, 1, true, false, false},
        {"nothing to read from", KZDeviceType_Cloud, 0, 1, true, false, false},
        {"shared to me, saving off", KZDeviceType_Cloud | KZDeviceType_Local, 0, 4, false, false, true},
        {"own item, saving off", KZDeviceType_Cloud | KZDeviceType_Local, 0, 1, false, false, false},
        {"web video the device cannot read", KZDeviceType_Web, 0, 1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings object is shared, so the value is written for every case; otherwise the one
        // from the row before would still apply.
        settings->writeBool(c.saveToMyCloud, "enableSaveToMyCloud", false);
        // Holds just the mask, location and share state that the decision reads, so no library is
        // needed.
        auto item = std::make_shared<HeldItem>(c.mask, c.location, c.share);
        EXPECT_EQ(cloud->canTransferMediaItem(item, c.overwrite, -1), c.allowed);
        // The one-argument form stands for a copy that does not overwrite, so both forms must
        // agree in these cases.
        if (!c.overwrite) {
            EXPECT_EQ(cloud->canTransferMediaItem(item), c.allowed);
        }
    }
}

TEST_F(CloudResolutionTest, DownloadsGetPlainNamesInTheDownloadsFolderAndFailWithoutAURL) {
    auto cloud = makeCloud();
    // The name comes from the unescaped path. "%2E%2E%2Fsecret.mp4" reads as "../secret.mp4",
    // whose last component is "secret.mp4". The name ".." is replaced by "download", and the "mp4"
    // in the query of the fifth row does not become its extension.
    const std::pair<const char*, const char*> names[] = {
        {"https://cdn.mirovo.tv/f/clip.mp4", "clip.mp4"},
        {"https://cdn.mirovo.tv/f/..", "download"},
        {"https://cdn.mirovo.tv/f/%2E%2E%2Fsecret.mp4", "secret.mp4"},
        {"https://cdn.mirovo.tv/f/a%2Fb.mov", "b.mov"},
        {"https://cdn.mirovo.tv/f/..?x=1.mp4", "download"},
        {"https://cdn.mirovo.tv/", "download"},
    };
    for (const auto& [text, name] : names) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KZCloudDevice::safeDownloadFileName(NSURL::URLWithString(text)), name);
    }

    // A code of 0 expects a download of the kind that stream selects; any other value expects a
    // failure and no download.
    struct Case {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        bool stream;
        long code;  // 0: a download
    } cases[] = {
        {"file", LoopbackMediaAPIAnswer::json(200, R"({"url":"https://cdn.mirovo.tv/f/clip.mp4"})"), false, 0},
        {"stream", LoopbackMediaAPIAnswer::json(200, R"({"url":"https://cdn.mirovo.tv/f/clip.mp4"})"), true, 0},
        {"no url", LoopbackMediaAPIAnswer::json(200, R"({"other":1})"), false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path has to carry the same ID as the item below. Each case scripts its own answer
        // before asking.
        service.peer().script("GET", "/v1/media_info/d-1/url", c.answer);
        int calls = 0;
        NSObjectPtr download;
        NSErrorPtr failure;
        // The start offset is passed in every case, though only the stream download takes it up.
        cloud->downloadForMediaItem(cloudItem("d-1", {{KZMediaItemPropertyMediaType, 2}}),
                                    c.stream ? NSOutputStreamPtr(KZDataOutputStream::init()) : nullptr,
                                    {{KZDeviceDownloadPropertyStartOffset, 512}},
                                    [&](const NSObjectPtr& made, const std::shared_ptr<KZResolvedDownloadURLInfo>&,
                                        const NSErrorPtr& error) {
                                        ++calls;
                                        download = made;
                                        failure = error;
                                    });
        // The handler runs only after the service has answered, so the locals it writes to must
        // stay alive until then.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return calls > 0; }));
        if (c.code != 0) {
            EXPECT_FALSE(download);
            ASSERT_TRUE(failure);
            // After a failure there is no download to look into.
            continue;
        }
        ASSERT_TRUE(download) << (failure ? failure->localizedDescription() : "");
        if (c.stream) {
            auto stream = std::dynamic_pointer_cast<KZStreamDownload>(download);
            ASSERT_TRUE(stream);
            // The offset from the properties must reach the stream download unchanged.
            EXPECT_EQ(stream->startOffset(), 512u);
            EXPECT_EQ(stream->name(), "clip.mp4");
        } else {
            auto file = std::dynamic_pointer_cast<KZFileDownload>(download);
            ASSERT_TRUE(file);
            // The file goes into the device's downloads folder under the name taken from the URL.
            EXPECT_EQ(file->destinationURL().path(), KZCloudDevice::downloadsDirectory().path() + "/clip.mp4");
        }
    }
}

TEST_F(CloudResolutionTest, MarkingAnItemWatchedAsksEverySenderAndReportsOnce) {
    auto cloud = makeCloud();
    // A user is set directly here instead of going through signIn.
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    // One share to the user with two senders, not viewed yet. The client's parser has to make a
    // new item with two participants from it, which the checks below confirm before anything is
    // marked.
    const std::string listed =
        R"({"id":"w-1","media_type":"video","shared":"to_me","shares":[{"share_type":"to_me","add_date":1,"viewed":0,)"
        R"("sender":[{"id":"s-1"},{"id":"s-2"}]}]})";
    // Builds a fresh item on each call, so clearing the new flag on one does not affect the next.
    auto listedItem = [&] {
        return std::make_shared<HeldItem>(
            KZDeviceType_Cloud, cloud->mediaAPIClient()->createKZMediaItemPropertiesDictionaryFromJSONObject(
                                   NSJSONSerialization::JSONObjectWithData(NSData(listed.begin(), listed.end())), true,
                                   cloud, nullptr, nullptr));
    };
    auto item = listedItem();
    ASSERT_TRUE(cloud->canMarkMediaItemAsWatched(item));
    ASSERT_EQ(item->sharedFrom().value_or(std::vector<KZMediaShareParticipantPtr>{}).size(), 2u);
    // Each sender has a path of its own, so each needs its own scripted answer.
    for (const char* sender : {"s-1", "s-2"}) {
        LoopbackMediaAPIAnswer done;
        done.status = 204;
        service.peer().script("POST", std::string("/v1/media_info/w-1/share/senders/") + sender + "/me", done);
    }
    int reports = 0;
    NSErrorPtr reported;
    cloud->markMediaItemAsWatched(item, [&](const NSErrorPtr& error) {
        ++reports;
        reported = error;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return reports > 0; }));
    // Lets outstanding client work finish before counting, so that a second report would show up
    // in the count.
    drainClient(cloud);
    EXPECT_EQ(reports, 1);
    // Counted by the common start of the path, so the requests to both senders are included.
    EXPECT_EQ(service.requestCount("POST", "/v1/media_info/w-1/share/senders/"), 2u);
    // The message is built only when the check fails, so the null error of a good run is never
    // dereferenced.
    EXPECT_FALSE(reported) << reported->localizedDescription();
    EXPECT_FALSE(item->isNew());

    // One sender refusing: the error is reported once and the item stays new.
    auto again = listedItem();
    // The tally keeps this error whichever sender answers last. markMediaItemAsWatched then stops
    // before clearing the flag, which is why the item is still new at the end.
    service.peer().script("POST", "/v1/media_info/w-1/share/senders/s-2/me", LoopbackMediaAPIAnswer::json(500, "{}"));
    reports = 0;
    cloud->markMediaItemAsWatched(again, [&](const NSErrorPtr& error) {
        ++reports;
        reported = error;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return reports > 0; }));
    drainClient(cloud);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(again->isNew());

    // A merged item: its copy shared to the user is the one asked about and marked.
    auto sharedCopy = listedItem();
    auto localCopy = KZMediaItem::mediaItemWithProperties(
        {{KZMediaItemPropertyPersistentID, "local-w-1"}, {KZMediaItemPropertyDeviceID, "KZLocalDevice"}});
    // The local copy stands first, so simply taking the first copy would not find the one shared
    // to the user.
    auto merged = std::make_shared<ConnectedMergedItem>(KZDeviceType_Cloud | KZDeviceType_Local,
                                                    std::vector<KZMediaItemPtr>{localCopy, sharedCopy});
    ASSERT_TRUE(cloud->canMarkMediaItemAsWatched(merged));
    // s-2 was last told to refuse, so both senders are scripted to accept again.
    for (const char* sender : {"s-1", "s-2"}) {
        LoopbackMediaAPIAnswer done;
        done.status = 204;
        service.peer().script("POST", std::string("/v1/media_info/w-1/share/senders/") + sender + "/me", done);
    }
    // The earlier parts of this test have already sent requests to these paths, so only the
    // increase is compared.
    const std::size_t before = service.requestCount("POST", "/v1/media_info/w-1/share/senders/");
    reports = 0;
    cloud->markMediaItemAsWatched(merged, [&](const NSErrorPtr& error) {
        ++reports;
        reported = error;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return reports > 0; }));
    drainClient(cloud);
    EXPECT_FALSE(reported) << reported->localizedDescription();
    EXPECT_EQ(service.requestCount("POST", "/v1/media_info/w-1/share/senders/"), before + 2);
    // Read from the copy, because the flag is written there and the merged item only joins the
    // values of its copies.
    EXPECT_FALSE(sharedCopy->isNew());

    // An item not shared to the user is answered at once without a request.
    auto own = std::make_shared<HeldItem>(KZDeviceType_Cloud, 0, 1);
    int calls = 0;
    cloud->markMediaItemAsWatched(own, [&](const NSErrorPtr& error) {
        ++calls;
        EXPECT_FALSE(error);
    });
    // Checked without running the loop: the handler was called inside markMediaItemAsWatched.
    EXPECT_EQ(calls, 1);
}

// The waiting requests of the sharing work, as its hooks hear of them.
class RecordingCloud : public KZCloudDevice {
public:
    // Replaces the real work with a record. A missing item is stored as an empty ID, so {"", true}
    // means failed without an item and {"new-1", false} means carried out with the new one.
    void executePendingShareForMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::shared_ptr<KZMediaItem>&,
                                         bool failed, const NSErrorPtr& uploadError) override {
        shares.emplace_back(item ? item->persistentId().stringValue() : "", failed);
        shareErrors.push_back(uploadError);
    }
    void executePendingCollectionRequestsForItem(const std::shared_ptr<KZMediaItem>& item,
                                                 const std::shared_ptr<KZMediaItem>&, bool failed) override {
        collections.emplace_back(item ? item->persistentId().stringValue() : "", failed);
    }
    std::vector<std::pair<std::string, bool>> shares, collections;
    // Grows together with shares, so equal positions belong to the same call.
    std::vector<NSErrorPtr> shareErrors;
};

TEST_F(CloudResolutionTest, AFinishedUploadBecomesALibraryItemAndAFailedOneFailsItsWaitingRequests) {
    auto cloud = makeCloud<RecordingCloud>();
    using Outcome = std::vector<std::pair<std::string, bool>>;
    // An answer that is no item fails the waiting requests (they would wait for ever otherwise).
    cloud->createMediaItemFromUploadResponseData(NSData{'n', 'o'}, cloudItem("source"));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloud->shares.size() == 1; }));
    EXPECT_EQ(cloud->shares, (Outcome{{"", true}}));
    // Needs no wait of its own: both hooks are called one after the other in the same block on the
    // main queue.
    EXPECT_EQ(cloud->collections, (Outcome{{"", true}}));

    const std::string answer = R"({"id":"new-1","media_type":"video","title":"Uploaded","status":"active"})";
    cloud->createMediaItemFromUploadResponseData(NSData(answer.begin(), answer.end()), cloudItem("source"));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloud->shares.size() == 2; }));
    // The hooks must get the inserted item with the service's ID, not the source item of the
    // upload.
    EXPECT_EQ(cloud->shares.back(), (std::pair<std::string, bool>{"new-1", false}));
    EXPECT_EQ(cloud->collections.back(), (std::pair<std::string, bool>{"new-1", false}));
    // The library is checked as well as the hooks: exactly one cloud item must be there, under the
    // new ID.
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        auto items = cloudItems();
        return items.size() == 1 && items.front()->persistentId() == Value("new-1");
    }));

    // A failed or cancelled upload to the cloud fails them, a failed one with its own error; other
    // destinations are not the cloud's.
    auto transfer = std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeUpload, cloudItem("source"), nullptr, cloud);
    const auto uploadError = NSError::errorWithDomain(NSURLErrorDomain, -1005);
    transfer->transferFailedWithError(uploadError, KZDeviceMediaTransferComponentUpload);
    // No run loop is needed here: the state change is reported during transferFailedWithError, and
    // the device fails the waiting requests at once.
    ASSERT_EQ(cloud->shares.size(), 3u);
    EXPECT_EQ(cloud->shares.back(), (std::pair<std::string, bool>{"", true}));
    // The error must arrive as the same object that the transfer failed with.
    EXPECT_EQ(cloud->shareErrors.back(), uploadError);
    EXPECT_EQ(cloud->collections.back(), (std::pair<std::string, bool>{"", true}));
    auto cancelled = std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeUpload, cloudItem("source"), nullptr, cloud);
    cancelled->setState(KZDeviceMediaTransferStateCancelled);
    // The notification is posted by hand after the state is set, because the device reads the
    // state from the transfer when it hears of the change.
    NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceMediaTransferStateDidChangeNotification, Value(cancelled));
    ASSERT_EQ(cloud->shares.size(), 4u);
    // A cancelled upload has no error of its own, so the share gets a null one along with failed
    // set to true.
    EXPECT_FALSE(cloud->shareErrors.back());
    auto elsewhere = std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeUpload, cloudItem("source"), nullptr,
                                                             KZDeviceManager::deviceManager()->localDevice());
    elsewhere->setState(KZDeviceMediaTransferStateCancelled);
    NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceMediaTransferStateDidChangeNotification, Value(elsewhere));
    // Still four: this transfer goes to the local device, so the cloud device returns before it
    // looks at the state.
    EXPECT_EQ(cloud->shares.size(), 4u);
}

}  // namespace
}  // namespace cloud_device_test
