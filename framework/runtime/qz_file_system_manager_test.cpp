#include "framework/runtime/qz_file_system_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/client_registry.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/file_object_test_fakes.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_request.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace {

using mirovo::testing::FakePlugin2Handler;

// A context offering the plug-in handler (with the local and HTTP file systems), a registry
// and the common class factory.
class FileSystemContext final : public IUnknown {
public:
    // The handler gets no AddRef here although the destructor releases it, so
    // CreateWithFileSystems has to hand it over with a reference. The factory and the registry
    // come from plain new and are given theirs.
    FileSystemContext()
    {
        m_pHandler = FakePlugin2Handler::CreateWithFileSystems();
        m_pFactory->AddRef();
        m_pRegistry->AddRef();
        // Comes last, so that the handler is already in place should the registry query the
        // context.
        m_pRegistry->Init(this);
    }
    // Reached only after Close: the registry refers to the context and the context to the
    // registry, so neither count would fall to zero by itself.
    ~FileSystemContext()
    {
        m_pHandler->Release();
        m_pFactory->Release();
        m_pRegistry->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // With m_bOffersHandler false the handler's row stays in the table with a null object,
        // which makes the context look as if it had no handler.
        const QZInterfaceEntry entries[] = {
            {&IID_IUnknown, this},
            {&IID_IQZPlugin2Handler, m_bOffersHandler ? static_cast<IQZPlugin2Handler*>(m_pHandler) : nullptr},
            {&IID_IQZCommonClassFactory, m_pFactory},
            {&IID_IQZRegistry, m_pRegistry}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // Breaks the registry's hold on the context.
    void Close() { m_pRegistry->Close(); }

    FakePlugin2Handler* m_pHandler = nullptr;
    // Built with a null context, so unlike the registry it takes no part in a reference cycle.
    QZCommonClassFactory* m_pFactory = new QZCommonClassFactory(nullptr);
    QZClientRegistry* m_pRegistry = new QZClientRegistry;
    // Read at every query, so a test can withdraw the handler after a manager has been made.
    bool m_bOffersHandler = true;
};

// Keeps the last answer and counts the answers, so that a test can tell a failure that was
// answered from one that was only returned.
class RecordingManagerResponse final : public IQZFileSystemManagerResponse {
public:
    ~RecordingManagerResponse() { Forget(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileSystemManagerResponse),
                                            QZ_QI_UNKNOWN_ENTRY(IQZFileSystemManagerResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override
    {
        m_initAnswers.push_back(status);
        return QZR_OK;
    }
    QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) override
    {
        ++m_ulReadyAnswers;
        m_readyStatus = status;
        // The earlier object must be released before its pointer is overwritten, or its reference
        // would leak. The new one is only lent for the call, hence the AddRef below. A null answer
        // leaves nothing stored.
        Forget();
        m_pFileObject = pFileObject;
        if (m_pFileObject)
            m_pFileObject->AddRef();
        return QZR_OK;
    }
    // No directory objects are asked for.
    QZRESULT DirObjectReady(QZRESULT, IUnknown*) override { return QZR_NOTIMPL; }
    // Clears the pointer as well, so that a further call, such as the one from the destructor,
    // does not release twice.
    void Forget()
    {
        if (m_pFileObject)
            m_pFileObject->Release();
        m_pFileObject = nullptr;
    }
    // The file object answered, as the stand-in it is.
    FakeBytesFileObject* File() const
    {
        IQZFileObject* pFile = nullptr;
        if (!m_pFileObject ||
            QZ_FAILED(m_pFileObject->QueryInterface(IID_IQZFileObject, reinterpret_cast<void**>(&pFile))))
            return nullptr;
        // The returned pointer is borrowed: it lives on the reference in m_pFileObject and must
        // not be used after the next answer or Forget. The cast below holds because the file
        // objects in these tests are all of the fake type.
        pFile->Release();
        return static_cast<FakeBytesFileObject*>(pFile);
    }

    std::vector<QZRESULT> m_initAnswers;
    uint32_t m_ulReadyAnswers = 0;
    // Starts as QZR_OK, so it says something only once m_ulReadyAnswers is above zero.
    QZRESULT m_readyStatus = QZR_OK;
    IUnknown* m_pFileObject = nullptr;
};

// Makes a property set whose "BasePath" is the given text, with one reference for the caller. The
// tests use that text as a label to recognise which set came back.
IQZValues* Options(const char* pszBasePath)
{
    IQZValues* pOptions = nullptr;
    CreateValuesCCF(pOptions, nullptr);
    // When the class-factory helper yields nothing for the null context, a header object is made
    // directly. QueryInterface adds the reference that is returned, so the one from CreateInstance
    // is dropped.
    if (!pOptions) {
        IUnknown* pUnknown = nullptr;
        CQZHeader::CreateInstance(nullptr, &pUnknown);
        pUnknown->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pOptions));
        pUnknown->Release();
    }
    // The length counts the closing zero, because BasePathOf reads the buffer as a C string:
    // "/srv/media" has 10 characters and takes 11 bytes.
    auto* pBuffer = new CQZBuffer(reinterpret_cast<uint8_t*>(const_cast<char*>(pszBasePath)),
                                  uint32_t(std::strlen(pszBasePath) + 1), false);
    pBuffer->AddRef();
    pOptions->SetPropertyBuffer("BasePath", pBuffer);
    pBuffer->Release();
    return pOptions;
}

// Uses up the caller's reference, so the result of GetOptionsForURL can be passed straight in, but
// the pointer must not be touched afterwards. "none" means that there was no property set,
// "missing" that the set had no "BasePath".
std::string BasePathOf(IQZValues* pOptions)
{
    if (!pOptions)
        return "none";
    IQZBuffer* pBuffer = nullptr;
    std::string text = "missing";
    if (pOptions->GetPropertyBuffer("BasePath", pBuffer) == QZR_OK && pBuffer) {
        text = reinterpret_cast<const char*>(pBuffer->GetBuffer());
        pBuffer->Release();
    }
    pOptions->Release();
    return text;
}

class FileSystemManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Also lets the first manager of this test read the registry, even if an earlier test in
        // the process already had it read.
        QZFileSystemManager::ResetMountTable();
        m_pContext = new FileSystemContext;
        m_pContext->AddRef();
        m_pResponse = new RecordingManagerResponse;
        m_pResponse->AddRef();
        // Both file systems make stand-in file objects logging what they were asked.
        for (uint32_t index : {0u, 1u})
            m_pContext->m_pHandler->SetMaker(index, [this]() -> IUnknown* {
                // Runs when the handler makes a plug-in, not during SetUp, so it picks up the
                // values the result fields have at that moment. The AddRef below provides the
                // reference handed to whoever asked for the plug-in.
                auto* pFileSystem = new FakeFileSystem(m_log, {'d', 'a', 't', 'a'});
                pFileSystem->m_initPluginResult = m_initPluginResult;
                pFileSystem->m_createResult = m_createResult;
                pFileSystem->m_bFilesHaveRequestHandler = m_bFilesHaveRequestHandler;
                pFileSystem->AddRef();
                return static_cast<IQZPlugin*>(pFileSystem);
            });
    }
    void TearDown() override
    {
        m_pResponse->Release();
        // Has to precede the Release, which would otherwise leave the context alive through the
        // registry's reference.
        m_pContext->Close();
        m_pContext->Release();
        QZFileSystemManager::ResetMountTable();
    }
    // Returns a manager with one reference for the caller. Its Init adds one entry to the
    // response's m_initAnswers.
    QZFileSystemManager* NewManager()
    {
        auto* pManager = new QZFileSystemManager(m_pContext);
        pManager->AddRef();
        EXPECT_EQ(pManager->Init(m_pResponse), QZR_OK);
        return pManager;
    }
    // The request carries one reference for the caller. A null URL is accepted and gives the
    // request without URL that one of the failure tests needs.
    static IQZRequest* Request(const char* pszURL)
    {
        auto* pRequest = new CQZRequest;
        pRequest->AddRef();
        pRequest->SetURL(pszURL);
        return pRequest;
    }
    QZRESULT Lookup(const char* pszURL)
    {
        QZFileSystemManager* pManager = NewManager();
        IQZRequest* pRequest = Request(pszURL);
        QZRESULT res = pManager->GetFileObject(pRequest, nullptr);
        pRequest->Release();
        // The manager is let go before the test looks at the result, so an answered file object
        // survives through the response's reference.
        pManager->Release();
        return res;
    }
    // The last name components of a composite's children, in list order.
    std::vector<std::string> ListOrder(const char* pszName)
    {
        std::vector<std::string> names;
        IQZValues* pList = nullptr;
        if (m_pContext->m_pRegistry->GetPropListByName(pszName, pList) != QZR_OK)
            return names;
        const char* pszChild = nullptr;
        uint32_t ulId = 0;
        // Children are listed under their full names, of which the part after the last dot is
        // kept: "config.FSMount.web" gives "web". The names must therefore contain a dot, as
        // everything below a branch does.
        for (QZRESULT res = pList->GetFirstPropertyULONG32(pszChild, ulId); QZ_SUCCEEDED(res);
             res = pList->GetNextPropertyULONG32(pszChild, ulId))
            names.push_back(std::strrchr(pszChild, '.') + 1);
        pList->Release();
        return names;
    }
    void AddStr(const char* pszName, const char* pszValue)
    {
        IQZBuffer* pBuffer = nullptr;
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on
        // without the entry.
        ASSERT_EQ(CreateStringBufferCCF(pBuffer, pszValue, m_pContext), QZR_OK);
        EXPECT_NE(m_pContext->m_pRegistry->AddStr(pszName, pBuffer), 0u);
        pBuffer->Release();
    }

    FileSystemContext* m_pContext = nullptr;
    RecordingManagerResponse* m_pResponse = nullptr;
    FakeFileSystemLog m_log;
    // This field and the two after it are copied into each fake file system when it is made, so a
    // change affects later lookups only.
    QZRESULT m_initPluginResult = QZR_OK;
    QZRESULT m_createResult = QZR_OK;
    bool m_bFilesHaveRequestHandler = true;
};

