#include "framework/sources/simple_file_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "framework/runtime/playback_descriptors.h"
#include "framework/runtime/query_helpers.h"
#include "framework/sources/local_file_test_helpers.h"
#include "framework/sources/simple_file_object.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using sources_test::RecordingFileResponse;
using sources_test::TemporaryFolder;

// A local file system on the stand-in platform, and file objects of it for request URLs.
class SimpleFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        IUnknown* unknown = nullptr;
        ASSERT_EQ(SMPLFSYS_QZCREATEINSTANCE(&unknown), QZR_OK);
        system = QZQueryAs<IQZFileSystemObject>(unknown, IID_IQZFileSystemObject);
        unknown->Release();
        ASSERT_NE(system, nullptr);
    }
    void TearDown() override
    {
        for (CSimpleFileObject* file : files)
            file->Release();
        response->Release();
        system->Release();
        platform->Close();
        platform->Release();
    }

    // Options given before InitPlugin, as a mount point does.
    void Mount(const std::string& basePath, uint32_t ulMaxIterationLevel = 0, bool bNoMapping = false)
    {
        IQZValues* options = nullptr;
        CreateValuesCCF(options, platform);
        SetCStringPropertyCCF(options, "BasePath", basePath.c_str(), platform);
        if (ulMaxIterationLevel)
            options->SetPropertyULONG32("MaxIterationLevel", ulMaxIterationLevel);
        options->SetPropertyULONG32("DisableMemoryMappedIO", bNoMapping);
        system->InitFileSystem(options);
        options->Release();
    }
    void Plug()
    {
        IQZPlugin* plugin = QZQueryAs<IQZPlugin>(system, IID_IQZPlugin);
        plugin->InitPlugin(platform);
        plugin->Release();
    }
    // A file object with its request, kept until the end of the test.
    CSimpleFileObject* File(const std::string& url)
    {
        if (!plugged) {
            Plug();
            plugged = true;
        }
        IUnknown* unknown = nullptr;
        EXPECT_EQ(system->CreateFile(unknown), QZR_OK);
        CSimpleFileObject* file = nullptr;
        unknown->QueryInterface(CLSID_CSimpleFileObject, reinterpret_cast<void**>(&file));
        unknown->Release();
        IQZRequest* request = sources_test::MakeRequest(platform, url);
        EXPECT_EQ(file->SetRequest(request), QZR_OK);
        request->Release();
        files.push_back(file);
        return file;
    }
    CSimpleFileObject* Opened(const std::string& url, QZRESULT expected = QZR_OK)
    {
        CSimpleFileObject* file = File(url);
        EXPECT_EQ(file->Init(IQZFileObject::kRead, response), expected);
        return file;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    IQZFileSystemObject* system = nullptr;
    bool plugged = false;
    std::vector<CSimpleFileObject*> files;
    RecordingFileResponse* response = [] {
        auto* made = new RecordingFileResponse;
        made->AddRef();
        return made;
    }();
    TemporaryFolder folder;
};

