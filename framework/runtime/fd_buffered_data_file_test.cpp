/*
 * Exercises a buffered file confined to a window of a registered descriptor, then the factory that
 * makes such files and a few static helpers. The fixture writes 4000 patterned bytes to a
 * temporary file and registers its descriptor. A window test sets a request first, because Open
 * takes descriptor and window from it, then compares what it reads with the pattern at the
 * matching file offset. Writes and deletes are checked from outside the object, through the
 * fixture's own descriptor or the path, so that a change beyond the window shows.
 */
#include "framework/runtime/fd_buffered_data_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/runtime/memory_map_data_file.h"
#include "framework/runtime/playback_descriptors.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_data_file_factory.h"
#include "framework/runtime/qz_request.h"
#include "framework/runtime/qz_xfile.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Expected content of the test file at file offset i, used both to fill the file and to check
// reads.
uint8_t ByteAt(uint64_t i)
{
    // The pattern repeats every 251 bytes, so a read from the wrong place shows up: offset 0 holds
    // 0, while offset 1000 holds 247 (1000 - 3 * 251).
    return uint8_t(i % 251);
}

class FDBufferedDataFileTest : public testing::Test {
protected:
    // Larger than the windows used here, so that a window such as 1000 to 1500 has file bytes on
    // both sides that must stay out of reach.
    static constexpr uint32_t kFileSize = 4000;