TEST_F(FileSystemManagerTest, InitAnswersAtOnceAndNeedsAResponse)
{
    QZFileSystemManager* pManager = NewManager();
    EXPECT_EQ(m_pResponse->m_initAnswers, (std::vector<QZRESULT>{QZR_OK}));
    EXPECT_EQ(pManager->Init(nullptr), QZR_FAIL);
    EXPECT_EQ(pManager->GetDirObjectFromURL("file:/x"), QZR_NOTIMPL);
    void* pOther = nullptr;
    // The class derives from this interface, yet QueryInterface does not offer it.
    EXPECT_EQ(pManager->QueryInterface(IID_IQZGetFileFromSamePoolResponse, &pOther), QZR_NOINTERFACE);
    pManager->Release();
}

TEST_F(FileSystemManagerTest, LongestMountPointWinsAndTheLaterOfEqualOnes)
{
    IQZPlugin2Handler* pHandler = m_pContext->m_pHandler;
    struct Mount {
        const char* shortName;
        const char* mountPoint;
        const char* basePath;
        QZRESULT expected;
    };
    // The last two rows name "/media/x", which would be the longest match for the first URL below.
    // That URL still getting "B" shows that refused mount points leave nothing in the table.
    const Mount mounts[] = {
        {"pn-local", "/", "A", QZR_OK},
        {"pn-local", "/media", "B", QZR_OK},
        {"pn-http", "/web", "C", QZR_OK},
        {"pn-http", "/web", "D", QZR_OK},
        {"no-such-plugin", "/media/x", "E", QZR_FAIL},
        {"", "/media/x", "F", QZR_FAIL},
    };
    for (const Mount& mount : mounts) {
        IQZValues* pOptions = Options(mount.basePath);
        EXPECT_EQ(QZFileSystemManager::AddMountPoint(pHandler, mount.shortName, mount.mountPoint, pOptions),
                  mount.expected)
            << mount.basePath;
        // Dropped at once: the table's own hold keeps the options available for the lookups below.
        pOptions->Release();
    }
    EXPECT_EQ(QZFileSystemManager::AddMountPoint(nullptr, "pn-local", "/", nullptr), QZR_FAIL);

    struct Case {
        const char* url;
        const char* basePath;
    };
    const Case cases[] = {
        {"file:/media/x/clip.mp4", "B"}, {"file:/music/a.mp3", "A"}, {"/media/y", "B"},
        {"http:/web/page", "D"},         {"http://host/web", "A"},   {"media", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BasePathOf(QZFileSystemManager::GetOptionsForURL(c.url)), c.basePath) << c.url;
}

TEST_F(FileSystemManagerTest, MountPointsAreReadOnceFromTheRegistry)
{
    IQZRegistry* pRegistry = m_pContext->m_pRegistry;
    // Only the branch itself is added by hand; the composites below it, such as "web", come into
    // being with their first value.
    pRegistry->AddComp("config.FSMount");
    // Named for the plug-in's short name, no ShortName needed.
    AddStr("config.FSMount.pn-local.MountPoint", "/");
    AddStr("config.FSMount.pn-local.BasePath", "/srv/media");
    pRegistry->AddInt("config.FSMount.pn-local.MaxIterationLevel", 3);
    // Named otherwise, with a ShortName.
    AddStr("config.FSMount.web.MountPoint", "/web");
    AddStr("config.FSMount.web.ShortName", "pn-http");
    AddStr("config.FSMount.web.BasePath", "/srv/web");
    // Without MountPoint, or naming no plug-in: not added.
    AddStr("config.FSMount.nomount.BasePath", "/srv/none");
    AddStr("config.FSMount.unknown.MountPoint", "/unknown");
    AddStr("config.FSMount.unknown.BasePath", "/srv/unknown");
    // A plain value ends the reading: the composite after it is not read.
    AddStr("config.FSMount.beyond.MountPoint", "/beyond");
    // With a valid short name and mount point this entry would be accepted if the reading got to
    // it, so its absence can only be due to the plain value before it.
    AddStr("config.FSMount.beyond.ShortName", "pn-local");
    AddStr("config.FSMount.beyond.BasePath", "/srv/beyond");
    pRegistry->AddInt("config.FSMount.plainvalue", 1);

    // The reading follows the registry's list order, which places the plain value after every
    // composite but the one added just before it.
    ASSERT_EQ(ListOrder("config.FSMount"),
              (std::vector<std::string>{"pn-local", "web", "unknown", "nomount", "plainvalue", "beyond"}));
    // Making the manager is what reads the branch, so everything above had to be added first.
    QZFileSystemManager* pManager = NewManager();
    EXPECT_EQ(BasePathOf(QZFileSystemManager::GetOptionsForURL("file:/clip.mp4")), "/srv/media");
    EXPECT_EQ(BasePathOf(QZFileSystemManager::GetOptionsForURL("http:/web/clip.mp4")), "/srv/web");
    // "/unknown" was not mounted, so the URL falls back to the mount at "/". The same goes for
    // "/beyond" on the next line.
    EXPECT_EQ(BasePathOf(QZFileSystemManager::GetOptionsForURL("file:/unknown/x")), "/srv/media");
    EXPECT_EQ(BasePathOf(QZFileSystemManager::GetOptionsForURL("file:/beyond/x")), "/srv/media");
    IQZValues* pOptions = QZFileSystemManager::GetOptionsForURL("file:/a");
    ASSERT_NE(pOptions, nullptr);
    // The integer entry reaches the options as an unsigned property, beside the string ones.
    uint32_t ulLevel = 0;
    EXPECT_EQ(pOptions->GetPropertyULONG32("MaxIterationLevel", ulLevel), QZR_OK);
    EXPECT_EQ(ulLevel, 3u);
    pOptions->Release();

    // A later manager does not read again.
    AddStr("config.FSMount.pn-http.MountPoint", "/more");
    // Had the branch been read again, "/more" would be a longer match than "/", and as that entry
    // has no BasePath the result would be "missing".
    QZFileSystemManager* pSecond = NewManager();
    EXPECT_EQ(BasePathOf(QZFileSystemManager::GetOptionsForURL("file:/more")), "/srv/media");
    pSecond->Release();
    pManager->Release();
}

TEST_F(FileSystemManagerTest, LookupInitialisesANewPluginWithTheMountOptions)
{
    IQZValues* pOptions = Options("/srv/media");
    ASSERT_EQ(QZFileSystemManager::AddMountPoint(m_pContext->m_pHandler, "pn-local", "/media", pOptions), QZR_OK);
    pOptions->Release();

    EXPECT_EQ(Lookup("file:/media/clip.mp4"), QZR_OK);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 1u);
    EXPECT_EQ(m_pResponse->m_readyStatus, QZR_OK);
    ASSERT_NE(m_pResponse->File(), nullptr);
    EXPECT_EQ(m_pResponse->File()->RequestURL(), "file:/media/clip.mp4");

    EXPECT_EQ(Lookup("http://host/page.html"), QZR_OK);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 2u);
    EXPECT_EQ(m_pResponse->File()->RequestURL(), "http://host/page.html");
    // One plug-in instance per lookup, each given the context; options only where a mount covers.
    EXPECT_EQ(m_log.contexts, (std::vector<IUnknown*>{m_pContext, m_pContext}));
    // The second URL is matched as "//host/page.html", which "/media" does not prefix, so that
    // plug-in is logged with a dash in place of a base path.
    EXPECT_EQ(m_log.basePaths, (std::vector<std::string>{"/srv/media", "-"}));
}

