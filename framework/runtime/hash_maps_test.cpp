/*
 * Pins down the hashes, slot order, positions and capacities of the three map classes with exact
 * numbers. Many expectations therefore depend on storage rules, such as the growth step and the
 * reuse of freed slots, and a change to those rules shows here even if lookups still work. The
 * FakePointer values serve as keys and values that the maps store and compare without reading
 * through them.
 */
#include "framework/runtime/hash_maps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/container_test_support.h"

namespace {

TEST(HashMapsTest, DefaultHashes)
{
    EXPECT_EQ(0x00000101u, QzvMap::IntHashFunc(1));
    // Rotated left by 8 the key is 0x34567812, and the XOR with 0x12345678 gives the expected
    // number.
    EXPECT_EQ(0x26622E6Au, QzvMap::IntHashFunc(0x12345678));
    EXPECT_EQ(0x00636261u, QzvMap::StrHashFunc("abc", true));
    // In lower case the groups are 0x64636261 for "abcd" and 0x65 for "e"; 0x61 ^ 0x65 leaves 0x04
    // in the low byte.
    EXPECT_EQ(0x64636204u, QzvMap::StrHashFunc("ABCDe", false));
    EXPECT_EQ(QzvMap::StrHashFunc("abcde", true), QzvMap::StrHashFunc("ABCDe", false));
    EXPECT_NE(QzvMap::StrHashFunc("abcde", true), QzvMap::StrHashFunc("ABCDe", true));
    EXPECT_EQ(0u, QzvMap::StrHashFunc(nullptr, true));

    CQZMapPtrToPtr map;
    // No table exists until the first insertion builds one.
    EXPECT_EQ(0u, map.GetBucketCount());
    EXPECT_EQ(1u, map.SetAt(FakePointer(1), FakePointer(7)));
    EXPECT_EQ(101u, map.GetBucketCount());
    // The hash of 1 is 0x101 = 257, and 257 % 101 = 55.
    EXPECT_EQ(55u, map.BucketOf(FakePointer(1)));
}

TEST(HashMapsTest, StringKeysWithAndWithoutCase)
{
    CQZMapStringToOb exact;
    CQZMapStringToOb folded;
    folded.SetCaseSensitive(false);
    int value = 0;
    exact.SetAt("Content-Type", &value);
    folded.SetAt("Content-Type", &value);

    void* found = nullptr;
    EXPECT_FALSE(exact.Lookup("content-type", found));
    EXPECT_TRUE(exact.Lookup("Content-Type", found));
    found = nullptr;
    EXPECT_TRUE(folded.Lookup("content-type", found));
    EXPECT_EQ(&value, found);
    // Setting under another spelling replaces the value and keeps the first key text.
    folded.SetAt("CONTENT-TYPE", nullptr);
    EXPECT_EQ(1, folded.GetCount());
    auto pos = folded.GetStartPosition();
    const char* key = nullptr;
    folded.GetNextAssoc(pos, key, found);
    EXPECT_STREQ("Content-Type", key);
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(0u, pos);
}

// Lists the keys in slot order, which is insertion order until a freed slot is reused.
template <class Map>
std::vector<typename Map::KeyArg> KeysInOrder(const Map& map)
{
    std::vector<typename Map::KeyArg> keys;
    for (auto it = map.Begin(); it != map.End(); ++it)
        keys.push_back(it.get_key());
    return keys;
}

TEST(HashMapsTest, FreedSlotsAreReusedLastFreedFirst)
{
    CQZMapLongToObj map;
    map.SetAt(1, FakePointer(10));
    map.SetAt(2, FakePointer(20));
    map.SetAt(3, FakePointer(30));
    EXPECT_TRUE(map.RemoveKey(2));
    EXPECT_FALSE(map.RemoveKey(2));
    // Key 4 takes the slot that key 2 left, so it is walked between 1 and 3.
    map.SetAt(4, FakePointer(40));
    EXPECT_EQ((std::vector<int32_t>{1, 4, 3}), KeysInOrder(map));

    std::vector<std::pair<int32_t, void*>> seen;
    // No step in the loop header: GetNextAssoc advances pos and sets it to 0 after the last item.
    for (auto pos = map.GetStartPosition(); pos != 0;) {
        int32_t key = 0;
        void* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        seen.emplace_back(key, value);
    }
    EXPECT_EQ((std::vector<std::pair<int32_t, void*>>{{1, FakePointer(10)}, {4, FakePointer(40)}, {3, FakePointer(30)}}), seen);

    CQZMapStringToOb strings;
    for (const char* k : {"k1", "k2", "k3"})
        strings.SetAt(k, nullptr);
    strings.Remove("k2");
    strings.SetAt("k4", nullptr);
    std::vector<std::string> texts;
    for (const char* k : KeysInOrder(strings))
        texts.emplace_back(k);
    EXPECT_EQ((std::vector<std::string>{"k1", "k4", "k3"}), texts);
}

TEST(HashMapsTest, RemoveAnswersTheNextUsedPosition)
{
    CQZMapPtrToPtr map;
    EXPECT_EQ(0u, map.Remove(FakePointer(1)));
    EXPECT_FALSE(map.RemoveKey(FakePointer(1)));
    void* value = nullptr;
    EXPECT_FALSE(map.Lookup(FakePointer(1), value));
    EXPECT_EQ(0u, map.Lookup(FakePointer(1)));

    for (uintptr_t k = 1; k <= 4; ++k)
        map.SetAt(FakePointer(k), FakePointer(k * 10));
    EXPECT_EQ(3u, map.Lookup(FakePointer(3)));
    // Key 2 sat in slot 1; the next used slot is 2, which is position 3. Removing key 4 from the
    // last slot answers 0, the same as for the unknown key 99.
    EXPECT_EQ(3u, map.Remove(FakePointer(2)));
    EXPECT_EQ(0u, map.Remove(FakePointer(4)));
    EXPECT_EQ(0u, map.Remove(FakePointer(99)));
    EXPECT_EQ(2, map.GetCount());
    map.Remove(FakePointer(1));
    map.Remove(FakePointer(3));
    // All four slots are still in the item vector but flagged free, so both ways of walking must
    // skip them.
    EXPECT_EQ(0u, map.GetStartPosition());
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_FALSE(map.Begin() != map.End());
}

TEST(HashMapsTest, SubscriptAddsOneNullSlotPerKey)
{
    CQZMapStringToOb map;
    void*& slot = map["a"];
    EXPECT_EQ(nullptr, slot);
    slot = FakePointer(5);
    // The same address shows that the second access found the key instead of adding it.
    EXPECT_EQ(&slot, &map["a"]);
    EXPECT_EQ(1, map.GetCount());
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup("a", value));
    EXPECT_EQ(FakePointer(5), value);
}

