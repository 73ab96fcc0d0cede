// The storage drive's client against a loopback drive answering WebDAV multistatus and XML-API
// documents written by the tests.

#include "app/Device/KZRuzizoClient.h"

#include <gtest/gtest.h>

#include <map>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZHubContentResult.h"
#include "app/Device/KZRuzizoDevice.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_server_device_test_fixture.h"

namespace {

std::string davResponse(const std::string& href, bool folder, const std::string& length = "") {
    std::string text = "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>";
    if (folder) {
        text += "<D:getcontenttype>text/directory</D:getcontenttype>";
    } else {
        text += "<D:getcontenttype>video/mp4</D:getcontenttype>";
        if (!length.empty()) text += "<D:getcontentlength>" + length + "</D:getcontentlength>";
        text += "<D:getlastmodified>Thu, 17 Dec 2026 12:00:00 GMT</D:getlastmodified>";
    }
    return text + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

std::string multistatus(const std::string& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n" + responses + "\n</D:multistatus>";
}

std::string ruzizoEntry(const std::string& path, bool dir, const std::string& extra = "") {
    return "<entry><path><![CDATA[" + path + "]]></path><is_dir>" + (dir ? "true" : "false") + "</is_dir>" + extra + "</entry>";
}

std::string ruzizoDocument(const std::string& entries, const std::string& errcode = "0") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ruzizo api=\"1.0\" errcode=\"" + errcode + "\"><dir>" + entries + "</dir></ruzizo>";
}

LoopbackMediaAPIAnswer xmlAnswer(int status, std::string body) {
    LoopbackMediaAPIAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.emplace_back("Content-Type", "text/xml");
    return answer;
}

struct DriveListing {
    bool answered = false;
    std::shared_ptr<KZHubContentResult> result;
    NSErrorPtr error;
};

class RuzizoClientTest : public MediaServerDeviceTest {
protected:
    std::shared_ptr<KZRuzizoDevice> drive(const std::string& name, const std::string& identifier = "ABC") {
        auto device = makeDevice<KZRuzizoDevice>(peer.hostAndPort(), name, identifier);
        return device;
    }
    static std::shared_ptr<KZRuzizoClient> clientOf(const std::shared_ptr<KZRuzizoDevice>& device) {
        return std::dynamic_pointer_cast<KZRuzizoClient>(device->hubService());
    }
    DriveListing list(const std::shared_ptr<KZRuzizoClient>& client) {
        DriveListing answer;
        client->retrieveHubContent(
            [&answer](const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error) {
                answer.result = result;
                answer.error = error;
                answer.answered = true;
            },
            false, 0, 1000);
        EXPECT_TRUE(runMainRunLoopUntil([&answer] { return answer.answered; }));
        return answer;
    }
    static std::map<std::string, std::shared_ptr<KZMediaItem>> itemsByTitle(const KZHubContentResult& result) {
        std::map<std::string, std::shared_ptr<KZMediaItem>> items;
        for (const auto& value : result.mediaItems) {
            auto item = value.asObjectOf<KZMediaItem>();
            if (item) items[item->valueForProperty(KZMediaItemPropertyTitle).stringValue()] = item;
        }
        return items;
    }

    LoopbackMediaAPIPeer peer;
};

TEST_F(RuzizoClientTest, AWebDAVListingWalksEachFolderOnceAndSkipsFoldersOutsideTheDrive) {
    peer.script("PROPFIND", "/", xmlAnswer(207, multistatus(davResponse("/", true) + davResponse("/clip.mp4", false, "1000") +
                                                            davResponse("/notes.txt", false, "5") +
                                                            davResponse("/Holiday%20films/", true) +
                                                            davResponse("/../etc/", true))));
    peer.script("PROPFIND", "/Holiday%20films",
                xmlAnswer(207, multistatus(davResponse("/Holiday%20films/", true) +
                                           davResponse("http://elsewhere.example/Holiday%20films/sea%20%26%20sun.mov", false) +
                                           davResponse("/", true) + davResponse("/Holiday%20films/", true))));
    auto device = drive("SanDisk Flash 64");
    auto client = clientOf(device);
    ASSERT_TRUE(client->isWebDAV());
    const auto answer = list(client);
    ASSERT_TRUE(answer.result) << (answer.error ? answer.error->localizedDescription() : "");
    EXPECT_FALSE(answer.error);
    auto items = itemsByTitle(*answer.result);
    ASSERT_EQ(items.size(), 2u);
    const auto& clip = items.at("clip.mp4");
    EXPECT_EQ(clip->assetURL().absoluteString(), "pchub://ABC//clip.mp4");
    EXPECT_EQ(clip->valueForProperty(KZMediaItemPropertyAssetFileSize).integerValue(), 1000);
    EXPECT_EQ(clip->valueForProperty(KZMediaItemPropertyPersistentID).stringValue(), "dnl://1000/clip.mp4");
    const auto& sea = items.at("sea%20%26%20sun.mov");
    EXPECT_EQ(sea->assetURL().absoluteString(), "pchub://ABC/Holiday%20films/sea%20%26%20sun.mov");
    EXPECT_FALSE(sea->valueForProperty(KZMediaItemPropertyAssetFileSize)) << "no length, no size";
    EXPECT_FALSE(sea->valueForProperty(KZMediaItemPropertyPersistentID));
    EXPECT_EQ(answer.result->mediaItemGroups.size(), 2u);

    std::vector<std::string> targets;
    for (const auto& request : peer.requests()) {
        targets.push_back(request.method + " " + request.target);
        EXPECT_EQ(request.header("depth"), "1");
        EXPECT_EQ(request.header("content-type"), "text/xml");
        EXPECT_EQ(request.body, "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>");
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"PROPFIND /", "PROPFIND /Holiday%20films"}))
        << "the own entries, the link back to / and the folder outside the drive are not listed";
}

