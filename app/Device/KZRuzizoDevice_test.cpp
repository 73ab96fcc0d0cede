// The storage drive's uploads as built for the owner to queue: a WebDAV drive gets a PUT of the
// file's bytes alone under files/ at its root, named from the item's title and container type and
// percent-encoded; a drive of the XML API gets a multipart form with the field "file" and its API
// version header. Both come back at once, inside the call, not started. A copy through memory hands
// a stream whose length is told later; its bytes are the body.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZRuzizoDevice.h"
#include "app/UploadManager/KZPOSTRequest.h"
#include "app/UploadManager/KZUpload.h"
#include "tests/support/media_server_device_test_fixture.h"

namespace {

class RuzizoDeviceUploadTest : public MediaServerDeviceTest {
protected:
    void SetUp() override {
        MediaServerDeviceTest::SetUp();
        file = (std::filesystem::path(home.path()) / "clip.bin").string();
        std::ofstream(file, std::ios::binary) << "0123456789";
    }
    std::shared_ptr<KZMediaItem> item(const std::string& title, std::int64_t containerType) const {
        return std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyTitle, Value(title)},
                                                             {KZMediaItemPropertyContainerFileType, Value(containerType)},
                                                             {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(file))}});
    }
    std::shared_ptr<KZUpload> upload(const std::shared_ptr<KZRuzizoDevice>& drive, const std::shared_ptr<KZMediaItem>& media,
                                     const NSInputStreamPtr& stream = nullptr) {
        NSObjectPtr made;
        int calls = 0;
        drive->uploadForMediaItem(media, stream, {}, [&](const NSObjectPtr& upload, const NSErrorPtr& error) {
            ++calls;
            EXPECT_FALSE(error);
            made = upload;
        });
        EXPECT_EQ(calls, 1) << "inside the call";
        return std::dynamic_pointer_cast<KZUpload>(made);
    }
    static std::string body(KZPOSTRequest& request) {
        request.setupForSending();
        std::string bytes;
        auto consumer = request.consumerStream();
        consumer->open();
        EXPECT_TRUE(runMainRunLoopUntil([&] {
            std::uint8_t buffer[4096];
            while (consumer->hasBytesAvailable()) {
                const long n = consumer->read(buffer, sizeof buffer);
                if (n <= 0) break;
                bytes.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
            }
            return consumer->streamStatus() == NSStreamStatusAtEnd || consumer->streamStatus() == NSStreamStatusError;
        }));
        return bytes;
    }

    std::string file;
};

TEST_F(RuzizoDeviceUploadTest, AWebDAVDriveGetsAPutOfTheBytesUnderANameFromTheTitle) {
    auto drive = makeDevice<KZRuzizoDevice>("192.168.7.40:80", "SanDisk Flash 64", "KZRuzizoDeviceIdentifier");
    ASSERT_TRUE(drive->isWebDAV());
    struct Case {
        const char* title;
        std::int64_t containerType;
        const char* path;
    };
    const Case cases[] = {
        {"holiday", 2, "/files/holiday.mov"},
        {"holiday", 99, "/files/holiday.mp4"},
        {"Summer & Sea 2", 1, "/files/Summer%20%26%20Sea%202.mp4"},
        {"a/b+c?d#e", 2, "/files/b%2Bc%3Fd%23e.mov"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.title);
        auto made = upload(drive, item(entry.title, entry.containerType));
        ASSERT_TRUE(made);
        auto request = made->postRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->postRequest().HTTPMethod(), "PUT");
        const NSURL url = request->postRequest().URL();
        EXPECT_EQ(url.host(), "192.168.7.40");
        EXPECT_EQ(url.absoluteString().substr(url.absoluteString().find("/files/")), entry.path);
        EXPECT_EQ(body(*request), "0123456789");
        EXPECT_EQ(request->postRequest().valueForHTTPHeaderField("Content-Length"), "10");
    }
    // An asset file name wins over the title.
    auto named = item("holiday", 2);
    named->setValue(Value("beach.m4v"), KZMediaItemPropertyAssetFileName);
    auto made = upload(drive, named);
    ASSERT_TRUE(made);
    const std::string url = made->postRequest()->postRequest().URL().absoluteString();
    EXPECT_EQ(url.substr(url.find("/files/")), "/files/beach.m4v");
    EXPECT_EQ(made->name(), "holiday");
}

TEST_F(RuzizoDeviceUploadTest, AnXMLAPIDriveGetsAMultipartFormWithTheFileField) {
    auto drive = makeDevice<KZRuzizoDevice>("192.168.7.41:80", "Wireless Drive", "DRIVE-7");
    ASSERT_FALSE(drive->isWebDAV());
    auto made = upload(drive, item("holiday", 2));
    ASSERT_TRUE(made);
    auto request = made->postRequest();
    EXPECT_EQ(request->postRequest().HTTPMethod(), "POST");
    EXPECT_EQ(request->postRequest().valueForHTTPHeaderField("Rezari-Api-Version"), "1.0");
    const std::string sent = body(*request);
    EXPECT_EQ(request->postRequest().valueForHTTPHeaderField("Content-Type"),
              "multipart/form-data; boundary=" + request->multipartStringBoundary());
    EXPECT_NE(sent.find("Content-Disposition: form-data; name=\"file\"; filename=\"clip.bin\"\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\n\r\n0123456789\r\n--" + request->multipartStringBoundary() + "--\r\n"), std::string::npos) << sent;
    EXPECT_NE(request->postRequest().URL().absoluteString().find("upload?ow"), std::string::npos)
        << request->postRequest().URL().absoluteString();
}

TEST_F(RuzizoDeviceUploadTest, AStreamGivenForTheUploadIsItsBodyOnceItsLengthIsTold) {
    const std::string bytes = "streamed bytes of a copy";
    for (const char* name : {"SanDisk Flash 64", "Wireless Drive"}) {
        SCOPED_TRACE(name);
        auto drive = makeDevice<KZRuzizoDevice>("192.168.7.42:80", name, "DRIVE-8");
        auto stream = NSInputStream::inputStreamWithData(NSData(bytes.begin(), bytes.end()));
        auto made = upload(drive, item("copy", 2), stream);
        ASSERT_TRUE(made);
        made->setExpectedStreamLength(static_cast<std::int64_t>(bytes.size()), "video/mp4", "copy.mp4", stream);
        const std::string sent = body(*made->postRequest());
        if (drive->isWebDAV()) {
            EXPECT_EQ(sent, bytes);
        } else {
            EXPECT_NE(sent.find("name=\"file\""), std::string::npos) << sent;
            EXPECT_NE(sent.find("\r\n\r\n" + bytes + "\r\n--"), std::string::npos) << sent;
        }
    }
}

}  // namespace
