/*
 * Exercises managers made without a context, where a mapping goes as soon as the last buffer on it
 * is released. MakeFile fills files with bytes computed from their offsets, so ExpectContents can
 * check a block knowing only where it starts. The tests open a record, take blocks, release the
 * buffers and close the record, except where a buffer is meant to outlive the close. Descriptors
 * and paths are collected on the way and given back in TearDown.
 */
#include "framework/runtime/memory_map_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/process_temporary_paths.h"

namespace {

// The paths handed out, removed as each test ends.
std::vector<std::string> mmmPaths;

// A path in the temporary folder of this process's own (tests of other checkouts may run
// at the same time).
std::string MmmPath(const std::string& name)
{
    // Asking twice for one name gives the same path and records it twice; the second unlink then
    // finds nothing, and its result is ignored.
    mmmPaths.push_back(processTemporaryPath("mmm_" + name).string());
    return mmmPaths.back();
}

class MemoryMapManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_pManager = new MemoryMapManager(nullptr, false, 0);
        m_pManager->AddRef();
    }
    void TearDown() override
    {
        for (int fd : m_fds)
            close(fd);
        m_pManager->Release();
        for (const std::string& path : mmmPaths)
            unlink(path.c_str());
        mmmPaths.clear();
    }
    // A file of the given size whose byte i is i * 7 mod 251, opened read-only.
    int MakeFile(const std::string& name, uint64_t size, bool sparse = false)
    {
        std::string path = MmmPath(name);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        if (sparse) {
            EXPECT_EQ(ftruncate(fd, off_t(size)), 0);
            // Only the last 4096 bytes get the pattern and the rest reads as zeros, so
            // ExpectContents fits only blocks inside that tail. The size must be at least 4096, or
            // the subtraction below wraps around.
            std::vector<uint8_t> tail(4096);
            for (size_t i = 0; i < tail.size(); ++i)
                tail[i] = Expected(size - tail.size() + i);
            EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())), ssize_t(tail.size()));
        } else {
            std::vector<uint8_t> bytes(size);
            for (uint64_t i = 0; i < size; ++i)
                bytes[i] = Expected(i);
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        m_fds.push_back(fd);
        return fd;
    }
    // The pattern repeats every 251 bytes, which divides neither a page nor a chunk, so a block
    // from a wrong one differs. Offset 5000 gives 35000 mod 251 = 111.
    static uint8_t Expected(uint64_t i) { return uint8_t((i * 7) % 251); }
    static void ExpectContents(IQZBuffer* buffer, uint64_t offset, uint32_t size)
    {
        // A failed assertion leaves only this helper; the calling test goes on and still releases
        // its buffer.
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->GetSize(), size);
        for (uint32_t i = 0; i < size; ++i)
            if (buffer->GetBuffer()[i] != Expected(offset + i))
                FAIL() << "byte " << i;
    }

    MemoryMapManager* m_pManager = nullptr;
    std::vector<int> m_fds;
};

TEST_F(MemoryMapManagerTest, EmptyFileGetsNoRecord)
{
    EXPECT_EQ(m_pManager->OpenMap(MakeFile("empty", 0), nullptr), nullptr);
}

TEST_F(MemoryMapManagerTest, DisabledMappingGetsNoRecord)
{
    auto* disabled = new MemoryMapManager(nullptr, true, 0);
    disabled->AddRef();
    // The file is not empty, so the null can only come from the disabled mapping.
    EXPECT_EQ(disabled->OpenMap(MakeFile("disabled", 100), nullptr), nullptr);
    disabled->Release();
}

TEST_F(MemoryMapManagerTest, BlocksAtAndPastTheEndAndAcrossTheMapping)
{
    const uint32_t chunk = MemoryMapManager::kDefaultChunkSize;
    const uint64_t size = 3 * uint64_t(chunk);
    MemoryMapManager::FileRecord* record = m_pManager->OpenMap(MakeFile("blocks", size), nullptr);
    ASSERT_NE(record, nullptr);
    IQZBuffer* buffer = nullptr;
    EXPECT_EQ(m_pManager->GetBlock(&buffer, record, size, 10), MemoryMapManager::kEndOfFile);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(m_pManager->GetBlock(&buffer, record, size + chunk, 10), MemoryMapManager::kEndOfFile);
    // Five of the ten bytes exist, but a block is served whole or not at all.
    EXPECT_EQ(m_pManager->GetBlock(&buffer, record, size - 5, 10), MemoryMapManager::kEndOfFile);
    EXPECT_EQ(buffer, nullptr);
    // 100,000 bytes from 1,000 before a chunk boundary end past the 64 KiB overlap.
    EXPECT_EQ(m_pManager->GetBlock(&buffer, record, chunk - 1000, 100000), MemoryMapManager::kCannotMap);
    EXPECT_EQ(buffer, nullptr);
    // 65,536 bytes across the boundary stay in one mapping.
    ASSERT_EQ(m_pManager->GetBlock(&buffer, record, chunk - 1000, 65536), 65536);
    ExpectContents(buffer, chunk - 1000, 65536);
    // The buffer is a view of the mapping: it cannot be given other memory or grow past the block,
    // only shrink.
    EXPECT_EQ(buffer->Set(nullptr, 0), QZR_UNEXPECTED);
    EXPECT_EQ(buffer->SetSize(65537), QZR_UNEXPECTED);
    EXPECT_EQ(buffer->SetSize(10), QZR_OK);
    buffer->Release();
    EXPECT_EQ(m_pManager->GetBlock(&buffer, record, size - 10, 10), 10);
    ExpectContents(buffer, size - 10, 10);
    buffer->Release();
    // This also shows that the block refused with kCannotMap left no mapping behind.
    EXPECT_EQ(MemoryMapManager::AddressSpaceUsed(), 0u);
    m_pManager->CloseMap(record);
}