    void SetUp() override
    {
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name is part of the path, which keeps tests of this fixture from sharing a
        // file.
        m_path = processTemporaryPath("fdbdf_" + test).string();
        std::vector<uint8_t> bytes(kFileSize);
        for (uint32_t i = 0; i < kFileSize; ++i)
            bytes[i] = ByteAt(i);
        m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GT(m_fd, 0);
        ASSERT_EQ(write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        // Without the registration SetRequest refuses the descriptor, and no window could be
        // opened.
        QZPlaybackDescriptors::Register(m_fd);
        m_pFile = new FDBufferedDataFile(nullptr);
        m_pFile->AddRef();
    }
    void TearDown() override
    {
        // The object goes first, while the descriptor it was given is still registered and open.
        m_pFile->Release();
        QZPlaybackDescriptors::Unregister(m_fd);
        close(m_fd);
        unlink(m_path.c_str());
    }

    std::string URL(uint32_t offset, uint32_t length) const
    {
        return "fd://fileinput?FileDescriptor=" + std::to_string(m_fd) + "&Offset=" + std::to_string(offset) +
               "&Length=" + std::to_string(length);
    }
    // Hands the URL over in a short-lived request. The test's reference is dropped before Open is
    // called, so Open works from the values SetRequest took out of the URL.
    QZRESULT SetURL(FDBufferedDataFile* pFile, const std::string& url)
    {
        auto* pRequest = new CQZRequest;
        pRequest->AddRef();
        pRequest->SetURL(url.c_str());
        QZRESULT res = pFile->SetRequest(pRequest);
        pRequest->Release();
        return res;
    }
    // Opens the test's file on the window.
    void OpenWindow(uint32_t offset, uint32_t length, uint16_t flags = IQZDataFile::kRead | IQZDataFile::kBinary)
    {
        ASSERT_EQ(SetURL(m_pFile, URL(offset, length)), QZR_OK);
        ASSERT_EQ(m_pFile->Open(flags), QZR_OK);
    }
    // The offset counts from the start of the file, not of the window: byte 0 of a window at 1000
    // is checked with offset 1000.
    static void ExpectBytes(IQZBuffer* pBuffer, uint64_t offset, uint32_t size)
    {
        ASSERT_NE(pBuffer, nullptr);
        ASSERT_EQ(pBuffer->GetSize(), size);
        for (uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(pBuffer->GetBuffer()[i], ByteAt(offset + i)) << "byte " << i;
    }
    // Reads the file through the fixture's descriptor, past the object's stream, so the object
    // must be flushed first. A failed read gives an empty vector.
    std::vector<uint8_t> FileBytes() const
    {
        // The 100 spare bytes let a file that grew past kFileSize show up as a larger size.
        std::vector<uint8_t> bytes(kFileSize + 100);
        // pread leaves the descriptor's file offset where it was, so looking at the file does not
        // disturb a stream that shares it.
        ssize_t got = pread(m_fd, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? size_t(got) : 0);
        return bytes;
    }

    std::string m_path;
    int m_fd = -1;
    FDBufferedDataFile* m_pFile = nullptr;
};

TEST_F(FDBufferedDataFileTest, ReadsStopAtTheWindowEnd)
{
    OpenWindow(1000, 500);
    ASSERT_EQ(m_pFile->Seek(0, IQZDataFile::kFromStart), QZR_OK);
    IQZBuffer* pBuffer = nullptr;
    // The file has 3000 bytes from offset 1000 on, so the cut to 500 comes from the window and not
    // from the end of the file.
    EXPECT_EQ(m_pFile->Read(&pBuffer, 1000), 500u);
    ExpectBytes(pBuffer, 1000, 500);
    EXPECT_EQ(m_pFile->Tell(), 500);
    // At the window's end the buffer from the first read is kept and emptied, not replaced by
    // null; that is why it still needs its one Release.
    EXPECT_EQ(m_pFile->Read(&pBuffer, 1000), 0u);
    EXPECT_EQ(pBuffer->GetSize(), 0u);
    pBuffer->Release();
}

TEST_F(FDBufferedDataFileTest, SeeksCountInsideTheWindow)
{
    // Offset and whence go to Seek; expectedStart is the resulting offset in the file, for example
    // 1500 - 100 = 1400 for 100 from the end.
    struct Case {
        int64_t offset;
        uint16_t whence;
        uint64_t expectedStart;
    };
    const Case cases[] = {
        {20, IQZDataFile::kFromStart, 1020},
        {100, IQZDataFile::kFromEnd, 1400},
        {1, IQZDataFile::kFromEnd, 1499},
    };
    OpenWindow(1000, 500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedStart);
        ASSERT_EQ(m_pFile->Seek(c.offset, c.whence), QZR_OK);
        IQZBuffer* pBuffer = nullptr;
        // Reads of 10 are cut where fewer bytes remain: from 1499 only 1500 - 1499 = 1 byte is
        // left.
        uint32_t expected = uint32_t(std::min<uint64_t>(10, 1500 - c.expectedStart));
        EXPECT_EQ(m_pFile->Read(&pBuffer, 10), expected);
        ExpectBytes(pBuffer, c.expectedStart, expected);
        // Tell is relative to the window, so the file offset after the read loses 1000: 1020 + 10
        // - 1000 = 30 in the first case.
        EXPECT_EQ(m_pFile->Tell(), int64_t(c.expectedStart + expected - 1000));
        pBuffer->Release();
    }
    // From the current position.
    ASSERT_EQ(m_pFile->Seek(0, IQZDataFile::kFromStart), QZR_OK);
    // A seek from the current position builds on the seek before it, even though no read or write
    // has moved the stream in between.
    ASSERT_EQ(m_pFile->Seek(5, IQZDataFile::kFromCurrent), QZR_OK);
    IQZBuffer* pBuffer = nullptr;
    EXPECT_EQ(m_pFile->Read(&pBuffer, 3), 3u);
    ExpectBytes(pBuffer, 1005, 3);
    pBuffer->Release();
}

// A non-null pointer passed to Read is filled in place; only a null one makes Read supply a
// buffer.
TEST_F(FDBufferedDataFileTest, ReadsIntoTheCallersBuffer)
{
    OpenWindow(0, 100);
    auto* pMine = new CQZBuffer;
    pMine->AddRef();
    IQZBuffer* pBuffer = pMine;
    EXPECT_EQ(m_pFile->Read(&pBuffer, 40), 40u);
    EXPECT_EQ(pBuffer, pMine);
    ExpectBytes(pMine, 0, 40);
    pMine->Release();
}

TEST_F(FDBufferedDataFileTest, WritesStayInsideTheWindow)
{
    OpenWindow(1000, 500, IQZDataFile::kRead | IQZDataFile::kWrite | IQZDataFile::kBinary);
    std::vector<uint8_t> ones(100, 0xEE);
    auto* pData = new CQZBuffer(ones.data(), uint32_t(ones.size()), false);
    pData->AddRef();

    // 50 of the 100 bytes fit before the window's end.
    ASSERT_EQ(m_pFile->Seek(450, IQZDataFile::kFromStart), QZR_OK);
    // 450 + 100 would end at 550, so the write is cut at 500. The position is then the window's
    // end, which the next write relies on.
    EXPECT_EQ(m_pFile->Write(pData), 50u);
    EXPECT_EQ(m_pFile->GetLastError(), QZR_FAIL);
    // At the window's end and before its start nothing is written.
    EXPECT_EQ(m_pFile->Write(pData), 0u);
    // Seek accepts a position before the window; the refusal comes from the write, which must not
    // touch file offset 990.
    ASSERT_EQ(m_pFile->Seek(-10, IQZDataFile::kFromStart), QZR_OK);
    EXPECT_EQ(m_pFile->Write(pData), 0u);
    // Inside the window the whole buffer goes.
    ASSERT_EQ(m_pFile->Seek(0, IQZDataFile::kFromStart), QZR_OK);
    EXPECT_EQ(m_pFile->Write(pData), 100u);
    // Written bytes may still sit in the stream's buffer, and FileBytes would miss them without
    // this flush.
    ASSERT_EQ(m_pFile->Flush(), QZR_OK);
    pData->Release();

    std::vector<uint8_t> bytes = FileBytes();
    // An unchanged size shows that nothing was appended to the file.
    ASSERT_EQ(bytes.size(), size_t(kFileSize));
    for (uint32_t i = 0; i < kFileSize; ++i) {
        // The two written ranges are the window's first 100 bytes and its last 50; everything else
        // must still hold the pattern.
        bool bWritten = (i >= 1000 && i < 1100) || (i >= 1450 && i < 1500);
        ASSERT_EQ(bytes[i], bWritten ? 0xEE : ByteAt(i)) << "byte " << i;
    }
}

TEST_F(FDBufferedDataFileTest, RequestsNeedAWholeWindowOnARegisteredDescriptor)
{
    // The duplicate refers to the same open file but has another number, and registration goes by
    // number, so a request for it is refused.
    int other = dup(m_fd);
    ASSERT_GT(other, 0);
    const std::string fd = std::to_string(m_fd);
    struct Case {
        std::string url;
        QZRESULT expected;
    };
    const Case cases[] = {
        {URL(0, 10), QZR_OK},
        {"fd://fileinput?FileDescriptor=" + fd + "&Offset=0", QZR_INVALID_PARAMETER},
        {"fd://fileinput?FileDescriptor=" + fd + "&Length=10", QZR_INVALID_PARAMETER},
        {"fd://fileinput?Offset=0&Length=10", QZR_INVALID_PARAMETER},
        {"fd://fileinput?FileDescriptor=" + std::to_string(other) + "&Offset=0&Length=10", QZR_INVALID_PARAMETER},
        {"fd://fileinput?FileDescriptor=1&Offset=0&Length=10", QZR_INVALID_PARAMETER},
        {"fd://other?FileDescriptor=" + fd + "&Offset=0&Length=10", QZR_INVALID_PARAMETER},
        {"file:///tmp/x?FileDescriptor=" + fd + "&Offset=0&Length=10", QZR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that a descriptor accepted earlier cannot make a later
        // Open succeed.
        auto* pFile = new FDBufferedDataFile(nullptr);
        pFile->AddRef();
        EXPECT_EQ(SetURL(pFile, c.url), c.expected) << c.url;
        // A refused request leaves the file without descriptor.
        if (c.expected != QZR_OK) {
            EXPECT_EQ(pFile->Open(IQZDataFile::kRead), QZR_FAIL) << c.url;
        }
        pFile->Release();
    }
    close(other);
    EXPECT_EQ(m_pFile->SetRequest(nullptr), QZR_INVALID_PARAMETER);
    // A junk value, never dereferenced, shows that GetRequest clears the pointer even though it is
    // not implemented.
    IQZRequest* pRequest = reinterpret_cast<IQZRequest*>(1);
    EXPECT_EQ(m_pFile->GetRequest(pRequest), QZR_NOTIMPL);
    EXPECT_EQ(pRequest, nullptr);
}

TEST_F(FDBufferedDataFileTest, StatAndDeleteOfAWindow)
{
    OpenWindow(1000, 500);
    struct stat status {};
    ASSERT_EQ(m_pFile->Stat(&status), QZR_OK);
    // The size reported is the window's length, not the 4000 bytes of the file.
    EXPECT_EQ(status.st_size, 500);
    EXPECT_GT(m_pFile->GetFd(), 0);
    // The stream runs on a descriptor of its own, so closing it leaves the host's one open.
    EXPECT_NE(m_pFile->GetFd(), m_fd);
    // Deleting a handed-over descriptor's file removes nothing.
    EXPECT_EQ(m_pFile->Delete(), QZR_OK);
    EXPECT_FALSE(m_pFile->IsOpen());
    EXPECT_EQ(access(m_path.c_str(), F_OK), 0);
    // Delete has closed the stream, and from here on each call reports a closed file in its own
    // way: no descriptor, no bytes and no buffer, QZR_INVALID_FILE, or -1.
    EXPECT_EQ(m_pFile->GetFd(), -1);
    IQZBuffer* pBuffer = nullptr;
    EXPECT_EQ(m_pFile->Read(&pBuffer, 10), 0u);
    EXPECT_EQ(pBuffer, nullptr);
    EXPECT_EQ(m_pFile->Seek(0, IQZDataFile::kFromStart), QZR_INVALID_FILE);
    EXPECT_EQ(m_pFile->Tell(), -1);
}

TEST_F(FDBufferedDataFileTest, NamedFilesOpenAndCreate)
{
    const std::string missing = m_path + ".new";
    // Clears what an aborted earlier run may have left, since the test needs the name to be free.
    unlink(missing.c_str());
    auto* pFile = new FDBufferedDataFile(nullptr);
    pFile->AddRef();
    ASSERT_EQ(pFile->Open(IQZDataFile::kRead), QZR_FAIL) << "no name";
    ASSERT_EQ(pFile->Bind(missing.c_str()), QZR_OK);
    IQZBuffer* pName = nullptr;
    EXPECT_TRUE(pFile->Name(&pName));
    EXPECT_STREQ(reinterpret_cast<const char*>(pName->GetBuffer()), missing.c_str());
    pName->Release();

    // A bound name without a file gives QZR_DOC_MISSING, which callers can tell from the plain
    // QZR_FAIL of an object with no name.
    EXPECT_EQ(pFile->Open(IQZDataFile::kRead), QZR_DOC_MISSING);
    // Flag 8 with creation: made because it does not exist, refused once it does.
    EXPECT_EQ(pFile->Create(IQZDataFile::kRead | IQZDataFile::kKind), QZR_OK);
    EXPECT_TRUE(pFile->IsOpen());
    EXPECT_EQ(access(missing.c_str(), F_OK), 0);
    // The object was open before this call, and the refused creation leaves it closed. The
    // existing file survives, as the next Open shows.
    EXPECT_EQ(pFile->Create(IQZDataFile::kRead | IQZDataFile::kKind), QZR_FAIL);
    EXPECT_FALSE(pFile->IsOpen());
    EXPECT_EQ(pFile->Open(IQZDataFile::kRead), QZR_OK);
    struct stat status {};
    EXPECT_EQ(pFile->Stat(&status), QZR_OK);
    EXPECT_EQ(pFile->Delete(), QZR_OK);
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
    // The name is still bound but its file is gone, which is QZR_FAIL; an object that never had a
    // name answers QZR_UNEXPECTED.
    EXPECT_EQ(pFile->Delete(), QZR_FAIL);
    pFile->Release();

    auto* pUnnamed = new FDBufferedDataFile(nullptr);
    pUnnamed->AddRef();
    EXPECT_EQ(pUnnamed->Delete(), QZR_UNEXPECTED);
    pUnnamed->Release();
}

TEST(QZDataFileFactoryTest, MakesWindowFilesOrMappedFilesSharingOneManager)
{
    auto* pFactory = new QZDataFileFactory;
    pFactory->AddRef();
    void* pUnknown = nullptr;
    EXPECT_EQ(pFactory->QueryInterface(IID_IUnknown, &pUnknown), QZR_NOINTERFACE);

    MemoryMapManager* pManager = nullptr;
    IQZDataFile* pWindow = nullptr;
    // The last argument chooses the kind: true makes a window file, which answers for
    // IQZRequestHandler and leaves the manager pointer null.
    ASSERT_EQ(pFactory->CreateFileEx(pWindow, nullptr, pManager, false, 0, false, 0, true), QZR_OK);
    IQZRequestHandler* pHandler = nullptr;
    EXPECT_EQ(pWindow->QueryInterface(IID_IQZRequestHandler, reinterpret_cast<void**>(&pHandler)), QZR_OK);
    pHandler->Release();
    EXPECT_EQ(pManager, nullptr);

    IQZDataFile* pFirst = nullptr;
    IQZDataFile* pSecond = nullptr;
    // The first mapped file creates the manager and hands it back through pManager; passing that
    // pointer in again makes the second file share it.
    ASSERT_EQ(pFactory->CreateFileEx(pFirst, nullptr, pManager, false, 0, false, 0, false), QZR_OK);
    ASSERT_NE(pManager, nullptr);
    MemoryMapManager* pShared = pManager;
    ASSERT_EQ(pFactory->CreateFileEx(pSecond, nullptr, pManager, false, 0, false, 0, false), QZR_OK);
    EXPECT_EQ(pManager, pShared);
    EXPECT_EQ(pFirst->QueryInterface(IID_IQZRequestHandler, reinterpret_cast<void**>(&pHandler)), QZR_NOINTERFACE);
    // The caller's reference, the two files' and this one.
    pManager->AddRef();
    // With the extra reference the count is 4, so Release returns 3.
    EXPECT_EQ(pManager->Release(), 3u);

    pWindow->Release();
    pFirst->Release();
    pSecond->Release();
    pManager->Release();
    pFactory->Release();
}

TEST(QZXFileTest, PlusURLs)
{
    struct Case {
        const char* url;
        bool expected;
    };
    // The plus sign counts only in the last path segment, after a dot and before any query. So
    // "a.b+c" matches, "a+b.c" has it too early, and "dir+x.y/abc" has it in the wrong segment.
    const Case cases[] = {
        {"http://host/dir/a.b+c", true},
        {"http://host/dir/a.b+c?x=1+2", true},
        {"http://host/dir/a+b.c", false},
        {"http://host/dir+x.y/abc", false},
        {"http://host/dir/a.b.c", false},
        {"a.b+c", true},
        {"http://host/dir/a.b+c+d", true},
        {"http://host/dir/abc?x=a.b+c", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZXFile::IsPlusURL(c.url), c.expected) << (c.url ? c.url : "null");
    EXPECT_STREQ(QZXFile::GetReasonableLocalFileName("/a/b c"), "/a/b c");
    EXPECT_EQ(CFindFile::CreateFindFile("/tmp", "x", "*", nullptr), nullptr);
}

}  // namespace