TEST_F(FileSystemManagerTest, FailuresBeforeAPluginIsFoundAreNotAnswered)
{
    // The context's handler has plug-ins for local files and HTTP only. The caller learns of this
    // failure from the return value alone.
    EXPECT_EQ(Lookup("rtsp://host/stream"), QZR_FAIL);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 0u);

    QZFileSystemManager* pManager = NewManager();
    EXPECT_EQ(pManager->GetFileObject(nullptr, nullptr), QZR_FAIL);
    IQZRequest* pNoURL = Request(nullptr);
    EXPECT_EQ(pManager->GetFileObject(pNoURL, nullptr), QZR_FAIL);
    pNoURL->Release();
    // Withdrawn after the manager was made, and the lookup still fails: the manager needs the
    // context to offer the handler at lookup time.
    m_pContext->m_bOffersHandler = false;
    IQZRequest* pRequest = Request("file:/a");
    EXPECT_EQ(pManager->GetNewFileObject(pRequest, nullptr), QZR_FAIL);
    pRequest->Release();
    pManager->Release();

    auto* pWithout = new QZFileSystemManager(nullptr);
    pWithout->AddRef();
    pWithout->Init(m_pResponse);
    pRequest = Request("file:/a");
    EXPECT_EQ(pWithout->GetFileObject(pRequest, nullptr), QZR_FAIL);
    pRequest->Release();
    pWithout->Release();
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 0u);
    // No fake file system was ever given a context, so each of these lookups ended before a
    // plug-in was initialised.
    EXPECT_TRUE(m_log.contexts.empty());
}

