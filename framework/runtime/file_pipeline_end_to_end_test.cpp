// The road of a local file: a URL text becomes a URL object; a request made through the common
// class factory opens the file, through the file-system manager and the data-file factory, as a
// memory-mapped data file; the recognizer over the file object answers its MIME type; its bytes
// cached in a FIFO cache come back intact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/fifo_cache.h"
#include "framework/runtime/file_object_test_fakes.h"
#include "framework/runtime/file_recognizer.h"
#include "framework/runtime/memory_map_data_file.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/url_escape_util.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using mirovo::testing::FakePlugin2Handler;

// Offers the plug-in handler and the common class factory made on this context.
class PipelineContext final : public IUnknown {
public:
    // The context holds one reference on the handler and one on the factory for its whole life,
    // and both are dropped in the destructor.
    explicit PipelineContext(IQZPlugin2Handler* pHandler) : m_pHandler(pHandler)
    {
        m_pHandler->AddRef();
        // The factory is given this object as its context while the context owns the factory, so
        // the two hold each other. Close must break that ring before the last Release, or the
        // destructor does not run.
        m_pFactory = new QZCommonClassFactory(this);
        m_pFactory->AddRef();
    }
    ~PipelineContext()
    {
        m_pFactory->Release();
        m_pHandler->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Only IUnknown is answered by the context itself. The other two identifiers hand out
        // separate objects, the handler and the factory, so a pointer got here does not lead back
        // to the context by a cast.
        const QZInterfaceEntry entries[] = {
            {&IID_IUnknown, this}, {&IID_IQZPlugin2Handler, m_pHandler}, {&IID_IQZCommonClassFactory, m_pFactory}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // Breaks the factory's hold on the context.
    void Close() { m_pFactory->Close(); }
    // The caller owns the reference that CreateInstance gives and must release it. The void
    // pointer is cast straight to I, so the identifier passed has to name that same interface. A
    // failed creation is recorded without stopping the test, which is why each caller then asserts
    // that the pointer is not null.
    template <class I>
    I* Make(const GUID& clsid)
    {
        void* pObject = nullptr;
        EXPECT_EQ(m_pFactory->CreateInstance(clsid, &pObject), QZR_OK);
        return static_cast<I*>(pObject);
    }

private:
    IQZPlugin2Handler* m_pHandler;
    QZCommonClassFactory* m_pFactory = nullptr;
};

class FileObjectCatcher final : public IQZFileSystemManagerResponse {
public:
    ~FileObjectCatcher()
    {
        if (m_pFileObject)
            m_pFileObject->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileSystemManagerResponse),
                                            QZ_QI_UNKNOWN_ENTRY(IQZFileSystemManagerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT) override { return QZR_OK; }
    // The answer is kept for the test to look at once the call has returned. QueryInterface takes
    // the reference that the destructor later gives back, and a null object leaves m_pFileObject
    // null.
    QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) override
    {
        m_status = status;
        if (pFileObject)
            pFileObject->QueryInterface(IID_IQZFileObject, reinterpret_cast<void**>(&m_pFileObject));
        return QZR_OK;
    }
    // No directory objects are asked for.
    QZRESULT DirObjectReady(QZRESULT, IUnknown*) override { return QZR_NOTIMPL; }
    // Starts as a failure, so an answer that never arrives fails the test's check instead of
    // passing as success.
    QZRESULT m_status = QZR_FAIL;
    IQZFileObject* m_pFileObject = nullptr;
};

class MimeTypeCatcher final : public IQZFileRecognizerResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileRecognizerResponse),
                                            QZ_QI_UNKNOWN_ENTRY(IQZFileRecognizerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetMimeTypeDone(QZRESULT status, IQZBuffer* pMimeType) override
    {
        m_status = status;
        // The text is copied because the buffer is only borrowed for the length of this call.
        // Building the string from a plain pointer relies on the NUL that ends the type.
        m_mime = pMimeType ? reinterpret_cast<const char*>(pMimeType->GetBuffer()) : "";
        return QZR_OK;
    }
    QZRESULT m_status = QZR_FAIL;
    std::string m_mime;
};

