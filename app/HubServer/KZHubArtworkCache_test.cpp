#include "app/HubServer/KZHubArtworkCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/process_temporary_paths.h"

namespace {

// The cache keeps at most its capacity in bytes: the answer used longest ago goes first, and an answer
// larger than the whole capacity is not kept.
TEST(KZHubArtworkCacheTest, KeepsItsCapacityDroppingTheLeastRecentlyUsed) {
    KZHubArtworkCache cache(10);
    cache.storeAnswer("a", NSData(4, 'a'));
    cache.storeAnswer("b", NSData(4, 'b'));
    ASSERT_TRUE(cache.answerForKey("a"));
    cache.storeAnswer("c", NSData(4, 'c'));
    EXPECT_FALSE(cache.answerForKey("b"));
    EXPECT_EQ(cache.answerForKey("a"), NSData(4, 'a'));
    EXPECT_EQ(cache.answerForKey("c"), NSData(4, 'c'));
    cache.storeAnswer("a", NSData(6, 'A'));
    EXPECT_EQ(cache.answerForKey("a"), NSData(6, 'A'));
    EXPECT_TRUE(cache.answerForKey("c"));
    cache.storeAnswer("huge", NSData(11, 'h'));
    EXPECT_FALSE(cache.answerForKey("huge"));
    EXPECT_TRUE(cache.answerForKey("a"));
}

// A file's key names its version; a file that cannot be read has none.
TEST(KZHubArtworkCacheTest, AKeyNeedsAReadableFile) {
    EXPECT_FALSE(KZHubArtworkCache::keyForArtwork("file:///nowhere.png", 10, 10, "/nowhere.png"));
    EXPECT_FALSE(KZHubArtworkCache::keyForArtwork("file:///tmp", 10, 10, "/tmp"));
    const std::string file = processTemporaryFolder("hub_artwork_cache").string() + "/art.png";
    std::ofstream(file) << "picture";
    const auto first = KZHubArtworkCache::keyForArtwork("file://" + file, 10, 10, file);
    ASSERT_TRUE(first);
    EXPECT_NE(first, KZHubArtworkCache::keyForArtwork("file://" + file, 20, 10, file));
    std::ofstream(file, std::ios::app) << " changed";
    EXPECT_NE(first, KZHubArtworkCache::keyForArtwork("file://" + file, 10, 10, file));
}

}  // namespace
