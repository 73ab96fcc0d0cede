/*
 * Runs the error-text lookup against fakes for each object it reaches: a context that answers the
 * interface queries, a resource manager that hands out a reader, and a reader that serves strings
 * from a map. The fixture links the three together and holds one reference to each. Tests fill the
 * map or cut a link, build a CQZResMgr on the context, and check the returned text and the
 * recorded lookups. After each test the reference counts must be back at one, which shows that the
 * lookup released what it took.
 */
#include "framework/engine/res_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

// A "CORE" reader over strings given by id; records every lookup.
class FakeCoreReader final : public IQZExternalResourceReader {
public:
    // The context is kept as a plain pointer without a reference, so it must outlive the reader;
    // TearDown releases it last.
    explicit FakeCoreReader(IUnknown* factoryContext) : m_pContext(factoryContext) {}
    virtual ~FakeCoreReader() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZExternalResourceReader), QZ_QI_ENTRY(IQZExternalResourceReader)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetDefaultResourceFile(const char*) override { return QZR_OK; }
    IUnknown* GetResource(uint32_t ulType, uint32_t ulId) override
    {
        // Recorded before the checks below, so lookups that find no string are listed as well.
        lookups.push_back({ulType, ulId});
        auto it = strings.find(ulId);
        if (ulType != QZ_RESOURCE_STRING || it == strings.end())
            return nullptr;
        // The new buffer's reference passes to the caller, which has to release it.
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, reinterpret_cast<const uint8_t*>(it->second.data()),
                              static_cast<uint32_t>(it->second.size()), m_pContext);
        return buffer;
    }
    std::map<uint32_t, std::string> strings;
    std::vector<std::pair<uint32_t, uint32_t>> lookups;

private:
    IUnknown* m_pContext;
};

class FakeResourceManager final : public IQZExternalResourceManager {
public:
    virtual ~FakeResourceManager() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZExternalResourceManager), QZ_QI_ENTRY(IQZExternalResourceManager)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Init() override { return QZR_OK; }
    QZRESULT CreateExternalResourceReader(const char* pszShortName, IQZExternalResourceReader*& pReader) override
    {
        // Kept so that a test can check which resource file was asked for.
        requested = pszShortName;
        pReader = reader;
        if (!reader)
            return QZR_FAIL;
        // The caller gets a reference of its own, apart from the one the fixture holds.
        reader->AddRef();
        return QZR_OK;
    }
    FakeCoreReader* reader = nullptr;
    std::string requested;
};

// Answers the class factory and, when set, the resource manager (held by the test).
class FakeEngineContext final : public IUnknown {
public:
    virtual ~FakeEngineContext() { m_pFactory->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(this)},
            {&IID_IQZCommonClassFactory, m_pFactory},
            {&IID_IQZExternalResourceManager, manager},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    FakeResourceManager* manager = nullptr;

private:
    // The factory is created with one reference owned by this context, and the destructor gives it
    // back.
    CQZMiniCCF* m_pFactory = [] {
        auto* factory = new CQZMiniCCF;
        factory->AddRef();
        return factory;
    }();
};

class ResMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = new FakeEngineContext;
        context->AddRef();
        manager = new FakeResourceManager;
        manager->AddRef();
        reader = new FakeCoreReader(context);
        reader->AddRef();
        manager->reader = reader;
        context->manager = manager;
    }
    void TearDown() override
    {
        // A CQZResMgr is local to its test body and is gone by now, so a count above one means a
        // leaked reference.
        EXPECT_EQ(reader->m_lRefCount.load(), 1);
        EXPECT_EQ(manager->m_lRefCount.load(), 1);
        EXPECT_EQ(context->m_lRefCount.load(), 1);
        context->manager = nullptr;
        reader->Release();
        manager->Release();
        context->Release();
    }
    // Uses up the caller's reference, so the buffer must not be null and must not be touched
    // afterwards. The size is passed on explicitly to keep the trailing NUL in the compared text.
    static std::string Text(IQZBuffer* buffer)
    {
        std::string text(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
        buffer->Release();
        return text;
    }

    FakeEngineContext* context = nullptr;
    FakeResourceManager* manager = nullptr;
    FakeCoreReader* reader = nullptr;
};

TEST_F(ResMgrTest, ErrorTextIsTheCoreStringOfTheCodesResourceIdWithItsNul)
{
    // The 13 bytes carry no NUL, so this text has to end at the end of the resource; the next one
    // has a NUL after 9 bytes and must lose "junk".
    reader->strings[1001] = std::string("General error", 13);
    reader->strings[1003] = std::string("Bad value\0junk", 14);
    {
        CQZResMgr resources(context);
        EXPECT_EQ(manager->requested, "CORE");
        EXPECT_EQ(Text(resources.GetErrorString(QZR_FAIL)), std::string("General error\0", 14));
        EXPECT_EQ(Text(resources.GetErrorString(QZR_INVALID_PARAMETER)), std::string("Bad value\0", 10));
        EXPECT_EQ(resources.GetErrorString(QZR_OUTOFMEMORY), nullptr) << "no string 1002";
        // The failed lookup of 1002 is listed too, in call order, and each entry asks for resource
        // type 6.
        EXPECT_EQ(reader->lookups, (std::vector<std::pair<uint32_t, uint32_t>>{{6, 1001}, {6, 1003}, {6, 1002}}));
    }
}

TEST_F(ResMgrTest, CodeOutsideTheTableNeverTouchesTheReader)
{
    CQZResMgr resources(context);
    // Two success codes and an unlisted failure code all map to id 0.
    for (QZRESULT code : {QZR_OK, QZR_S_FALSE, static_cast<QZRESULT>(0x80041234u)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(resources.GetErrorString(code), nullptr);
    }
    EXPECT_TRUE(reader->lookups.empty());
}

TEST_F(ResMgrTest, QuotedRowsOfTheTable)
{
    struct Row {
        QZRESULT code;
        uint32_t id;
    };
    // The third code is written as a number, so the row holds only if QZR_INVALID_OPERATION, the
    // table's one entry for 1004, has that value.
    for (const Row& row : {Row{QZR_FAIL, 1001}, Row{QZR_OUTOFMEMORY, 1002}, Row{static_cast<QZRESULT>(0x80040004u), 1004},
                           Row{QZR_INVALID_PARAMETER, 1003}, Row{QZR_NOT_INITIALIZED, 1005}}) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CQZResMgr::ResourceIdOf(row.code), row.id);
    }
}

TEST_F(ResMgrTest, WithoutReaderOrManagerEveryTextIsNull)
{
    // First the manager exists but fails to create a reader; further down the context has no
    // manager at all.
    manager->reader = nullptr;
    {
        CQZResMgr noReader(context);
        EXPECT_EQ(noReader.GetErrorString(QZR_FAIL), nullptr);
    }
    manager->reader = reader;
    context->manager = nullptr;
    {
        CQZResMgr noManager(context);
        EXPECT_EQ(noManager.GetErrorString(QZR_FAIL), nullptr);
    }
    context->manager = manager;
    EXPECT_TRUE(reader->lookups.empty());
}

} // namespace