// Caches every block the file object reads.
class BlockCacher final : public IQZFileResponse {
public:
    // The cache is borrowed without a reference, so it must outlive the reads that this object
    // answers.
    explicit BlockCacher(IQZFIFOCache* pCache) : m_pCache(pCache) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileResponse), QZ_QI_UNKNOWN_ENTRY(IQZFileResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override
    {
        m_initStatus = status;
        return QZR_OK;
    }
    // A failed, missing or empty read sets m_ulLastRead to 0, which is the signal that ends the
    // test's read loop. Only blocks with bytes are cached and counted, so m_ulBlocks is also the
    // number of blocks to retrieve later.
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        m_ulLastRead = QZ_SUCCEEDED(status) && pBuffer ? pBuffer->GetSize() : 0;
        if (m_ulLastRead > 0) {
            EXPECT_EQ(m_pCache->Cache(pBuffer), QZR_OK);
            ++m_ulBlocks;
        }
        return QZR_OK;
    }
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT WriteDone(QZRESULT) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }

    IQZFIFOCache* m_pCache;
    QZRESULT m_initStatus = QZR_FAIL;
    uint32_t m_ulLastRead = 0;
    uint32_t m_ulBlocks = 0;
};

// Stream-buffer iterators take the bytes raw, without skipping white space as formatted input
// would. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every stage is expected to answer before its call returns: the test reads the recorded status
// directly after each request and never waits.
TEST(FilePipelineEndToEnd, LocalFileFromURLTextToMimeTypeAndCachedBytes)
{
    // A name the URL text carries escaped: a space and a "#"; the process's own.
    const std::string path = (processTemporaryFolder("file_pipeline") / "pipeline clip #1.mp4").string();
    // Intra frames only, so that the file spans more than one mapped chunk.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
                                "-f lavfi -i sine=frequency=440:duration=1 -shortest -c:v mpeg4 -g 1 -q:v 1 -c:a aac '" +
                                path + "'";
    // The command goes through a shell, so the single quotes keep the space and the "#" inside one
    // argument. A missing or failing ffmpeg stops the test here, before any object needs
    // releasing.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Read with a plain stream, so the expected bytes owe nothing to the classes under test.
    const std::vector<uint8_t> expected = FileBytes(path);
    // A file that fitted into one chunk would pass without crossing a chunk border, so the size is
    // a precondition of the test.
    ASSERT_GT(expected.size(), size_t(MemoryMapManager::kDefaultChunkSize));

    // The mount table belongs to the class and not to one manager. It is reset here and again at
    // the end so that mounts do not pass between tests.
    QZFileSystemManager::ResetMountTable();
    FakePlugin2Handler* pHandler = FakePlugin2Handler::CreateWithFileSystems();
    // The maker returns an object that already carries one reference for its receiver. The cast by
    // way of IQZPlugin fixes which IUnknown base is handed out.
    pHandler->SetMaker(0, [] {
        auto* pFileSystem = new FakeLocalFileSystem;
        pFileSystem->AddRef();
        return static_cast<IUnknown*>(static_cast<IQZPlugin*>(pFileSystem));
    });
    auto* pContext = new PipelineContext(pHandler);
    pContext->AddRef();

    // URL text to URL object.
    const CQZString escaped = QZEscapeUtil::EscapePath(CQZString(path.c_str()), true, false);
    const std::string urlText = "file://" + std::string(static_cast<const char*>(escaped));
    // A bare "#" would begin the fragment of a URL and cut the file name short, so the test makes
    // sure that both characters were escaped before it parses the text.
    ASSERT_NE(urlText.find("%20%231.mp4"), std::string::npos) << urlText;
    CQZURL url(urlText.c_str(), pContext);
    ASSERT_EQ(url.GetLastError(), QZR_OK);
    EXPECT_EQ(url.GetProtocol(), QZ_PROTOCOL_FILE);

    // A request through the factory, opened by the file-system manager it makes.
    IQZRequest* pRequest = pContext->Make<IQZRequest>(IID_IQZRequest);
    ASSERT_NE(pRequest, nullptr);
    pRequest->SetURL(url.GetPassedURL());
    IQZFileSystemManager* pManager = pContext->Make<IQZFileSystemManager>(IID_IQZFileSystemManager);
    ASSERT_NE(pManager, nullptr);
    auto* pCatcher = new FileObjectCatcher;
    pCatcher->AddRef();
    pManager->Init(pCatcher);
    ASSERT_EQ(pManager->GetFileObject(pRequest, nullptr), QZR_OK);
    ASSERT_EQ(pCatcher->m_status, QZR_OK);
    // Borrowed from the catcher, which holds the reference. It stays valid until pCatcher is
    // released, and the test must not release it separately.
    IQZFileObject* pFileObject = pCatcher->m_pFileObject;
    ASSERT_NE(pFileObject, nullptr);

    // The recognizer over the file object.
    IQZFileRecognizer* pRecognizer = pContext->Make<IQZFileRecognizer>(IID_IQZFileRecognizer);
    ASSERT_NE(pRecognizer, nullptr);
    auto* pMime = new MimeTypeCatcher;
    pMime->AddRef();
    ASSERT_EQ(pRecognizer->GetMimeType(pFileObject, pMime), QZR_OK);
    EXPECT_EQ(pMime->m_status, QZR_OK);
    EXPECT_EQ(pMime->m_mime, "video/mp4");

    // The data file under the file object is a memory-mapped one, and mapped.
    auto* pDataFile = dynamic_cast<MemoryMapDataFile*>(static_cast<FakeLocalFileObject*>(pFileObject)->DataFile());
    ASSERT_NE(pDataFile, nullptr);
    EXPECT_TRUE(pDataFile->IsMapped());

    // Its bytes through a FIFO cache, in blocks that do not divide the chunk size.
    IQZFIFOCache* pCache = pContext->Make<IQZFIFOCache>(IID_IQZFIFOCache);
    ASSERT_NE(pCache, nullptr);
    auto* pCacher = new BlockCacher(pCache);
    pCacher->AddRef();
    // The recognizer has already initialised this file object and read its first bytes. The second
    // Init brings in a new response, and the final comparison holds only if reading starts again
    // from the first byte.
    ASSERT_EQ(pFileObject->Init(IQZFileObject::kRead | IQZFileObject::kBinary, pCacher), QZR_OK);
    ASSERT_EQ(pCacher->m_initStatus, QZR_OK);
    // The loop ends at the first read without bytes. The limit of 1000 blocks, at most 30,000,000
    // bytes, stops it if the end of the file is never reported.
    do {
        ASSERT_EQ(pFileObject->Read(30000), QZR_OK);
    } while (pCacher->m_ulLastRead > 0 && pCacher->m_ulBlocks < 1000);
    std::vector<uint8_t> retrieved;
    // Blocks come out in the order they went in, so appending them rebuilds the file.
    for (uint32_t i = 0; i < pCacher->m_ulBlocks; ++i) {
        IUnknown* pObject = nullptr;
        ASSERT_EQ(pCache->Retrieve(pObject), QZR_OK);
        IQZBuffer* pBuffer = nullptr;
        ASSERT_NE(pObject, nullptr);
        // Retrieve and QueryInterface each give a reference, so each turn releases two.
        ASSERT_EQ(pObject->QueryInterface(IID_IQZBuffer, reinterpret_cast<void**>(&pBuffer)), QZR_OK);
        retrieved.insert(retrieved.end(), pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
        pBuffer->Release();
        pObject->Release();
    }
    IUnknown* pNothing = nullptr;
    // An empty cache answers QZR_OK with a null object, so the pointer and not the status tells
    // that nothing is left.
    EXPECT_EQ(pCache->Retrieve(pNothing), QZR_OK);
    EXPECT_EQ(pNothing, nullptr);
    // Compared as one boolean so that a mismatch prints the two sizes and not the contents.
    EXPECT_TRUE(retrieved == expected) << retrieved.size() << " of " << expected.size() << " bytes";

    // The file object is closed while its response, pCacher, is still held.
    pFileObject->Close();
    pCacher->Release();
    pCache->Release();
    pMime->Release();
    pRecognizer->Release();
    pCatcher->Release();
    pManager->Release();
    pRequest->Release();
    // Must come before the context's Release, because the factory's reference would otherwise keep
    // the context alive.
    pContext->Close();
    pContext->Release();
    pHandler->Release();
    QZFileSystemManager::ResetMountTable();
    unlink(path.c_str());
}

}  // namespace