TEST_F(RuzizoClientTest, AnXMLAPIListingMakesItemsFromItsEntries) {
    peer.setResponder([](const LoopbackMediaAPIRequest& request) -> std::optional<LoopbackMediaAPIAnswer> {
        if (request.method != "POST" || request.path != "/RuzizoAPI") return std::nullopt;
        if (request.body.find("<![CDATA[/Movies]]>") != std::string::npos) {
            return xmlAnswer(200, ruzizoDocument(ruzizoEntry("clip.avi", false, "<bytes>77</bytes>") +
                                                 ruzizoEntry("film.kd", false, "<bytes>5</bytes>")));
        }
        return xmlAnswer(200, ruzizoDocument(ruzizoEntry("clip.mp4", false, "<modified>1797508800</modified>") +
                                             ruzizoEntry("notes.txt", false, "<bytes>9</bytes>") +
                                             ruzizoEntry("Movies", true) +
                                             ruzizoEntry("pic.mov", false, "<bytes>3</bytes><thumbnail>/thumbs/pic.jpg</thumbnail>")));
    });
    auto device = drive("Wireless drive");
    auto client = clientOf(device);
    ASSERT_FALSE(client->isWebDAV());
    const auto answer = list(client);
    ASSERT_TRUE(answer.result);
    auto items = itemsByTitle(*answer.result);
    ASSERT_EQ(items.size(), 4u) << "notes.txt gives no item";
    const auto& clip = items.at("clip.mp4");
    EXPECT_EQ(clip->assetURL().absoluteString(), "pchub://ABC//clip.mp4") << "the folder, a slash and the name";
    EXPECT_FALSE(clip->valueForProperty(KZMediaItemPropertyPersistentID)) << "no bytes";
    EXPECT_FALSE(clip->valueForProperty(KZMediaItemPropertyAssetFileSize));
    EXPECT_EQ(clip->valueForProperty(KZMediaItemPropertyMediaType).integerValue(), 0x8000);
    EXPECT_EQ(clip->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue(), 2);
    EXPECT_EQ(clip->valueForProperty(KZMediaItemPropertyLastModificationDate).asDate()->timeIntervalSince1970(), 1797508800.0);
    const NSURL clipArtwork = *clip->valueForProperty(KZMediaItemPropertyArtworkURL).asURL();
    EXPECT_EQ(clipArtwork.scheme(), "rvd") << clipArtwork.absoluteString();
    EXPECT_EQ(items.at("clip.avi")->assetURL().absoluteString(), "pchub://ABC/Movies/clip.avi");
    EXPECT_FALSE(items.at("film.kd")->valueForProperty(KZMediaItemPropertyArtworkURL)) << "the framework plays it";
    const NSURL picArtwork = *items.at("pic.mov")->valueForProperty(KZMediaItemPropertyArtworkURL).asURL();
    EXPECT_NE(picArtwork.scheme(), "rvd");
    EXPECT_NE(picArtwork.absoluteString().find("thumbs"), std::string::npos) << picArtwork.absoluteString();

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nimbus api=\"1.0\" operation=\"getDir\"><path><![CDATA[/]]></path></ruzizo>");
    EXPECT_EQ(requests[0].header("content-length"), std::to_string(requests[0].body.size()));
    EXPECT_EQ(requests[1].body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nimbus api=\"1.0\" operation=\"getDir\"><path><![CDATA[/Movies]]></path></ruzizo>");
}