TEST(HashMapsTest, GrowthOfItemsAndBuckets)
{
    CQZMapLongToObj map;
    // With chunk 0, 16 keys fill the first step, the 17th doubles the capacity to 32 and the 33rd
    // to 64.
    for (int32_t k = 0; k < 16; ++k)
        map.SetAt(k, nullptr);
    EXPECT_EQ(16, map.GetItemCapacity());
    map.SetAt(16, nullptr);
    EXPECT_EQ(32, map.GetItemCapacity());
    for (int32_t k = 17; k < 33; ++k)
        map.SetAt(k, nullptr);
    EXPECT_EQ(64, map.GetItemCapacity());

    CQZMapLongToObj chunked(10);
    for (int32_t k = 0; k < 11; ++k)
        chunked.SetAt(k, nullptr);
    // Chunk 10 grows by a fixed step, so the 11th key brings 20.
    EXPECT_EQ(20, chunked.GetItemCapacity());

    CQZMapLongToObj small;
    ASSERT_EQ(QZR_OK, small.InitHashTable(7, 1));
    // For keys below 256 the hash equals k * 257, so the multiples of 7 share bucket 0. Five
    // entries fill its first chunk of 5, and key 35 makes it 10.
    for (int32_t k = 0; k < 5; ++k)
        small.SetAt(k * 7, nullptr);
    EXPECT_EQ(7u, small.GetBucketCount());
    const uint32_t bucket = small.BucketOf(0);
    EXPECT_EQ(bucket, small.BucketOf(28));
    EXPECT_EQ(5, small.GetBucketCapacity(bucket));
    small.SetAt(35, nullptr);
    EXPECT_EQ(10, small.GetBucketCapacity(bucket));
    // Many more keys lengthen the buckets but do not add any; lookups must still find each key.
    for (int32_t k = 100; k < 300; ++k)
        small.SetAt(k, nullptr);
    EXPECT_EQ(7u, small.GetBucketCount());
    for (int32_t k = 100; k < 300; ++k) {
        // Starts non-null, so that the null read below proves Lookup wrote it.
        void* value = FakePointer(1);
        ASSERT_TRUE(small.Lookup(k, value));
        EXPECT_EQ(nullptr, value);
    }
}