TEST_F(FileSystemManagerTest, FailuresAfterAPluginIsFoundAreAnsweredAndReturned)
{
    struct Case {
        const char* label;
        const char* url;
        QZRESULT initPlugin;
        QZRESULT create;
        bool hasRequestHandler;
        QZRESULT expected;
    };
    // The return value keeps the cause while the response is told plain QZR_FAIL: when creating
    // the file object gives QZR_OUTOFMEMORY, Lookup returns that code but m_readyStatus is
    // QZR_FAIL. A URL without a colon belongs here too, unlike one whose protocol has no plug-in.
    const Case cases[] = {
        {"no colon", "clip.mp4", QZR_OK, QZR_OK, true, QZR_FAIL},
        {"plug-in refuses its context", "file:/a", QZR_NOT_INITIALIZED, QZR_OK, true, QZR_NOT_INITIALIZED},
        {"no file object", "file:/a", QZR_OK, QZR_OUTOFMEMORY, true, QZR_OUTOFMEMORY},
        {"file object without request handler", "file:/a", QZR_OK, QZR_OK, false, QZR_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_initPluginResult = c.initPlugin;
        m_createResult = c.create;
        m_bFilesHaveRequestHandler = c.hasRequestHandler;
        // The status of the previous case stays in m_readyStatus, so the count, started afresh
        // here, is what proves that this case was answered.
        m_pResponse->m_ulReadyAnswers = 0;
        EXPECT_EQ(Lookup(c.url), c.expected);
        EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 1u);
        EXPECT_EQ(m_pResponse->m_readyStatus, QZR_FAIL);
        EXPECT_EQ(m_pResponse->m_pFileObject, nullptr);
    }
}

