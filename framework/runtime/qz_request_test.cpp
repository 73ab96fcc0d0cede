/*
 * Checks the request object's setters and getters and its two copy functions. A small context
 * class acts as the factory the copy functions need: it makes requests itself and passes other
 * class ids to the minimal factory. The fixture owns that context and one source request, which
 * the tests fill, copy and compare. Value sets serve both as headers and as plain objects for the
 * user context and requester, and results of Release and pointer comparisons show who shares what.
 */
#include "framework/runtime/qz_request.h"

#include <gtest/gtest.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"

namespace {

// A context whose factory makes requests besides what the minimal factory makes.
class RequestContext : public IQZCommonClassFactory {
public:
    RequestContext() { m_pMini->AddRef(); }
    ~RequestContext() { m_pMini->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
        return QIFind(entries, iid, out);
    }
    // The context is a member of the fixture and lives as long as it does, so references are not
    // counted and Release never deletes it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        // The interface id doubles as the class id, matching what the copy functions ask the
        // factory for.
        if (!IsEqualGUID(clsid, IID_IQZRequest))
            return m_pMini->CreateInstance(clsid, ppObject);
        auto* pRequest = new CQZRequest;
        // A new request starts with a count of 0; this first reference is the one the caller
        // receives.
        pRequest->AddRef();
        *ppObject = static_cast<IQZRequest*>(pRequest);
        return QZR_OK;
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pOuter) override
    {
        return m_pMini->CreateInstanceAggregatable(clsid, ppObject, pOuter);
    }

private:
    CQZMiniCCF* m_pMini = new CQZMiniCCF;
};

IQZValues* NewValues(IUnknown* pContext)
{
    IQZValues* pValues = nullptr;
    EXPECT_EQ(CreateValuesCCF(pValues, pContext), QZR_OK);
    return pValues;
}

IQZRequestContext* ContextOf(IQZRequest* pRequest)
{
    IQZRequestContext* pContext = nullptr;
    EXPECT_EQ(pRequest->QueryInterface(IID_IQZRequestContext, reinterpret_cast<void**>(&pContext)), QZR_OK);
    return pContext;
}

class RequestTest : public ::testing::Test {
protected:
    RequestTest()
    {
        // Made directly rather than through the factory, so the tests of setters and getters do
        // not depend on it.
        m_pSource = new CQZRequest;
        m_pSource->AddRef();
    }
    // Runs before the members are destroyed, so the context is still there while the source lets
    // go of what it holds.
    ~RequestTest() override { m_pSource->Release(); }

    RequestContext m_context;
    CQZRequest* m_pSource;
};

TEST_F(RequestTest, FieldsStartEmptyAndAreReplaced)
{
    // The value 1 is no real object and is never dereferenced; it shows that the getter writes
    // null itself instead of leaving the variable untouched.
    IQZValues* pHeaders = reinterpret_cast<IQZValues*>(1);
    EXPECT_EQ(m_pSource->GetRequestHeaders(pHeaders), QZR_OK);
    EXPECT_EQ(pHeaders, nullptr);
    const char* pszURL = "stale";
    EXPECT_EQ(m_pSource->GetURL(pszURL), QZR_OK);
    EXPECT_EQ(pszURL, nullptr);

    char text[] = "http://h/a";
    m_pSource->SetURL(text);
    // Changing the caller's buffer afterwards shows that the request kept its own copy: the text
    // read back still begins with h, not x.
    text[0] = 'x';
    m_pSource->GetURL(pszURL);
    EXPECT_STREQ(pszURL, "http://h/a");
    m_pSource->SetURL(nullptr);
    m_pSource->GetURL(pszURL);
    EXPECT_EQ(pszURL, nullptr);

    IUnknown* pUnknown = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(m_pSource->GetUserContext(pUnknown), QZR_FAIL);
    EXPECT_EQ(pUnknown, nullptr);
    EXPECT_EQ(m_pSource->GetRequester(pUnknown), QZR_FAIL);
    EXPECT_EQ(pUnknown, nullptr);

    IQZValues* pFirst = NewValues(&m_context);
    m_pSource->SetResponseHeaders(pFirst);
    m_pSource->SetResponseHeaders(nullptr);
    m_pSource->GetResponseHeaders(pHeaders);
    EXPECT_EQ(pHeaders, nullptr);
    // A result of 0 means the test held the last reference, so the request had given up its own
    // when the set was replaced by null.
    EXPECT_EQ(pFirst->Release(), 0u) << "the replaced set was released";
}

TEST_F(RequestTest, RequesterIsSetOnce)
{
    IQZValues* pFirst = NewValues(&m_context);
    IQZValues* pSecond = NewValues(&m_context);
    // The refused null leaves the slot empty, so the next call can still succeed; the one after it
    // fails because pFirst is now held.
    EXPECT_EQ(m_pSource->SetRequester(nullptr), QZR_FAIL);
    EXPECT_EQ(m_pSource->SetRequester(pFirst), QZR_OK);
    EXPECT_EQ(m_pSource->SetRequester(pSecond), QZR_FAIL);
    IUnknown* pRequester = nullptr;
    EXPECT_EQ(m_pSource->GetRequester(pRequester), QZR_OK);
    // GetRequester hands back the IUnknown it was given, so the comparison converts pFirst to the
    // same base type.
    EXPECT_EQ(pRequester, static_cast<IUnknown*>(pFirst));
    pRequester->Release();

    IQZRequestContext* pContext = ContextOf(m_pSource);
    EXPECT_EQ(pContext->SetRequester(pSecond), QZR_FAIL) << "both interfaces reach the same fields";
    pContext->Release();
    pFirst->Release();
    pSecond->Release();
}

