#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "tests/support/temporary_home.h"

namespace fs = std::filesystem;

namespace {

NSURL writeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "data";
    return NSURL::fileURLWithPath(path.string());
}

std::vector<NSURL> deletionURLs(const ValueDictionary& properties) {
    std::vector<NSURL> urls;
    KZMediaLibraryCDUtils::addDeletionURLsFromItem(*KZMediaItem::mediaItemWithProperties(properties), urls);
    return urls;
}

TEST(DeletionURLs, DocumentFolderItemsGiveTheirFileAndShadowCopies) {
    TemporaryHome home("deletion-urls-sbs");
    const NSURL video = writeFile(fs::path(sandboxDocumentsDirectoryURL().path()) / "Films" / "trip.avi");
    const NSURL asset = sbsURL(video);
    const NSURL mp4 = writeFile(sbsMp4URL(asset).path());
    const NSURL mp3 = writeFile(sbsMp3URL(asset).path());
    const NSURL artwork = NSURL::URLWithString("https://127.0.0.1/art/trip.png");

    const auto urls = deletionURLs({{KZMediaItemPropertyAssetURL, asset},
                                    {KZMediaItemPropertyArtworkURL, artwork},
                                    {KZMediaItemPropertyArtistArtworkURL, NSURL::URLWithString("sbs://item/art.png")}});
    ASSERT_EQ(urls, (std::vector<NSURL>{artwork, sbsLocalURL(asset), mp4, mp3}));
    EXPECT_EQ(sbsLocalURL(asset).path(), video.path());

    KZMediaLibraryCDUtils::handleDeletionOfURLs(urls);
    for (const NSURL& url : {video, mp4, mp3}) EXPECT_FALSE(fs::exists(url.path())) << url.absoluteString();
}

TEST(DeletionURLs, OtherURLsAreListedAsTheyAre) {
    TemporaryHome home("deletion-urls-other");
    const NSURL remote = NSURL::URLWithString("http://127.0.0.1:8080/media/clip.mp4");
    const NSURL remoteArt = NSURL::URLWithString("https://127.0.0.1/art.jpg");
    const NSURL local = writeFile(fs::path(sandboxDocumentsDirectoryURL().path()) / "clip.mp4");

    EXPECT_EQ(deletionURLs({{KZMediaItemPropertyAssetURL, remote}, {KZMediaItemPropertyArtistArtworkURL, remoteArt}}),
              (std::vector<NSURL>{remoteArt, remote}));
    EXPECT_EQ(deletionURLs({{KZMediaItemPropertyAssetURL, local.absoluteString()}}), std::vector<NSURL>{local});
    EXPECT_TRUE(deletionURLs({}).empty());
    // Upper-case schemes are "sbs" too; an item path leading out of Documents gives no file.
    EXPECT_EQ(deletionURLs({{KZMediaItemPropertyAssetURL, NSURL::URLWithString("SBS://item/clip.mp4")}}).size(), 3u);
    EXPECT_TRUE(deletionURLs({{KZMediaItemPropertyAssetURL, NSURL::URLWithString("sbs://item/..%2F..%2Fescape.mp4")}}).empty());

    // The web address is skipped by the deletion, the local file goes.
    KZMediaLibraryCDUtils::handleDeletionOfURLs({remote, local});
    EXPECT_FALSE(fs::exists(local.path()));
}

}  // namespace