TEST_F(MemoryMapManagerTest, LastBufferOfAChunkUnmapsIt)
{
    MemoryMapManager::FileRecord* record = m_pManager->OpenMap(MakeFile("counter", 100000), nullptr);
    ASSERT_NE(record, nullptr);
    uint64_t before = MemoryMapManager::AddressSpaceUsed();
    IQZBuffer* first = nullptr;
    IQZBuffer* second = nullptr;
    ASSERT_EQ(m_pManager->GetBlock(&first, record, 0, 100), 100);
    ASSERT_EQ(m_pManager->GetBlock(&second, record, 5000, 100), 100);
    // The file is shorter than a chunk, so the mapping is as long as the file, and both buffers
    // share it.
    EXPECT_EQ(MemoryMapManager::AddressSpaceUsed(), before + 100000);
    first->Release();
    EXPECT_EQ(MemoryMapManager::AddressSpaceUsed(), before + 100000);
    ExpectContents(second, 5000, 100);
    second->Release();
    EXPECT_EQ(MemoryMapManager::AddressSpaceUsed(), before);
    m_pManager->CloseMap(record);
}

TEST_F(MemoryMapManagerTest, TwoOpensShareOneRecordAndBuffersOutliveTheClose)
{
    std::string path = MmmPath("shared");
    int writer = MakeFile("shared", 5000);
    (void)writer;
    int other = open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    m_fds.push_back(other);
    // The two descriptors come from separate opens of one file. Each OpenMap needs its own
    // CloseMap, and the record stays usable until the last one.
    MemoryMapManager::FileRecord* first = m_pManager->OpenMap(m_fds[0], nullptr);
    MemoryMapManager::FileRecord* second = m_pManager->OpenMap(other, nullptr);
    EXPECT_EQ(first, second);
    MemoryMapManager::FileRecord* distinct = m_pManager->OpenMap(MakeFile("distinct", 5000), nullptr);
    EXPECT_NE(distinct, first);
    m_pManager->CloseMap(distinct);
    m_pManager->CloseMap(first);
    IQZBuffer* buffer = nullptr;
    ASSERT_EQ(m_pManager->GetBlock(&buffer, second, 10, 20), 20);
    m_pManager->CloseMap(second);
    // The record has been closed for the last time, yet the buffer still keeps its mapping
    // readable.
    ExpectContents(buffer, 10, 20);
    buffer->Release();
}

// The size is kept whole: a file of 4 GiB and a little is mapped up to the end of the page
// directory, and past it answers kCannotMap, which the data file reads plainly.
TEST_F(MemoryMapManagerTest, SparseFileAboveFourGiB)
{
    const uint64_t size = (uint64_t(4) << 30) + 2000;
    MemoryMapManager::FileRecord* record = m_pManager->OpenMap(MakeFile("sparse", size, true), nullptr);
    ASSERT_NE(record, nullptr);
    IQZBuffer* buffer = nullptr;
    const uint64_t below = (uint64_t(4) << 30) - 2000;
    // The directory covers 128 * 128 chunks of 262144 bytes, exactly 4 GiB, and this block ends on
    // that boundary. It also lies inside the patterned tail, which starts 2096 bytes below it.
    ASSERT_EQ(m_pManager->GetBlock(&buffer, record, below, 2000), 2000);
    ExpectContents(buffer, below, 2000);
    buffer->Release();
    EXPECT_EQ(m_pManager->GetBlock(&buffer, record, size - 1000, 1000), MemoryMapManager::kCannotMap);
    EXPECT_EQ(buffer, nullptr);
    // This offset is past the directory too, but the end of the file takes precedence.
    EXPECT_EQ(m_pManager->GetBlock(&buffer, record, size, 1000), MemoryMapManager::kEndOfFile);
    m_pManager->CloseMap(record);
}

TEST_F(MemoryMapManagerTest, OffsetsPastThePageDirectoryCannotBeMapped)
{
    auto* small = new MemoryMapManager(nullptr, false, 4096);
    small->AddRef();
    // Small chunks bring the directory's end down to 64 MiB. The last 100 bytes before it are
    // still served, from the final entry of the final page.
    const uint64_t covered = uint64_t(4096) * 128 * 128;
    MemoryMapManager::FileRecord* record = small->OpenMap(MakeFile("directory", covered + 8192, true), nullptr);
    ASSERT_NE(record, nullptr);
    IQZBuffer* buffer = nullptr;
    EXPECT_EQ(small->GetBlock(&buffer, record, covered + 100, 100), MemoryMapManager::kCannotMap);
    EXPECT_EQ(buffer, nullptr);
    ASSERT_EQ(small->GetBlock(&buffer, record, covered - 100, 100), 100);
    buffer->Release();
    small->CloseMap(record);
    small->Release();
}

} // namespace
