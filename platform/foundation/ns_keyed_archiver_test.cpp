/*
 * Checks that archives restore an equal value tree, that unsuitable input gives empty results, and
 * that a file handle keeps its offset right across writes, seeks and truncation. The archiver
 * tests work in memory; the file handle test uses a real temporary file, which it removes at the
 * end.
 */
#include "platform/foundation/ns_keyed_archiver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/ns_file_handle.h"
#include "tests/support/process_temporary_paths.h"

namespace {

TEST(NSKeyedArchiverTest, PlainValuesComeBackTypedWithoutClassNames) {
    // The values are ones a format could easily damage: (1LL << 40) + 3 does not fit 32 bits, the
    // date has a half second, the bytes include 0 and 255, and the list puts a URL inside a
    // container.
    const Value root(ValueDictionary{
        {"name", Value("movie")},
        {"small", Value(7)},
        {"large", Value(static_cast<long long>((1LL << 40) + 3))},
        {"rate", Value(2.5)},
        {"flag", Value(true)},
        {"when", Value(NSDate::dateWithTimeIntervalSince1970(1700000000.5))},
        {"bytes", Value(NSData{0, 1, 255})},
        {"where", Value(NSURL::URLWithString("http://127.0.0.1:8/a%20b.mp4"))},
        {"file", Value(NSURL::fileURLWithPath("/tmp/x.mp4"))},
        {"list", Value(ValueArray{Value(NSURL::URLWithString("http://127.0.0.1/1")), Value("two")})},
        // A dictionary of the caller's that looks like a wrapped URL stays a dictionary.
        {"lookalike", Value(ValueDictionary{{"$url", Value("http://127.0.0.1/not-a-url")}})},
    });
    const NSData archive = NSKeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_FALSE(archive.empty());
    const std::string text(archive.begin(), archive.end());
    EXPECT_EQ(text.find("NSURL"), std::string::npos);
    EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(archive), root);
}

TEST(NSKeyedArchiverTest, RefusesObjectsAndReadsNothingFromNonArchives) {
    NSErrorPtr error;
    EXPECT_TRUE(NSKeyedArchiver::archivedDataWithRootObject(Value(ValueArray{Value()}), &error).empty());
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithData({}).isNone());
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithData(NSData{'n', 'o', 'p', 'e'}).isNone());
}

TEST(NSFileHandleTest, WritesSeeksAndTruncatesAndReportsFailures) {
    const std::string path = processTemporaryPath("file-handle").string();
    // The temporary stream closes at the end of this statement, so the ten bytes are in the file
    // before the handle opens it.
    std::ofstream(path) << "0123456789";
    NSErrorPtr error;
    EXPECT_FALSE(NSFileHandle::fileHandleForWritingAtPath(path + ".missing/x", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
    auto handle = NSFileHandle::fileHandleForWritingAtPath(path);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->seekToEndOfFile(), 10u);
    EXPECT_TRUE(handle->writeData(NSData{'a', 'b'}));
    EXPECT_TRUE(handle->seekToFileOffset(1));
    EXPECT_TRUE(handle->writeData(NSData{'X'}));
    EXPECT_EQ(handle->offsetInFile(), 2u);
    // The file holds "0X23456789ab" here. Cutting it to five bytes leaves "0X234" and must also
    // move the offset from 2 to 5, or the next write would give "0Xe34".
    EXPECT_TRUE(handle->truncateFileAtOffset(5));
    EXPECT_TRUE(handle->writeData(NSData{'e'}));
    handle->closeFile();
    EXPECT_FALSE(handle->writeData(NSData{'z'}, &error));
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0X234e");
    std::filesystem::remove(path);
}

}  // namespace
