/*
 * Tests the external resource manager and its readers against a fake resource-file plug-in. The
 * plug-in is registered with a handler, the context offers a class factory built on that handler,
 * and the manager finds the plug-in through this factory. The fake files write what they are asked
 * into a shared journal, and their resources are texts that name file, language, kind and id, so a
 * test can see which file answered. The manager is process-wide, so each test must release its
 * last reference before it ends, or the next test would get the old manager.
 */
#include "framework/runtime/external_resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/client_registry.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace {

using mirovo::testing::FakePlugin2Handler;
using mirovo::testing::FakePluginContext;

// What the resource-file stand-ins were asked.
struct Journal {
    // The names passed to Open(), in call order.
    std::vector<std::string> opened;
    // Counts the languages returned with success, so it shows how far the manager's search went
    // before it stopped.
    int languagesHandedOut = 0;
    // The language last set on a file; zero until SetLanguage() is called.
    uint32_t selected = 0;
    int closed = 0;
};

// The resource-file plug-in and its files: a file's resources are buffers holding
// "<file>:<language>:<kind>:<id>".
class FakeResFile : public IQZXResFile {
public:
    FakeResFile(std::string name, std::vector<uint32_t> languages, std::shared_ptr<Journal> journal)
        : m_name(std::move(name)), m_languages(std::move(languages)), m_journal(std::move(journal))
    {
    }
    virtual ~FakeResFile() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZXResFile), QZ_QI_ENTRY(IQZXResFile)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Open(const char* pszFileName, IQZXResFile*& pFile) override
    {
        // The opened file gets the same journal and the same languages as the plug-in, so a test
        // reads everything in one place.
        m_journal->opened.push_back(pszFileName);
        pFile = new FakeResFile(pszFileName, m_languages, m_journal);
        // This is the reference that the interface promises to the caller.
        pFile->AddRef();
        return QZR_OK;
    }
    QZRESULT Close() override
    {
        ++m_journal->closed;
        return QZR_OK;
    }
    QZRESULT GetFirstLanguage(uint32_t& ulLanguageId) override
    {
        m_next = 0;
        // Going through GetNextLanguage() after the rewind keeps the counting and the end check in
        // one place; a file without languages fails on this first call.
        return GetNextLanguage(ulLanguageId);
    }
    QZRESULT GetNextLanguage(uint32_t& ulLanguageId) override
    {
        if (m_next >= m_languages.size())
            return QZR_FAIL;
        ++m_journal->languagesHandedOut;
        ulLanguageId = m_languages[m_next++];
        return QZR_OK;
    }
    QZRESULT SetLanguage(uint32_t ulLanguageId) override
    {
        // Kept twice: in the file, to be written into its resource texts, and in the journal, for
        // the test to compare.
        m_selected = ulLanguageId;
        m_journal->selected = ulLanguageId;
        return QZR_OK;
    }
    bool IncludesShortName(const char* pszShortName) override { return m_name == pszShortName; }
    IUnknown* GetString(uint32_t ulId) override { return Resource("string", ulId); }
    IUnknown* GetBitmap(uint32_t ulId) override { return Resource("bitmap", ulId); }
    IUnknown* GetDialog(uint32_t ulId) override { return Resource("dialog", ulId); }

private:
    // Builds a new buffer on each call, with one reference for the caller. Its size is the bare
    // text length without a terminating zero, so it has to be read by size, as TextOf() does.
    // String 7 of core.xrs in language 1033 gives "core.xrs:1033:string:7".
    IUnknown* Resource(const char* pszKind, uint32_t ulId)
    {
        const std::string text = m_name + ":" + std::to_string(m_selected) + ":" + pszKind + ":" + std::to_string(ulId);
        auto* pBuffer = new CQZBuffer;
        pBuffer->AddRef();
        pBuffer->Set(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
        return static_cast<IQZBuffer*>(pBuffer);
    }

    std::string m_name;
    std::vector<uint32_t> m_languages;
    std::shared_ptr<Journal> m_journal;
    // Index of the language that GetNextLanguage() returns next.
    size_t m_next = 0;
    uint32_t m_selected = 0;
};

