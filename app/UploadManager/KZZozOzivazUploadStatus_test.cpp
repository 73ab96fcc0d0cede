/*
 * Checks how status answers are read and which URL a status query goes to. Bodies and errors are
 * made by hand and passed straight to the static methods, so no receiver or network is involved.
 */
#include "app/UploadManager/KZZozOzivazUploadStatus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the characters without a terminating zero, as a body would arrive from the network.
NSData statusBody(const std::string& text) { return NSData(text.begin(), text.end()); }

TEST(KZZozOzivazUploadStatus, Answers) {
    EXPECT_EQ(KZZozOzivazUploadStatus::readAnswer(statusBody(R"({"upload_id":"u","offset":2097152})"), nullptr).offset, 2097152u);
    // Valid JSON without an offset is not an error; it reads as 0.
    const auto empty = KZZozOzivazUploadStatus::readAnswer(statusBody("{}"), nullptr);
    EXPECT_EQ(empty.offset, 0u);
    EXPECT_FALSE(empty.error);

    const auto refused = NSError::errorWithDomain(NSURLErrorDomain, -1004);
    // The body does hold an offset of 5, yet 0 is expected, which shows that the connection error
    // takes precedence.
    const auto failed = KZZozOzivazUploadStatus::readAnswer(statusBody(R"({"offset":5})"), refused);
    EXPECT_EQ(failed.offset, 0u);
    EXPECT_EQ(failed.error, refused);

    const auto nothing = KZZozOzivazUploadStatus::readAnswer({}, nullptr);
    ASSERT_TRUE(nothing.error);
    EXPECT_EQ(nothing.error->code(), -1);
    EXPECT_EQ(nothing.error->localizedDescription(), "NSURLConnection delivered no data.");

    // A body that is not JSON must give an error, unlike the empty object above.
    const auto page = KZZozOzivazUploadStatus::readAnswer(statusBody("<html>busy</html>"), nullptr);
    EXPECT_TRUE(page.error);
    EXPECT_EQ(page.offset, 0u);

    const auto noID = KZZozOzivazUploadStatus::missingUploadIDError();
    EXPECT_EQ(noID->code(), 0);
    EXPECT_EQ(noID->localizedDescription(), "No upload ID");
}

// The destination's headers go only to the origin of its current upload URL.
TEST(KZZozOzivazUploadStatus, QueryURL) {
    const NSURL current = NSURL::URLWithString("https://media.example.test/v1/media_files");
    // The flag tells whether the stored URL is kept. The second entry differs from the current URL
    // in letter case and a spelled-out default port, and still counts as the same origin; the last
    // three each change one of scheme, port and host.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://media.example.test/v1/media_files", true},
        {"https://MEDIA.example.test:443/v1/media_files", true},
        {"http://media.example.test/v1/media_files", false},
        {"https://media.example.test:8443/v1/media_files", false},
        {"https://elsewhere.example.test/v1/media_files", false},
    };
    for (const auto& [stored, kept] : cases) {
        const NSURL url = NSURL::URLWithString(stored);
        EXPECT_EQ(KZZozOzivazUploadStatus::queryUploadURL(url, current).absoluteString(),
                  (kept ? url : current).absoluteString()) << stored;
    }
}

}  // namespace
