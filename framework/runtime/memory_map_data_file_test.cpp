/*
 * Exercises the data file against real temporary files, both mapped and plain. MakeFile fills a
 * file with the pattern of Expected, and ExpectRead checks the bytes read against that pattern at
 * the given offset. The fixture's files share one manager, which the first NewFile creates, and
 * TearDown releases files and manager and then removes the paths. Tests must therefore not release
 * the files they get from NewFile, but do release buffers they read themselves.
 */
#include "framework/runtime/memory_map_data_file.h"
#include "framework/runtime/qz_buffer.h"
#include "tests/support/process_temporary_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The pattern repeats only after 253 bytes, a length that no power of two is a multiple of, so
// data taken from a wrong block offset shows up. Byte 20 is 260 % 253 = 7.
uint8_t Expected(uint64_t i)
{
    return uint8_t((i * 13) % 253);
}

// The paths handed out, removed as each test ends.
std::vector<std::string> mmdfPaths;

// A path in the temporary folder of this process's own (tests of other checkouts may run
// at the same time).
std::string MmdfPath(const std::string& name)
{
    // The path is noted before any file exists there; unlink in TearDown simply fails for one that
    // was never made or is already deleted.
    mmdfPaths.push_back(processTemporaryPath("mmdf_" + name).string());
    return mmdfPaths.back();
}

std::string MakeFile(const std::string& name, uint64_t size)
{
    std::string path = MmdfPath(name);
    std::vector<uint8_t> bytes(size);
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = Expected(i);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return path;
}

class MemoryMapDataFileTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Releasing a file closes it and drops its reference on the manager; the fixture's own
        // manager reference goes afterwards.
        for (MemoryMapDataFile* file : m_files)
            file->Release();
        if (m_pManager)
            m_pManager->Release();
        for (const std::string& path : mmdfPaths)
            unlink(path.c_str());
        mmdfPaths.clear();
    }
    MemoryMapDataFile* NewFile(const std::string& name, bool locking = false)
    {
        // The first call finds m_pManager null and has it filled in; later calls pass the same
        // manager on. Chunk size 0 selects the default.
        auto* file = new MemoryMapDataFile(nullptr, &m_pManager, false, 0, locking);
        file->AddRef();
        // The list owns the reference just taken, so the pointer returned is borrowed.
        m_files.push_back(file);
        EXPECT_EQ(file->Bind(name.c_str()), QZR_OK);
        return file;
    }
    // Reads at the file's current position; offset only selects the expected bytes and does not
    // seek. A failing ASSERT leaves this helper, not the calling test.
    static void ExpectRead(MemoryMapDataFile* file, uint64_t offset, uint32_t asked, uint32_t expected)
    {
        IQZBuffer* buffer = nullptr;
        ASSERT_EQ(file->Read(&buffer, asked), expected);
        if (expected == 0) {
            EXPECT_TRUE(buffer == nullptr || buffer->GetSize() == 0);
        } else {
            ASSERT_NE(buffer, nullptr);
            ASSERT_EQ(buffer->GetSize(), expected);
            for (uint32_t i = 0; i < expected; ++i)
                if (buffer->GetBuffer()[i] != Expected(offset + i))
                    FAIL() << "byte " << i;
        }
        if (buffer)
            buffer->Release();
    }

    MemoryMapManager* m_pManager = nullptr;
    std::vector<MemoryMapDataFile*> m_files;
};

TEST_F(MemoryMapDataFileTest, EmptyFileIsReadPlainly)
{
    // OpenMap refuses a file of size zero, so there is no handle and the read of 0 bytes comes
    // from the descriptor.
    MemoryMapDataFile* file = NewFile(MakeFile("mmdf_empty", 0));
    ASSERT_EQ(file->Open(IQZDataFile::kRead), QZR_OK);
    EXPECT_FALSE(file->IsMapped());
    ExpectRead(file, 0, 100, 0);
}