TEST_F(RuzizoClientTest, PingAnswersReadTheDrivesErrorCodes) {
    struct Case {
        int status;
        std::string body;
        bool success;
        long code;
        std::string message;
    } cases[] = {
        {200, ruzizoDocument(""), true, 0, ""},
        {200, "<?xml version=\"1.0\"?><ruzizo errcode=\"116\"></ruzizo>", false, 116,
         "Storage is busy, please disconnect from USB to access your videos."},
        {200, "<?xml version=\"1.0\"?><ruzizo errcode=\"7\"></ruzizo>", false, 7, "Unknown Rezari error."},
        {200, "<?xml version=\"1.0\"?><ruzizo errcode=\"9\"><errmsg>Card removed</errmsg></ruzizo>", false, 9, "Card removed"},
        {500, "", false, 500, "Ping failed"},
    };
    auto client = clientOf(drive("Wireless drive"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        peer.script("POST", "/RuzizoAPI", xmlAnswer(c.status, c.body));
        bool answered = false, success = false;
        NSErrorPtr error;
        client->executeAuthorizedServicePing(
            [&](bool ok, const NSErrorPtr& failure) {
                answered = true;
                success = ok;
                error = failure;
            },
            5);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return answered; }));
        EXPECT_EQ(success, c.success);
        if (c.success) continue;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->localizedDescription(), c.message);
    }
    EXPECT_EQ(peer.requests().front().body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nimbus api=\"1.0\" operation=\"getInfo\"><path><![CDATA[/]]></path></ruzizo>");
}

// A listing that fails answers no result; a drive error code keeps the items listed so far.
TEST_F(RuzizoClientTest, AFailedListingAnswersItsErrorAndADriveErrorCodeKeepsTheItems) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::size_t items;  // of the result; none without a result
        bool result;
        long code;
        std::string message;
    } cases[] = {
        {"a refused request", 500, "", 0, false, 500, "Ping failed"},
        {"an answer without a body", 200, "", 0, false, 200, "Ping failed"},
        {"a drive error code", 200, ruzizoDocument(ruzizoEntry("clip.mp4", false, "<bytes>1</bytes>"), "12"), 1, true, 12,
         "Rezari device error."},
        {"an answer that is not XML", 200, "<ruzizo errcode=\"0\"><dir><entry>", 0, false, 0, ""},
    };
    auto client = clientOf(drive("Wireless drive"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer.script("POST", "/RuzizoAPI", xmlAnswer(c.status, c.body));
        const auto answer = list(client);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(static_cast<bool>(answer.result), c.result);
        if (answer.result) EXPECT_EQ(answer.result->mediaItems.size(), c.items);
        if (c.message.empty()) continue;
        EXPECT_EQ(answer.error->code(), c.code);
        EXPECT_EQ(answer.error->localizedDescription(), c.message);
    }
}

TEST_F(RuzizoClientTest, ASecondListingJoinsTheRunningOneAndAPingMeanwhileIsItsOwn) {
    LoopbackMediaAPIAnswer held = xmlAnswer(200, ruzizoDocument(ruzizoEntry("clip.mp4", false, "<bytes>1</bytes>")));
    held.hold = true;
    peer.setResponder([held](const LoopbackMediaAPIRequest& request) -> std::optional<LoopbackMediaAPIAnswer> {
        if (request.body.find("getDir") != std::string::npos) return held;
        return xmlAnswer(200, "<?xml version=\"1.0\"?><ruzizo errcode=\"116\"></ruzizo>");
    });
    auto client = clientOf(drive("Wireless drive"));
    std::vector<DriveListing> answers(2);
    for (auto& answer : answers) {
        client->retrieveHubContent(
            [&answer](const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error) {
                answer.result = result;
                answer.error = error;
                answer.answered = true;
            },
            false, 0, 1000);
    }
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.requestCount() >= 1; }));
    bool pinged = false;
    NSErrorPtr pingError;
    client->executeAuthorizedServicePing([&](bool, const NSErrorPtr& error) { pinged = true; pingError = error; }, 5);
    peer.release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return pinged && answers[0].answered && answers[1].answered; }));
    ASSERT_TRUE(pingError);
    EXPECT_EQ(pingError->code(), 116);
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer.result);
        EXPECT_EQ(answer.result->mediaItems.size(), 1u);
        EXPECT_FALSE(answer.error);
    }
    EXPECT_EQ(peer.requestCount(), 2u) << "one listing request and the ping";
}

TEST_F(RuzizoClientTest, ResolvedURLsPutTheDrivesAddressInPlaceOfTheAuthorityOnly) {
    struct Case {
        std::string identifier;
        std::string asset;
        std::string resolved;
    } cases[] = {
        {"ABC", "pchub://ABC//clip.mp4", "http://H//clip.mp4"},
        {"A", "pchub://A/Alpha/A.mp4", "http://H/Alpha/A.mp4"},
        {"", "pchub:///Movies/a.mp4", "http://H/Movies/a.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asset);
        auto device = drive("Wireless drive", c.identifier);
        auto client = clientOf(device);
        const std::string host = peer.hostAndPort();
        std::string expected = c.resolved;
        expected.replace(expected.find('H'), 1, host);
        EXPECT_EQ(client->resolveRuzizoAssetURL(NSURL::URLWithString(c.asset)).absoluteString(), expected);
    }
}

TEST(RuzizoClientBodies, APathWithTheCharacterDataEndIsSplitAcrossTwoBlocks) {
    EXPECT_EQ(KZRuzizoClient::constructXMLStringForDir("/a]]>b", "getDir"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nimbus api=\"1.0\" operation=\"getDir\"><path><![CDATA[/a]]]]><![CDATA[>b]]></path></ruzizo>");
}

}  // namespace