TEST(SimpleFilePathsTest, NamesStayBelowTheBasePath)
{
    struct Case {
        const char* base;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"/media", "clips/a.kd", "/media/clips/a.kd"},
        {"/media", "a.kd", "/media/a.kd"},
        {"/media", "", "/media"},
        {"/media", "a/./b", "/media/a/./b"},
        {"/media", "a/../b", "/media/a/../b"},
        {"/media", "a//b/..", "/media/a//b/.."},
        {"/media", "../x", "!$InvalidPath"},
        {"/media", "a/../../x", "!$InvalidPath"},
        // A trailing ".." climbs as well.
        {"/media", "..", "!$InvalidPath"},
        {"/media", "a/../..", "!$InvalidPath"},
        {"/media", "./..", "!$InvalidPath"},
        {"", "../x", "../x"},
        {"", "file:///tmp/a.kd", "file:///tmp/a.kd"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(SimpleFilePaths::FullPathname(each.base, each.name), each.expected) << each.base << " " << each.name;
}

TEST(SimpleFilePathsTest, AStartTimeAfterADollarIsNotPartOfTheName)
{
    EXPECT_EQ(SimpleFilePaths::NameFromURL("/media", "a.kd$0:30"), "a.kd");
    EXPECT_EQ(SimpleFilePaths::NameFromURL("/media", "a$b.kd"), "a$b.kd");
    EXPECT_EQ(SimpleFilePaths::NameFromURL("", "a.kd$0:30"), "a.kd$0:30");
}

TEST_F(SimpleFileSystemTest, ReadsBelowTheMountedBasePathOnly)
{
    folder.Write("a.kd", "clip");
    std::filesystem::create_directory(folder.PathOf("inner"));
    Mount(folder.PathOf("inner"));
    EXPECT_FALSE(Opened("../a.kd$0:30", QZR_DOC_MISSING)->IsOpen());
    EXPECT_EQ(response->inits.back(), QZR_DOC_MISSING);
    // The marker of a path above the base names no file, even where one has its name.
    const std::filesystem::path marker = std::filesystem::current_path() / SimpleFilePaths::kInvalidPath;
    std::ofstream(marker) << "not this";
    EXPECT_FALSE(Opened("a/../..", QZR_DOC_MISSING)->IsOpen());
    EXPECT_EQ(File("a/../..")->Remove(), QZR_FAIL);
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove(marker);

    Mount(folder.Path());
    CSimpleFileObject* file = Opened("a.kd$0:30");
    ASSERT_TRUE(file->IsOpen());
    EXPECT_EQ(file->Read(100u), QZR_OK);
    EXPECT_EQ(response->data, "clip");
}

TEST_F(SimpleFileSystemTest, TheBasePathComesFromThePreferenceWithoutOptions)
{
    folder.Write("a.kd", "clip");
    platform->Preferences()->SetText("BasePath", folder.Path());
    CSimpleFileObject* file = Opened("a.kd");
    EXPECT_EQ(file->BasePath(), folder.Path());
    EXPECT_TRUE(file->IsOpen());
}

TEST_F(SimpleFileSystemTest, ReadsOfOneMebibyteOrMoreAreRefused)
{
    const std::string path = folder.Write("big", sources_test::PatternBytes(0x100000 + 10));
    CSimpleFileObject* file = Opened("file://" + path);
    EXPECT_EQ(file->Read(0x100000u), QZR_INVALID_PARAMETER);
    ASSERT_EQ(response->reads.size(), 1u);
    EXPECT_EQ(response->reads[0], QZR_FAIL);
    EXPECT_FALSE(response->hadBuffer[0]);

    EXPECT_EQ(file->Read(0xFFFFFu), QZR_OK);
    EXPECT_EQ(response->reads.back(), QZR_OK);
    EXPECT_EQ(response->readSizes.back(), 0xFFFFFu);
}

TEST_F(SimpleFileSystemTest, AReadToTheKnownEndClosesAndTheNextReadReopens)
{
    const std::string bytes = sources_test::PatternBytes(1000);
    CSimpleFileObject* file = Opened("file://" + folder.Write("thousand", bytes));
    EXPECT_EQ(file->Stat(response), QZR_OK);
    EXPECT_EQ(response->size, 1000u);
    EXPECT_EQ(file->Seek(800, false), QZR_OK);
    EXPECT_EQ(file->Read(500u), QZR_OK);
    EXPECT_EQ(response->reads.back(), QZR_OK);
    EXPECT_EQ(response->data, bytes.substr(800));
    EXPECT_FALSE(file->IsOpen());

    EXPECT_EQ(file->Seek(100, false), QZR_OK);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(file->Read(10u), QZR_OK);
    EXPECT_EQ(response->data.substr(200), bytes.substr(100, 10));
    EXPECT_EQ(file->Advise(6), QZR_ADVISE_LOCAL_ACCESS);
}

TEST_F(SimpleFileSystemTest, TheSynchronousFaceHasBothWidthsAndRefusesCountsOfFourGibibytes)
{
    const std::string bytes = sources_test::PatternBytes(1000);
    CSimpleFileObject* file = Opened("file://" + folder.Write("sync", bytes));
    IQZFileObjectSync* sync = file;
    ASSERT_EQ(sync->InitSync(IQZFileObject::kRead), QZR_OK);
    EXPECT_EQ(sync->Seek(uint32_t{100}, false, true), QZR_OK);
    EXPECT_EQ(sync->GetFilePosition32(), 100u);
    EXPECT_EQ(sync->GetFileSize32(), 1000u);
    IQZBuffer* buffer = nullptr;
    CreateBufferCCF(buffer, platform);
    EXPECT_EQ(sync->Read(buffer, uint64_t{10}), QZR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize()), bytes.substr(100, 10));
    EXPECT_EQ(sync->GetFilePosition(), 110u);
    const uint64_t ullFourGiB = uint64_t{1} << 32;
    EXPECT_EQ(sync->Read(buffer, ullFourGiB), QZR_FAIL);
    EXPECT_EQ(sync->Read(ullFourGiB), QZR_NOTIMPL);
    EXPECT_TRUE(response->reads.empty());
    // Below 4 GiB the count goes to the asynchronous read.
    EXPECT_EQ(sync->Read(uint64_t{5}), QZR_OK);
    ASSERT_EQ(response->reads.size(), 1u);
    EXPECT_EQ(response->data, bytes.substr(110, 5));
    buffer->Release();
    IQZFileStat2* stat2 = file;
    EXPECT_EQ(stat2->Stat(nullptr), QZR_NOTIMPL);

    // A file past 4 GiB (sparse) keeps its whole size in the stat; the 32-bit size is cut.
    const std::string large = folder.PathOf("large");
    const int fd = open(large.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const uint64_t ullLarge = (uint64_t{5} << 30) + 7;
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(ullLarge)), 0);
    close(fd);
    CSimpleFileObject* big = Opened("file://" + large);
    EXPECT_EQ(big->Stat(response), QZR_OK);
    EXPECT_EQ(response->size, ullLarge);
    EXPECT_EQ(big->GetFileSize64(), ullLarge);
    EXPECT_EQ(big->GetFileSize32(), static_cast<uint32_t>(ullLarge));
}