// "Before" is set ahead of the copies and "After" once they exist. A shared set shows both
// properties, while a separate copy has only the first.
TEST_F(RequestTest, CopiesShareOrCopyTheRequestHeaders)
{
    IQZValues* pRequestHeaders = NewValues(&m_context);
    IQZValues* pResponseHeaders = NewValues(&m_context);
    IQZValues* pUser = NewValues(&m_context);
    m_pSource->SetRequestHeaders(pRequestHeaders);
    m_pSource->SetResponseHeaders(pResponseHeaders);
    m_pSource->SetUserContext(pUser);
    // One object serves as both user context and requester, so a single comparison value covers
    // both getters in the loop below.
    m_pSource->SetRequester(pUser);
    m_pSource->SetURL("http://h/a");
    pRequestHeaders->SetPropertyULONG32("Before", 1);

    IQZRequest* pShared = nullptr;
    CQZRequest::CreateFromCCF(m_pSource, pShared, &m_context);
    IQZRequest* pCopied = nullptr;
    CQZRequest::CreateFromCCFWithRequestHeaderOnly(m_pSource, pCopied, &m_context);
    ASSERT_NE(pShared, nullptr);
    ASSERT_NE(pCopied, nullptr);
    pRequestHeaders->SetPropertyULONG32("After", 2);

    IQZValues* pHeaders = nullptr;
    uint32_t ulValue = 0;
    pShared->GetRequestHeaders(pHeaders);
    // The same pointer proves sharing, which is why the property added after the copy was made is
    // found here too.
    EXPECT_EQ(pHeaders, pRequestHeaders);
    EXPECT_EQ(pHeaders->GetPropertyULONG32("After", ulValue), QZR_OK);
    pHeaders->Release();
    pShared->GetResponseHeaders(pHeaders);
    EXPECT_EQ(pHeaders, pResponseHeaders);
    pHeaders->Release();

    pCopied->GetRequestHeaders(pHeaders);
    ASSERT_NE(pHeaders, nullptr);
    EXPECT_NE(pHeaders, pRequestHeaders);
    EXPECT_EQ(pHeaders->GetPropertyULONG32("Before", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 1u);
    // The merged set was filled before "After" was added to the source's set, so the name is
    // unknown in it.
    EXPECT_EQ(pHeaders->GetPropertyULONG32("After", ulValue), QZR_FAIL);
    pHeaders->Release();
    pCopied->GetResponseHeaders(pHeaders);
    // The getter overwrites the pointer released just above with null, since this kind of copy
    // receives no response headers.
    EXPECT_EQ(pHeaders, nullptr);

    // The context part and the missing URL are the same for both kinds of copy, so one loop checks
    // them and then drops the test's reference to each request.
    for (IQZRequest* pRequest : {pShared, pCopied}) {
        const char* pszURL = "stale";
        pRequest->GetURL(pszURL);
        EXPECT_EQ(pszURL, nullptr) << "the URL is not copied";
        IQZRequestContext* pContext = ContextOf(pRequest);
        IUnknown* pUnknown = nullptr;
        EXPECT_EQ(pContext->GetUserContext(pUnknown), QZR_OK);
        EXPECT_EQ(pUnknown, static_cast<IUnknown*>(pUser));
        pUnknown->Release();
        EXPECT_EQ(pContext->GetRequester(pUnknown), QZR_OK);
        EXPECT_EQ(pUnknown, static_cast<IUnknown*>(pUser));
        pUnknown->Release();
        pContext->Release();
        pRequest->Release();
    }
    // These drop the test's own references; the source keeps its references until the fixture is
    // torn down.
    pRequestHeaders->Release();
    pResponseHeaders->Release();
    pUser->Release();
}

TEST_F(RequestTest, CopiesWithoutFactoryOrContextParts)
{
    IQZRequest* pNew = reinterpret_cast<IQZRequest*>(1);
    // Without a context there is no factory to ask, and the out-parameter must come back null
    // instead of keeping the value 1.
    CQZRequest::CreateFromCCF(m_pSource, pNew, nullptr);
    EXPECT_EQ(pNew, nullptr);
    // The source has no headers, user context or requester, yet a request is still made; the
    // checks below find each of those empty.
    CQZRequest::CreateFromCCFWithRequestHeaderOnly(m_pSource, pNew, &m_context);
    ASSERT_NE(pNew, nullptr);
    IQZValues* pHeaders = reinterpret_cast<IQZValues*>(1);
    pNew->GetRequestHeaders(pHeaders);
    EXPECT_EQ(pHeaders, nullptr);
    IQZRequestContext* pContext = ContextOf(pNew);
    IUnknown* pUnknown = nullptr;
    EXPECT_EQ(pContext->GetRequester(pUnknown), QZR_FAIL);
    EXPECT_EQ(pContext->GetUserContext(pUnknown), QZR_FAIL);
    pContext->Release();
    pNew->Release();
}

} // namespace
