#include "platform/device/library_item_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LibraryItemFilesTest, RegisteredFilesWinOverTheResolverWhichAnswersTheRest) {
    const NSURL registered = NSURL::URLWithString("ipod-library://item/item.mp4?id=1");
    const NSURL unknown = NSURL::URLWithString("ipod-library://item/item.mp4?id=2");
    std::vector<std::string> asked;
    LibraryItemFiles::setResolver("ipod-library", [&](const NSURL& url) {
        asked.push_back(url.absoluteString());
        return url == unknown ? std::string("/music/b.mp4") : std::string();
    });
    LibraryItemFiles::registerFile(registered, "/music/a.mp4");

    EXPECT_EQ(LibraryItemFiles::fileURLForItemURL(registered), NSURL::fileURLWithPath("/music/a.mp4"));
    EXPECT_EQ(LibraryItemFiles::fileURLForItemURL(unknown), NSURL::fileURLWithPath("/music/b.mp4"));
    EXPECT_FALSE(LibraryItemFiles::fileURLForItemURL(NSURL::URLWithString("ipod-library://item/item.mp4?id=3")));
    // Other schemes never reach the music library's resolver.
    EXPECT_FALSE(LibraryItemFiles::fileURLForItemURL(NSURL::URLWithString("assets-library://asset/asset.MOV?id=2")));
    EXPECT_EQ(asked, (std::vector<std::string>{unknown.absoluteString(), "ipod-library://item/item.mp4?id=3"}));

    LibraryItemFiles::unregisterItem(registered);
    LibraryItemFiles::setResolver("ipod-library", {});
    EXPECT_FALSE(LibraryItemFiles::fileURLForItemURL(registered));
    EXPECT_FALSE(LibraryItemFiles::fileURLForItemURL(unknown));
}

TEST(LibraryItemFilesTest, LibrarySchemesInAnyCase) {
    EXPECT_TRUE(LibraryItemFiles::isLibraryItemURL(NSURL::URLWithString("IPOD-LIBRARY://item/item.mp3?id=1")));
    EXPECT_TRUE(LibraryItemFiles::isLibraryItemURL(NSURL::URLWithString("assets-library://asset/asset.MOV?id=1")));
    EXPECT_FALSE(LibraryItemFiles::isLibraryItemURL(NSURL::fileURLWithPath("/tmp/a.mov")));
}

}  // namespace