TEST_F(FileSystemManagerTest, PluginWithoutFileSystemIsAnsweredAsFailure)
{
    // Replaces the maker at index 0, the one that "file:" URLs lead to, with one whose object has
    // no file-system interface. The failed query's code is returned, and the response again gets
    // QZR_FAIL.
    m_pContext->m_pHandler->SetMaker(0, []() -> IUnknown* {
        auto* pPlain = new mirovo::testing::FakePluginObject("plain");
        pPlain->AddRef();
        return pPlain;
    });
    EXPECT_EQ(Lookup("file:/a"), QZR_NOINTERFACE);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 1u);
    EXPECT_EQ(m_pResponse->m_readyStatus, QZR_FAIL);
}

// Adds a base file that already has a request, which a relative lookup needs as the pattern for
// the sibling's request.
class RelativeLookupTest : public FileSystemManagerTest {
protected:
    static IUnknown* Base(FakeBytesFileObject* pFile) { return static_cast<IQZFileObject*>(pFile); }

    void SetUp() override
    {
        FileSystemManagerTest::SetUp();
        m_pBase = FakeBytesFileObject::Make("a.mp4", {1, 2, 3});
        IQZRequest* pRequest = Request("http://host/dir/a.mp4");
        // The headers serve as a marker: finding "shared" in a sibling's request shows that it was
        // derived from this one.
        IQZValues* pHeaders = Options("shared");
        pRequest->SetRequestHeaders(pHeaders);
        pHeaders->Release();
        m_pBase->SetRequest(pRequest);
        pRequest->Release();
        m_pManager = NewManager();
    }
    void TearDown() override
    {
        // The manager holds a reference on the context, so it goes before the base fixture takes
        // the context down.
        m_pManager->Release();
        m_pBase->Release();
        FileSystemManagerTest::TearDown();
    }