TEST_F(MemoryMapDataFileTest, ReadsAtAndPastTheEnd)
{
    const uint64_t size = 300000;
    MemoryMapDataFile* file = NewFile(MakeFile("mmdf_end", size));
    ASSERT_EQ(file->Open(IQZDataFile::kRead | IQZDataFile::kBinary), QZR_OK);
    ASSERT_TRUE(file->IsMapped());
    ExpectRead(file, 0, 1000, 1000);
    EXPECT_EQ(file->Tell(), 1000);
    ASSERT_EQ(file->Seek(int64_t(size) - 10, IQZDataFile::kFromStart), QZR_OK);
    // The request ends 90 bytes past the file, so the manager declines it and a plain read returns
    // the last 10 bytes. Neither this nor the read at the very end may cost the file its mapping.
    ExpectRead(file, size - 10, 100, 10);
    ExpectRead(file, size, 100, 0);
    EXPECT_TRUE(file->IsMapped());
}

TEST_F(MemoryMapDataFileTest, ReadAcrossTheMappingFallsBackToPlainReads)
{
    const uint32_t chunk = MemoryMapManager::kDefaultChunkSize;
    MemoryMapDataFile* file = NewFile(MakeFile("mmdf_across", 3 * chunk));
    ASSERT_EQ(file->Open(IQZDataFile::kRead), QZR_OK);
    // The read starts 1000 bytes before the end of the first chunk and runs 99000 bytes into the
    // second, beyond what the first mapping covers. The file is three chunks long so that this is
    // not taken for the end of the file.
    ASSERT_EQ(file->Seek(chunk - 1000, IQZDataFile::kFromStart), QZR_OK);
    ExpectRead(file, chunk - 1000, 100000, 100000);
    EXPECT_FALSE(file->IsMapped());
    // The plain read must have left the position right behind its 100000 bytes.
    ExpectRead(file, chunk - 1000 + 100000, 50, 50);
}

TEST_F(MemoryMapDataFileTest, SeekFromTheEndMovesTheReadPosition)
{
    const uint64_t size = 5000;
    MemoryMapDataFile* file = NewFile(MakeFile("mmdf_seekend", size));
    ASSERT_EQ(file->Open(IQZDataFile::kRead), QZR_OK);
    ExpectRead(file, 0, 100, 100);
    // The first read moved the position to 100; the seek must replace it with 5000 - 20 = 4980,
    // leaving 20 bytes to read.
    ASSERT_EQ(file->Seek(-20, IQZDataFile::kFromEnd), QZR_OK);
    EXPECT_EQ(file->Tell(), int64_t(size - 20));
    ExpectRead(file, size - 20, 100, 20);
}

TEST_F(MemoryMapDataFileTest, TwoFilesShareTheManagerAndItsRecord)
{
    std::string path = MakeFile("mmdf_shared", 10000);
    MemoryMapDataFile* first = NewFile(path);
    MemoryMapDataFile* second = NewFile(path);
    ASSERT_NE(m_pManager, nullptr);
    ASSERT_EQ(first->Open(IQZDataFile::kRead), QZR_OK);
    ASSERT_EQ(second->Open(IQZDataFile::kRead), QZR_OK);
    // Taken after both opens, since opening creates only the record; the mapping is made by the
    // first read.
    uint64_t before = MemoryMapManager::AddressSpaceUsed();
    IQZBuffer* a = nullptr;
    IQZBuffer* b = nullptr;
    ASSERT_EQ(first->Read(&a, 100), 100u);
    ASSERT_EQ(second->Read(&b, 100), 100u);
    // One mapping serves both.
    EXPECT_EQ(a->GetBuffer(), b->GetBuffer());
    // The file is smaller than a chunk, so its mapping is just the 10000 bytes of the file,
    // counted once for both readers.
    EXPECT_EQ(MemoryMapManager::AddressSpaceUsed(), before + 10000);
    a->Release();
    b->Release();
    EXPECT_EQ(first->Close(), QZR_OK);
    // The record outlives the first close because the second file still counts as an open of it.
    // The read continues at 100, showing that positions are kept per file.
    ExpectRead(second, 100, 10, 10);
}