// A context offering a class factory (whose plug-in handler may hold the resource-file
// plug-in) and a registry.
class ResourceContext : public IUnknown {
public:
    // The order follows the dependencies: the class factory is built on the plug-in context that
    // wraps the handler, and the registry is initialised with a small factory of its own.
    explicit ResourceContext(FakePlugin2Handler* pHandler)
    {
        m_pPluginContext = new FakePluginContext(pHandler);
        m_pPluginContext->AddRef();
        m_pFactory = new QZCommonClassFactory(m_pPluginContext);
        m_pFactory->AddRef();
        m_pRegistryFactory = new CQZMiniCCF;
        m_pRegistryFactory->AddRef();
        m_pRegistry = new QZClientRegistry;
        m_pRegistry->AddRef();
        m_pRegistry->Init(m_pRegistryFactory);
        // The manager reads "ApplicationData.LangID", so the component above that value is made
        // first.
        m_pRegistry->AddComp("ApplicationData");
    }
    virtual ~ResourceContext()
    {
        // Registry and class factory are closed before their release, and each goes before the
        // object it was built on.
        m_pRegistry->Close();
        m_pRegistry->Release();
        m_pRegistryFactory->Release();
        m_pFactory->Close();
        m_pFactory->Release();
        m_pPluginContext->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Preferences are not among the entries; the manager does not check that query's result,
        // so its Init() still succeeds without them.
        QZInterfaceEntry entries[] = {{&IID_IUnknown, this},
                                      {&IID_IQZCommonClassFactory, m_pFactory},
                                      {&IID_IQZRegistry, m_pRegistry}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    void SetLanguageText(const char* pszText)
    {
        IQZBuffer* pValue = nullptr;
        ASSERT_EQ(CreateStringBufferCCF(pValue, pszText, m_pRegistryFactory), QZR_OK);
        // Tries to replace the value and adds it only if that fails, so a test can call this again
        // to change the language. The buffer made from the text includes the terminating zero,
        // without which the manager would pass over the value.
        if (QZ_FAILED(m_pRegistry->SetStrByName("ApplicationData.LangID", pValue)))
            m_pRegistry->AddStr("ApplicationData.LangID", pValue);
        pValue->Release();
    }

private:
    FakePluginContext* m_pPluginContext;
    QZCommonClassFactory* m_pFactory;
    CQZMiniCCF* m_pRegistryFactory;
    QZClientRegistry* m_pRegistry;
};

// Uses up the caller's reference on the resource, so the result of GetResource() can be passed in
// directly without a leak.
std::string TextOf(IUnknown* pResource)
{
    if (!pResource)
        return "<none>";
    IQZBuffer* pBuffer = nullptr;
    pResource->QueryInterface(IID_IQZBuffer, reinterpret_cast<void**>(&pBuffer));
    std::string text = pBuffer ? std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize())
                               : "<not a buffer>";
    QZReleaseAndNull(pBuffer);
    pResource->Release();
    return text;
}

class ExternalResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_journal = std::make_shared<Journal>();
        m_pHandler = new FakePlugin2Handler;
        m_pHandler->AddRef();
    }
    void TearDown() override
    {
        // The context goes before the handler it was built on. Setting the pointer to null lets a
        // test call TearDown() and SetUp() itself and still have the framework call TearDown() at
        // the end.
        QZReleaseAndNull(m_pContext);
        m_pHandler->Release();
    }

    // The handler gets the resource-file plug-in, whose files have these languages.
    void AddPlugin(std::vector<uint32_t> languages)
    {
        // A local copy, so the lambda captures the shared journal by value and does not depend on
        // the fixture object.
        auto journal = m_journal;
        m_pHandler->AddPlugin(
            {{"PluginType", "PLUGIN_RESOURCE_FILE"}},
            [journal, languages]() -> IUnknown* {
                // Runs when a plug-in object is asked for, and each object starts with one
                // reference for whoever asked.
                auto* pPlugin = new FakeResFile("plugin", languages, journal);
                pPlugin->AddRef();
                return static_cast<IQZXResFile*>(pPlugin);
            },
            {IID_IQZXResFile});
    }
    void MakeContext()
    {
        m_pContext = new ResourceContext(m_pHandler);
        m_pContext->AddRef();
    }

    std::shared_ptr<Journal> m_journal;
    FakePlugin2Handler* m_pHandler = nullptr;
    ResourceContext* m_pContext = nullptr;
};

TEST_F(ExternalResourcesTest, WithoutAPluginTheManagerFindsNothing)
{
    MakeContext();
    // Has no effect here: Init() returns before it reads the registry when there is no plug-in, so
    // the language id below is still 1033.
    m_pContext->SetLanguageText("1031");
    QZExternalResourceManager* pManager = QZExternalResourceManager::Instance(m_pContext);
    ASSERT_NE(pManager, nullptr);
    // The second call returns the same object with one more reference, which the next line gives
    // back.
    EXPECT_EQ(QZExternalResourceManager::Instance(m_pContext), pManager);
    pManager->Release();
    EXPECT_EQ(pManager->GetLanguageId(), 1033u);
    EXPECT_EQ(pManager->Init(), QZR_FAIL);

    IQZExternalResourceReader* pReader = nullptr;
    ASSERT_EQ(pManager->CreateExternalResourceReader("CORE", pReader), QZR_OK);
    ASSERT_NE(pReader, nullptr);
    EXPECT_EQ(pReader->GetResource(QZ_RESOURCE_STRING, 1), nullptr);
    // Answers QZR_OK although nothing could be opened, so only the lookup after it shows that
    // there is no default file.
    EXPECT_EQ(pReader->SetDefaultResourceFile("core.xrs"), QZR_OK);
    EXPECT_EQ(pReader->GetResource(QZ_RESOURCE_STRING, 1), nullptr);
    EXPECT_TRUE(m_journal->opened.empty());
    pReader->Release();
    // Zero means the last reference is gone and the process-wide manager is destroyed.
    EXPECT_EQ(pManager->Release(), 0u);
}