    FakeBytesFileObject* m_pBase = nullptr;
    QZFileSystemManager* m_pManager = nullptr;
};

TEST_F(RelativeLookupTest, SiblingGetsACopyOfTheBaseRequestWithTheRelativeURL)
{
    // Holds back the pool's answer, so the test can see that the call returns QZR_OK while the
    // response has heard nothing. The manager has to keep the lookup's state until AnswerPool.
    m_pBase->m_bAnswerPoolLater = true;
    ASSERT_EQ(m_pManager->GetRelativeFileObject(Base(m_pBase), "b.mp4"), QZR_OK);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 0u);
    m_pBase->AnswerPool();
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 1u);
    EXPECT_EQ(m_pResponse->m_readyStatus, QZR_OK);
    FakeBytesFileObject* pSibling = m_pResponse->File();
    ASSERT_NE(pSibling, nullptr);
    EXPECT_EQ(pSibling, m_pBase->m_pLastSibling);
    EXPECT_EQ(pSibling->RequestURL(), "b.mp4");
    EXPECT_EQ(m_pBase->RequestURL(), "http://host/dir/a.mp4");
    IQZRequest* pRequest = nullptr;
    ASSERT_EQ(pSibling->GetRequest(pRequest), QZR_OK);
    IQZValues* pHeaders = nullptr;
    pRequest->GetRequestHeaders(pHeaders);
    // BasePathOf releases the headers, so only the request is left to release here.
    EXPECT_EQ(BasePathOf(pHeaders), "shared");
    pRequest->Release();
}

