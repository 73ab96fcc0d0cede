// A store file that is damaged (cut short, bytes overwritten, its header gone) is refused at open and left
// exactly as it was found, with its write-ahead log beside it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/coredata/test_models.h"

using namespace coredata_test;

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads raw bytes, whitespace included. A file that is not there gives an empty string, so the
    // test checks the log's existence separately.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& bytes) {
    // Truncates first; otherwise a store cut short would keep its old end.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A store with a few items saved, and one more row written by a connection that ended as a crash leaves
// it: in the log, not yet in the file.
void makeStoreWithALog(const std::string& path) {
    {
        auto coordinator = openStore(libraryModel(), path);
        ASSERT_TRUE(coordinator);
        auto context = privateContext(coordinator);
        on(context, [&] {
            for (int i = 0; i < 20; ++i) {
                auto item = context->insertNewObjectForEntityForName("Item");
                item->setValue("item " + std::to_string(i), "title");
            }
            EXPECT_TRUE(context->save(nullptr));
        });
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Closing the last connection normally copies the log into the file and deletes it; this
    // setting leaves the log behind, as a crash would.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE Item SET title = 'changed' WHERE Z_PK = 3", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Without a log left over, the cases that keep it would prove nothing.
    ASSERT_GT(fs::file_size(path + "-wal"), 0u);
}

TEST(DamagedStore, IsRefusedAndLeftAsItWasWithItsLog) {
    const struct {
        const char* name;
        bool keepLog;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"cut after its first page", true, [](std::string& bytes) { bytes.resize(4096); }},
        {"cut in half, no log", false, [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"header overwritten", true, [](std::string& bytes) { bytes.replace(0, 16, 16, '\0'); }},
        {"first page's bytes flipped", false,
         [](std::string& bytes) {
             // Starts behind SQLite's 100-byte file header, which stays readable, and inverts
             // bytes 100, 107, 114 and so on within the first page.
             for (std::size_t i = 100; i < 4096 && i < bytes.size(); i += 7) bytes[i] = static_cast<char>(~bytes[i]);
         }},
        {"rollback journal mode in a broken header", false,
         [](std::string& bytes) {
             // These two header bytes are the format's write and read versions, where 1 means a
             // rollback journal and 2 a write-ahead log.
             bytes[18] = bytes[19] = 1;
             bytes.replace(100, 8, 8, '\xff');
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = freshStorePath("damaged");
        makeStoreWithALog(path);
        if (!test.keepLog) fs::remove(path + "-wal");
        std::string store = bytesOf(path);
        test.damage(store);
        writeBytes(path, store);
        // The -shm file is only an index that SQLite rebuilds from the log, so it is removed and
        // not compared.
        fs::remove(path + "-shm");
        // Taken before the open, so the comparisons below show whatever the open changed.
        const std::string log = test.keepLog ? bytesOf(path + "-wal") : std::string();

        NSErrorPtr error;
        EXPECT_FALSE(openStore(libraryModel(), path, &error));
        EXPECT_TRUE(error);
        EXPECT_EQ(bytesOf(path), store) << "the store file changed";
        EXPECT_EQ(fs::exists(path + "-wal"), test.keepLog) << "the log came or went";
        if (test.keepLog) EXPECT_EQ(bytesOf(path + "-wal"), log) << "the log changed";
    }
}

}  // namespace