TEST_F(ExternalResourcesTest, LanguageComesFromTheRegistryAndIsSelectedInOpenedFiles)
{
    struct Case {
        const char* name;
        const char* registryText;
        std::vector<uint32_t> fileLanguages;
        uint32_t expectedLanguage;
        // How many languages the file returns before the search stops, at the match or at the end
        // of its list.
        int expectedHandedOut;
    };
    // With 1031 wanted, the list 1033, 1031, 1036 is left after two entries. With 1040 wanted,
    // both entries are read without a match and 1040 is selected all the same. With no registry
    // text the default 1033 is wanted, found second in one list and first in the other.
    const Case cases[] = {
        {"registry language in the file", "1031", {1033, 1031, 1036}, 1031, 2},
        {"registry language not in the file", "1040", {1033, 1031}, 1040, 2},
        {"no registry language", nullptr, {1036, 1033}, 1033, 2},
        {"first language matches", nullptr, {1033, 1036}, 1033, 1},
    };
    for (const Case& c : cases) {
        AddPlugin(c.fileLanguages);
        MakeContext();
        if (c.registryText)
            m_pContext->SetLanguageText(c.registryText);
        QZExternalResourceManager* pManager = QZExternalResourceManager::Instance(m_pContext);
        ASSERT_NE(pManager, nullptr) << c.name;
        EXPECT_EQ(pManager->GetLanguageId(), c.expectedLanguage) << c.name;

        IQZExternalResourceReader* pReader = nullptr;
        ASSERT_EQ(pManager->CreateExternalResourceReader("CORE", pReader), QZR_OK) << c.name;
        EXPECT_EQ(pReader->SetDefaultResourceFile("core.xrs"), QZR_OK) << c.name;
        EXPECT_EQ(m_journal->opened, std::vector<std::string>{"core.xrs"}) << c.name;
        EXPECT_EQ(m_journal->languagesHandedOut, c.expectedHandedOut) << c.name;
        EXPECT_EQ(m_journal->selected, c.expectedLanguage) << c.name;
        pReader->Release();
        // Has to reach zero before the next case, which would otherwise get this manager and its
        // language again.
        EXPECT_EQ(pManager->Release(), 0u) << c.name;
        // Gives the next case a new journal and handler, so the counts start at zero and only its
        // own plug-in is registered.
        TearDown();
        SetUp();
    }
}

TEST_F(ExternalResourcesTest, ReaderAnswersStringsBitmapsAndDialogsOnly)
{
    AddPlugin({1033});
    MakeContext();
    QZExternalResourceManager* pManager = QZExternalResourceManager::Instance(m_pContext);
    IQZExternalResourceReader* pReader = nullptr;
    ASSERT_EQ(pManager->CreateExternalResourceReader("CORE", pReader), QZR_OK);
    EXPECT_EQ(pReader->GetResource(QZ_RESOURCE_STRING, 7), nullptr);  // no default file yet
    pReader->SetDefaultResourceFile("core.xrs");

    struct Case {
        uint32_t type;
        const char* expected;
    };
    // The types 3 and 0 match none of the three known kinds, so the lookup gives null even though
    // a default file is open.
    const Case cases[] = {
        {QZ_RESOURCE_STRING, "core.xrs:1033:string:7"}, {QZ_RESOURCE_BITMAP, "core.xrs:1033:bitmap:7"},
        {QZ_RESOURCE_DIALOG, "core.xrs:1033:dialog:7"}, {3, "<none>"},
        {0, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(pReader->GetResource(c.type, 7)), c.expected) << c.type;

    // A new default file takes the place of the first one, so the next lookup is answered by
    // other.xrs.
    pReader->SetDefaultResourceFile("other.xrs");
    EXPECT_EQ(TextOf(pReader->GetResource(QZ_RESOURCE_STRING, 1)), "other.xrs:1033:string:1");
    pReader->Release();
    pManager->Release();
}

TEST_F(ExternalResourcesTest, ANewManagerIsMadeAfterTheLastRelease)
{
    AddPlugin({1033});
    MakeContext();
    m_pContext->SetLanguageText("1031");
    QZExternalResourceManager* pFirst = QZExternalResourceManager::Instance(m_pContext);
    EXPECT_EQ(pFirst->GetLanguageId(), 1031u);
    EXPECT_EQ(pFirst->Release(), 0u);

    // Changed while no manager exists: the language is read in Init(), so only a newly made
    // manager shows 1036.
    m_pContext->SetLanguageText("1036");
    QZExternalResourceManager* pSecond = QZExternalResourceManager::Instance(m_pContext);
    EXPECT_EQ(pSecond->GetLanguageId(), 1036u);
    EXPECT_EQ(pSecond->Release(), 0u);
}

}  // namespace