TEST_F(RelativeLookupTest, RefusalsAndFailedAnswers)
{
    EXPECT_EQ(m_pManager->GetRelativeFileObject(Base(m_pBase), nullptr), QZR_FAIL);
    // A null base is no error to the caller, unlike a null path, but no answer follows either.
    EXPECT_EQ(m_pManager->GetRelativeFileObject(nullptr, "b.mp4"), QZR_OK);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 0u);

    // Not answered: a base without pool service, without request, or a refused pool request.
    FakeBytesFileObject* pNoPool = FakeBytesFileObject::Make("x", {});
    pNoPool->m_bOffersPool = false;
    IQZRequest* pRequest = Request("file:/x");
    pNoPool->SetRequest(pRequest);
    pRequest->Release();
    EXPECT_EQ(m_pManager->GetRelativeFileObject(Base(pNoPool), "y"), QZR_FAIL);
    pNoPool->Release();
    FakeBytesFileObject* pNoRequest = FakeBytesFileObject::Make("x", {});
    EXPECT_EQ(m_pManager->GetRelativeFileObject(Base(pNoRequest), "y"), QZR_FAIL);
    pNoRequest->Release();
    // This value makes the fake refuse the pool request itself, which the manager returns as
    // QZR_FAIL. Other failure codes, as used below, are accepted first and then delivered as the
    // pool's answer.
    m_pBase->m_poolAnswer = QZR_NOTIMPL;
    EXPECT_EQ(m_pManager->GetRelativeFileObject(Base(m_pBase), "b.mp4"), QZR_FAIL);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 0u);

    // Answered as failures: the pool's failure, and a sibling without request handler.
    m_pBase->m_poolAnswer = QZR_OUTOFMEMORY;
    EXPECT_EQ(m_pManager->GetRelativeFileObject(Base(m_pBase), "b.mp4"), QZR_OK);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 1u);
    // The pool's own status is passed on unchanged, whereas failures in a plug-in lookup reach the
    // response as QZR_FAIL.
    EXPECT_EQ(m_pResponse->m_readyStatus, QZR_OUTOFMEMORY);
    m_pBase->m_poolAnswer = QZR_OK;
    // The pool now succeeds, but a sibling that cannot take a request is of no use, so the
    // response gets QZR_FAIL and a null object.
    m_pBase->m_bSiblingHasRequestHandler = false;
    EXPECT_EQ(m_pManager->GetRelativeFileObject(Base(m_pBase), "b.mp4"), QZR_OK);
    EXPECT_EQ(m_pResponse->m_ulReadyAnswers, 2u);
    EXPECT_EQ(m_pResponse->m_readyStatus, QZR_FAIL);
    EXPECT_EQ(m_pResponse->m_pFileObject, nullptr);
}

}  // namespace