TEST_F(SimpleFileSystemTest, AFileShorterThanItsStatusIsReportedCorrupt)
{
    Mount("", 0, true);
    const std::string path = folder.Write("shrinking", sources_test::PatternBytes(1000));
    CSimpleFileObject* file = Opened("file://" + path);
    file->Stat(response);
    truncate(path.c_str(), 500);
    EXPECT_EQ(file->Read(600u), QZR_OK);
    EXPECT_EQ(response->reads.back(), QZR_CORRUPT_FILE);
    EXPECT_EQ(response->readSizes.back(), 500u);
}

TEST_F(SimpleFileSystemTest, ReadsAskedInsideReadDoneContinueFromTheSchedulerBeyondTheLevel)
{
    const std::string bytes = sources_test::PatternBytes(100 * 1000);
    Mount("", 3);
    CSimpleFileObject* file = Opened("file://" + folder.Write("chunks", bytes));
    int depth = 0;
    int deepest = 0;
    response->onRead = [&](QZRESULT status) {
        if (QZ_FAILED(status))
            return;
        deepest = std::max(deepest, ++depth);
        file->Read(1000u);
        --depth;
    };
    file->Read(1000u);
    EXPECT_EQ(response->reads.size(), 3u);
    for (int pass = 0; pass < 200 && response->data.size() < bytes.size(); ++pass)
        platform->Pump(1);
    EXPECT_EQ(response->data, bytes);
    EXPECT_EQ(deepest, 1);
}

TEST_F(SimpleFileSystemTest, ASynchronousObjectNestsItsReads)
{
    const std::string bytes = sources_test::PatternBytes(5000);
    CSimpleFileObject* file = Opened("file://" + folder.Write("nested", bytes));
    EXPECT_EQ(file->Advise(2), QZR_OK);
    int depth = 0;
    int deepest = 0;
    response->onRead = [&](QZRESULT status) {
        if (QZ_FAILED(status))
            return;
        deepest = std::max(deepest, ++depth);
        file->Read(1000u);
        --depth;
    };
    file->Read(1000u);
    EXPECT_EQ(response->data, bytes);
    EXPECT_EQ(deepest, 5);
    EXPECT_EQ(file->Advise(9), QZR_FAIL);
}

TEST_F(SimpleFileSystemTest, FileNamesDropTheirFolderUnlessTheyNameADescriptor)
{
    const struct {
        const char* url;
        const char* name;
    } cases[] = {{"fd://3", "fd://3"}, {"/media/a.kd", "a.kd"}, {"a.kd", "a.kd"}};
    for (const auto& each : cases) {
        const char* name = nullptr;
        EXPECT_EQ(File(each.url)->GetFilename(name), QZR_OK);
        EXPECT_STREQ(name, each.name);
    }
}

TEST_F(SimpleFileSystemTest, ADescriptorHandedOverForPlaybackIsReadThroughItsWindow)
{
    const std::string bytes = sources_test::PatternBytes(3000);
    const int fd = open(folder.Write("handed", bytes).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    QZPlaybackDescriptors::Register(fd);
    CSimpleFileObject* file =
        Opened("fd://fileinput?FileDescriptor=" + std::to_string(fd) + "&Offset=1000&Length=1500");
    EXPECT_TRUE(file->IsOpen());
    file->Read(4000u);
    EXPECT_EQ(response->data, bytes.substr(1000, 1500));

    QZPlaybackDescriptors::Unregister(fd);
    IUnknown* unknown = nullptr;
    system->CreateFile(unknown);
    auto* refused = QZQueryAs<IQZRequestHandler>(unknown, IID_IQZRequestHandler);
    IQZRequest* request = sources_test::MakeRequest(
        platform, "fd://fileinput?FileDescriptor=" + std::to_string(fd) + "&Offset=0&Length=10");
    EXPECT_EQ(refused->SetRequest(request), QZR_INVALID_PARAMETER);
    request->Release();
    refused->Release();
    unknown->Release();
    close(fd);
}

// Records the directory answers.
class RecordingDirResponse final : public IQZDirHandlerResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZDirHandlerResponse), QZ_QI_ENTRY(IQZDirHandlerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDirHandlerDone(QZRESULT status) override { return Note("init", status); }
    QZRESULT CloseDirHandlerDone(QZRESULT status) override { return Note("close", status); }
    QZRESULT MakeDirDone(QZRESULT status) override { return Note("mkdir", status); }
    QZRESULT ReadDirDone(QZRESULT status, IQZBuffer* pName) override
    {
        if (pName)
            names.insert(std::string(BufferTextView(pName)));
        return Note("readdir", status);
    }
    QZRESULT Note(const std::string& what, QZRESULT status)
    {
        log.push_back(what + (QZ_SUCCEEDED(status) ? " ok" : status == QZR_FILE_NOT_FOUND ? " end" : " fail"));
        return QZR_OK;
    }

    std::vector<std::string> log;
    std::set<std::string> names;
};