TEST(HashMapsTest, InitHashTableRefusesCountsItCannotHold)
{
    CQZMapPtrToPtr map;
    map.SetAt(FakePointer(1), FakePointer(2));
    // The bucket count is held in 16 bits, where 65536 would turn into 0 and 100000 into 34464.
    for (uint32_t count : {0u, 65536u, 100000u}) {
        EXPECT_EQ(QZR_INVALID_PARAMETER, map.InitHashTable(count, 1));
        EXPECT_EQ(1, map.GetCount());
        EXPECT_EQ(101u, map.GetBucketCount());
    }
    EXPECT_EQ(QZR_OK, map.InitHashTable(65535, 1));
    EXPECT_EQ(65535u, map.GetBucketCount());
    EXPECT_EQ(0, map.GetCount());
}

TEST(HashMapsTest, InitHashTableWithoutBuildKeepsTheTable)
{
    CQZMapPtrToPtr map;
    map.SetAt(FakePointer(1), FakePointer(2));
    // The items go, but the table of 101 stays; 13 takes effect just in a map that has no table
    // yet, as below.
    EXPECT_EQ(QZR_OK, map.InitHashTable(13, 0));
    EXPECT_EQ(0, map.GetCount());
    EXPECT_EQ(101u, map.GetBucketCount());

    CQZMapPtrToPtr later;
    EXPECT_EQ(QZR_OK, later.InitHashTable(13, 0));
    later.SetAt(FakePointer(1), FakePointer(2));
    EXPECT_EQ(13u, later.GetBucketCount());
}

TEST(HashMapsTest, RemoveAllKeepsStorageAndTable)
{
    CQZMapStringToOb map;
    for (const char* k : {"x", "y", "z"})
        map.SetAt(k, nullptr);
    map.RemoveAll();
    EXPECT_EQ(0u, map.GetStartPosition());
    EXPECT_EQ(16, map.GetItemCapacity());
    void* value = nullptr;
    EXPECT_FALSE(map.Lookup("x", value));
    // The slots are handed out again from the first one, so "w" is what Begin() finds.
    map.SetAt("w", FakePointer(3));
    EXPECT_STREQ("w", map.Begin().get_key());
    EXPECT_STREQ("", map.End().get_key());
}

TEST(HashMapsTest, IntVecGrowthResizeAndZap)
{
    QzvMap::IntVec_t doubling;
    for (int32_t i = 0; i < 17; ++i)
        doubling.push_back(i);
    EXPECT_EQ(32, doubling.capacity());
    // The step is the capacity of 32, and 40 more entries need two steps: 32 + 64 = 96.
    doubling.GrowBy(40);
    EXPECT_EQ(96, doubling.capacity());

    QzvMap::IntVec_t chunked(5);
    chunked.GrowBy(7);
    EXPECT_EQ(10, chunked.capacity());
    chunked.resize(3, 9);
    // resize goes to exactly 12, not to a multiple of the chunk, and fills just the new entries 3
    // to 11 with 4.
    chunked.resize(12, 4);
    EXPECT_EQ(12, chunked.capacity());
    EXPECT_EQ(12, chunked.size());
    EXPECT_EQ(9, chunked[2]);
    EXPECT_EQ(4, chunked[11]);
    chunked[3] = 1;
    chunked[4] = 2;
    // Entries 1 and 2 drop out of 9, 9, 9, 1, 2, 4 and so on, which leaves 9, 1, 2, 4.
    chunked.zap(1, 2);
    EXPECT_EQ(10, chunked.size());
    EXPECT_EQ(9, chunked[0]);
    EXPECT_EQ(1, chunked[1]);
    EXPECT_EQ(2, chunked[2]);
    chunked.resize(2, 0);
    EXPECT_EQ(2, chunked.size());
    EXPECT_EQ(12, chunked.capacity());
}

// Ignores the key, so every key lands in one bucket and just the key comparison tells them apart.
uint32_t ConstantHash(int32_t)
{
    return 3;
}

TEST(HashMapsTest, CustomHashAndLookupItem)
{
    CQZMapLongToObj map;
    map.SetHashFunc(&ConstantHash);
    for (int32_t k = 0; k < 20; ++k)
        map.SetAt(k, FakePointer(static_cast<uintptr_t>(k + 1)));
    EXPECT_EQ(3u, map.BucketOf(12345));
    auto* item = map.LookupItem(3, 12);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(FakePointer(13), item->value);
    // Key 12 exists, but not in bucket 4, and LookupItem does not search further.
    EXPECT_EQ(nullptr, map.LookupItem(4, 12));

    auto it = map.Begin();
    // The postfix form returns a copy still at slot 0 while it itself moves to slot 1.
    auto before = it++;
    EXPECT_EQ(0, before.get_key());
    EXPECT_EQ(1, it.get_key());
    EXPECT_EQ(FakePointer(2), *it);
}

} // namespace