TEST_F(MemoryMapDataFileTest, BindDecodesFileURLs)
{
    struct Case {
        const char* bound;
        const char* path;
    } cases[] = {
        {"file:/a%20b%20c", "/a b c"},
        {"FILE:/music/a%23b%C3%A9.mp3", "/music/a#b\xC3\xA9.mp3"},
        {"/plain/a%20b%23c", "/plain/a b%23c"},
        {"file:/odd%2", "/odd%2"},
    };
    for (const Case& c : cases) {
        auto* file = NewFile("");
        ASSERT_EQ(file->Bind(c.bound), QZR_OK);
        EXPECT_EQ(file->BoundName(), c.path) << c.bound;
    }
    auto* file = NewFile("/kept");
    // The refused name must not replace the one bound before.
    EXPECT_EQ(file->Bind("file:/etc/passwd%00.mp3"), QZR_INVALID_PARAMETER);
    EXPECT_EQ(file->BoundName(), "/kept");

    std::string path = MakeFile("mmdf a#b", 64);
    // Decoding this URL gives the path of the file made just above, which proves the escapes lead
    // to a file that can be opened.
    std::string url = "file:" + MmdfPath("mmdf%20a%23b");
    auto* escaped = NewFile("");
    ASSERT_EQ(escaped->Bind(url.c_str()), QZR_OK);
    ASSERT_EQ(escaped->Open(IQZDataFile::kRead), QZR_OK);
    ExpectRead(escaped, 0, 64, 64);
}

TEST_F(MemoryMapDataFileTest, OpenFailuresAndLocking)
{
    MemoryMapDataFile* missing = NewFile(MmdfPath("mmdf_missing_file"));
    EXPECT_EQ(missing->Open(IQZDataFile::kRead), QZR_DOC_MISSING);
    EXPECT_FALSE(missing->IsOpen());
    EXPECT_EQ(missing->Tell(), -1);
    EXPECT_EQ(missing->Seek(0, IQZDataFile::kFromStart), QZR_INVALID_FILE);

    MemoryMapDataFile* locked = NewFile(MakeFile("mmdf_locked", 100), true);
    ASSERT_EQ(locked->Open(IQZDataFile::kRead), QZR_OK);
    EXPECT_TRUE(locked->IsLocked());
    struct stat status {};
    ASSERT_EQ(locked->Stat(&status), QZR_OK);
    EXPECT_EQ(status.st_size, 100);
}

TEST_F(MemoryMapDataFileTest, WritesThenReadsBack)
{
    std::string path = MmdfPath("mmdf_written");
    MemoryMapDataFile* file = NewFile(path);
    ASSERT_EQ(file->Open(IQZDataFile::kRead | IQZDataFile::kWrite), QZR_OK);
    IQZBuffer* data = nullptr;
    ASSERT_EQ(CQZBuffer::FromCharArray("hello", &data), QZR_OK);
    // The buffer holds the five letters and the terminating NUL, hence 6. Reading from offset 1
    // then gives 5 bytes, including the NUL that EXPECT_STREQ relies on.
    EXPECT_EQ(file->Write(data), 6u);
    data->Release();
    ASSERT_EQ(file->Seek(1, IQZDataFile::kFromStart), QZR_OK);
    IQZBuffer* back = nullptr;
    ASSERT_EQ(file->Read(&back, 10), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(back->GetBuffer()), "ello");
    back->Release();
    EXPECT_EQ(file->Delete(), QZR_OK);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(MemoryMapDataFileTest, OpeningForWritingSetsTheModeOfNewFilesOnly)
{
    std::string made = MmdfPath("mmdf_made");
    ASSERT_EQ(NewFile(made)->Open(IQZDataFile::kWrite), QZR_OK);
    struct stat status {};
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    std::string kept = MakeFile("mmdf_private", 10);
    // Sets the mode exactly, whatever the umask; kKind below keeps the 10 bytes from being
    // truncated.
    ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    ASSERT_EQ(NewFile(kept)->Open(IQZDataFile::kWrite | IQZDataFile::kKind), QZR_OK);
    ASSERT_EQ(stat(kept.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 10);
}

} // namespace