TEST_F(SimpleFileSystemTest, DirectoriesAreMadeAndListedAndFilesRenamedAndRemoved)
{
    Mount(folder.Path());
    auto* dirs = new RecordingDirResponse;
    dirs->AddRef();
    CSimpleFileObject* directory = File("clips");
    directory->InitDirHandler(dirs);
    EXPECT_EQ(directory->MakeDir(), QZR_OK);
    EXPECT_EQ(directory->MakeDir(), QZR_FAIL);
    folder.Write("clips/a.kd", "a");
    folder.Write("clips/b.kd", "bb");
    for (int i = 0; i < 3; ++i)
        directory->ReadDir();
    directory->CloseDirHandler();
    EXPECT_EQ(dirs->log, (std::vector<std::string>{"init ok", "mkdir ok", "mkdir fail", "readdir ok", "readdir ok",
                                                   "readdir end", "close ok"}));
    EXPECT_EQ(dirs->names, (std::set<std::string>{"a.kd", "b.kd"}));

    CSimpleFileObject* file = File("clips/b.kd");
    file->Stat(response);
    EXPECT_EQ(response->stats.back(), QZR_OK);
    EXPECT_EQ(response->size, 2u);
    EXPECT_EQ(file->Rename("c.kd"), QZR_OK);
    EXPECT_TRUE(std::filesystem::exists(folder.PathOf("clips/c.kd")));
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("clips/b.kd")));
    EXPECT_EQ(File("clips/c.kd")->Remove(), QZR_OK);
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("clips/c.kd")));
    File("clips/c.kd")->Stat(response);
    EXPECT_EQ(response->stats.back(), QZR_FAIL);
    dirs->Release();
}

int RenameAcrossDevices(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}

TEST_F(SimpleFileSystemTest, AMoveAcrossDevicesCopiesUnlessTheTargetExists)
{
    Mount(folder.Path());
    const std::string bytes = sources_test::PatternBytes(5000);
    folder.Write("moving", bytes);
    folder.Write("taken", "other");
    const SimpleFileSeams::RenameFunction before = SimpleFileSeams::SetRenameFunction(&RenameAcrossDevices);
    EXPECT_EQ(File("moving")->Move("taken"), QZR_FAIL);
    EXPECT_EQ(TemporaryFolder::Read(folder.PathOf("moving")), bytes);
    EXPECT_EQ(TemporaryFolder::Read(folder.PathOf("taken")), "other");

    EXPECT_EQ(File("moving")->Move("moved"), QZR_OK);
    SimpleFileSeams::SetRenameFunction(before);
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("moving")));
    EXPECT_EQ(TemporaryFolder::Read(folder.PathOf("moved")), bytes);
    EXPECT_EQ(File("moved")->Move("../escaped"), QZR_FAIL);
    EXPECT_TRUE(std::filesystem::exists(folder.PathOf("moved")));
}

TEST_F(SimpleFileSystemTest, ExistenceOfPlusPathsNeedsBothFiles)
{
    Mount(folder.Path());
    folder.Write("a.kd", "a");
    CSimpleFileObject* file = File("a.kd");
    struct Answer final : IQZFileExistsResponse {
        QZRESULT QueryInterface(const GUID&, void**) override { return QZR_NOINTERFACE; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        QZRESULT DoesExistDone(bool bExists) override
        {
            answers.push_back(bExists);
            return QZR_OK;
        }
        std::vector<bool> answers;
    } answer;
    file->DoesExist("a.kd", &answer);
    file->DoesExist("a.kd+b.kd", &answer);
    folder.Write("b.kd", "b");
    file->DoesExist("a.kd+b.kd", &answer);
    EXPECT_EQ(answer.answers, (std::vector<bool>{true, false, true}));
}

}  // namespace
