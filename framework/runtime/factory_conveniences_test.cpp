#include "framework/runtime/factory_conveniences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/fragmented_buffer.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_thread_objects.h"

namespace {

// A context whose factory makes what the minimal factory makes plus events and fragmented
// buffers (counted), and can be
// told to refuse creations or to hand out buffers that refuse to be filled.
class TestContext : public IQZCommonClassFactory {
public:
    TestContext() { m_pMini->AddRef(); }
    ~TestContext() { m_pMini->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++m_lRefs); }
    uint32_t Release() override { return static_cast<uint32_t>(--m_lRefs); }
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        *ppObject = nullptr;
        if (m_bRefuse)
            return QZR_OUTOFMEMORY;
        if (IsEqualGUID(clsid, IID_IQZEvent)) {
            auto* pEvent = new CVortaneEvent;
            pEvent->AddRef();
            *ppObject = static_cast<IQZEvent*>(pEvent);
            return QZR_OK;
        }
        if (IsEqualGUID(clsid, IID_IQZFragmentedBuffer)) {
            ++m_lFragmentedMade;
            IUnknown* pUnknown = nullptr;
            QZRESULT res = CQZFragmentedBuffer::CreateInstance(nullptr, &pUnknown, m_pMini);
            if (QZ_SUCCEEDED(res)) {
                res = pUnknown->QueryInterface(clsid, ppObject);
                pUnknown->Release();
            }
            return res;
        }
        QZRESULT res = m_pMini->CreateInstance(clsid, ppObject);
        if (QZ_SUCCEEDED(res) && m_bShareBuffers && IsEqualGUID(clsid, IID_IQZBuffer)) {
            // A second reference makes the buffer read-only.
            m_pShared = static_cast<IQZBuffer*>(*ppObject);
            m_pShared->AddRef();
        }
        return res;
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pOuter) override
    {
        return m_pMini->CreateInstanceAggregatable(clsid, ppObject, pOuter);
    }
    void DropShared() { QZReleaseAndNull(m_pShared); }

    CQZMiniCCF* m_pMini = new CQZMiniCCF;
    int32_t m_lRefs = 1;
    int32_t m_lFragmentedMade = 0;
    bool m_bRefuse = false;
    bool m_bShareBuffers = false;
    IQZBuffer* m_pShared = nullptr;
};

// Answers nothing but IUnknown.
class BareContext : public IUnknown {
public:
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

std::vector<uint8_t> Contents(IQZBuffer* pBuffer)
{
    return std::vector<uint8_t>(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
}

std::string ContentText(IQZBuffer* pBuffer)
{
    return std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
}

IQZBuffer* Placeholder()
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    return pBuffer;
}

class FactoryConveniencesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_context.DropShared();
        EXPECT_EQ(m_context.m_lRefs, 1);
    }
    TestContext m_context;
    BareContext m_bare;
};

TEST_F(FactoryConveniencesTest, CreateInstanceReachesTheFactory)
{
    void* pObject = nullptr;
    EXPECT_EQ(CreateInstanceCCF(IID_IQZBuffer, &pObject, static_cast<IQZCommonClassFactory*>(nullptr)), QZR_FAIL);
    EXPECT_EQ(CreateInstanceCCF(IID_IQZBuffer, &pObject, static_cast<IUnknown*>(nullptr)), QZR_FAIL);
    EXPECT_EQ(CreateInstanceCCF(IID_IQZBuffer, &pObject, &m_bare), QZR_NOINTERFACE);
    ASSERT_EQ(CreateInstanceCCF(IID_IQZBuffer, &pObject, static_cast<IUnknown*>(&m_context)), QZR_OK);
    static_cast<IQZBuffer*>(pObject)->Release();
    ASSERT_EQ(CreateInstanceCCF(IID_IQZValues, &pObject, static_cast<IQZCommonClassFactory*>(&m_context)), QZR_OK);
    static_cast<IQZValues*>(pObject)->Release();
    EXPECT_EQ(CreateInstanceCCF(IID_IQZPacket, &pObject, &m_context), QZR_NOINTERFACE);
}

TEST_F(FactoryConveniencesTest, FragmentedBuffersComeFromTheContextsFactory)
{
    IQZFragmentedBuffer* pFragmented = nullptr;
    EXPECT_EQ(CreateFragmentedBufferCCF(pFragmented, nullptr), QZR_FAIL);
    EXPECT_EQ(CreateFragmentedBufferCCF(pFragmented, &m_bare), QZR_NOINTERFACE);
    EXPECT_EQ(pFragmented, nullptr);
    m_context.m_bRefuse = true;
    EXPECT_EQ(CreateFragmentedBufferCCF(pFragmented, &m_context), QZR_OUTOFMEMORY);
    EXPECT_EQ(pFragmented, nullptr);
    m_context.m_bRefuse = false;
    ASSERT_EQ(CreateFragmentedBufferCCF(pFragmented, &m_context), QZR_OK);
    EXPECT_EQ(m_context.m_lFragmentedMade, 1);
    const uint8_t bytes[3] = {1, 2, 3};
    IQZBuffer* pPiece = nullptr;
    ASSERT_EQ(Bufferize(pPiece, &m_context, bytes, 3), QZR_OK);
    EXPECT_EQ(pFragmented->Append(pPiece, 0, 3), QZR_OK);
    pPiece->Release();
    EXPECT_EQ(pFragmented->Release(), 0u);
}

TEST_F(FactoryConveniencesTest, EventsAreInitialised)
{
    IQZEvent* pEvent = reinterpret_cast<IQZEvent*>(1);
    EXPECT_EQ(CreateEventCCF(pEvent, nullptr, "e", true), QZR_FAIL);
    ASSERT_EQ(CreateEventCCF(pEvent, &m_context, "e", true), QZR_OK);
    EXPECT_EQ(pEvent->Init("again", false), QZR_ALREADY_INITIALIZED);
    pEvent->SignalEvent();
    EXPECT_EQ(pEvent->Wait(0), QZR_OK);
    EXPECT_EQ(pEvent->Wait(0), QZR_OK);
    pEvent->Release();
    EXPECT_EQ(CreateEventCCF(pEvent, &m_bare, "e", true), QZR_NOINTERFACE);
    EXPECT_EQ(pEvent, nullptr);
}

TEST_F(FactoryConveniencesTest, SizedBuffers)
{
    IQZBuffer* pBuffer = nullptr;
    ASSERT_EQ(CreateSizedBufferCCF(pBuffer, &m_context, 4, true, 0xFF), QZR_OK);
    EXPECT_EQ(Contents(pBuffer), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    IQZBuffer* pKept = pBuffer;
    EXPECT_EQ(CreateSizedBufferCCF(pBuffer, &m_context, 0, true, 0), QZR_FAIL);
    EXPECT_EQ(pBuffer, pKept);
    EXPECT_EQ(CreateSizedBufferCCF(pBuffer, nullptr, 4, false, 0), QZR_FAIL);
    EXPECT_EQ(pBuffer, pKept);
    pKept->Release();

    // A failure after the checks releases the new buffer and empties the out-parameter.
    pBuffer = nullptr;
    m_context.m_bShareBuffers = true;
    EXPECT_EQ(CreateSizedBufferCCF(pBuffer, &m_context, 4, false, 0), QZR_UNEXPECTED);
    EXPECT_EQ(pBuffer, nullptr);
}

TEST_F(FactoryConveniencesTest, CopiedBuffersAndTheirFailures)
{
    const uint8_t bytes[3] = {1, 2, 3};
    IQZBuffer* pBuffer = nullptr;
    ASSERT_EQ(Bufferize(pBuffer, &m_context, bytes, 3), QZR_OK);
    EXPECT_EQ(Contents(pBuffer), (std::vector<uint8_t>{1, 2, 3}));
    pBuffer->Release();
    ASSERT_EQ(CreateAndSetBufferCCF(pBuffer, bytes, 2, &m_context), QZR_OK);
    EXPECT_EQ(Contents(pBuffer), (std::vector<uint8_t>{1, 2}));
    pBuffer->Release();

    pBuffer = nullptr;
    EXPECT_EQ(Bufferize(pBuffer, nullptr, bytes, 3), QZR_FAIL);
    EXPECT_EQ(CreateAndSetBufferCCF(pBuffer, nullptr, 3, &m_context), QZR_FAIL);
    EXPECT_EQ(CreateAndSetBufferCCF(pBuffer, bytes, 0, &m_context), QZR_FAIL);
    EXPECT_EQ(CreateAndSetBufferCCF(pBuffer, bytes, 3, nullptr), QZR_FAIL);
    EXPECT_EQ(pBuffer, nullptr);

    m_context.m_bShareBuffers = true;
    EXPECT_EQ(Bufferize(pBuffer, &m_context, bytes, 3), QZR_UNEXPECTED);
    EXPECT_EQ(pBuffer, nullptr);
    m_context.DropShared();
    // CreateAndSetBufferCCF leaves the unfilled buffer with the caller.
    EXPECT_EQ(CreateAndSetBufferCCF(pBuffer, bytes, 3, &m_context), QZR_UNEXPECTED);
    ASSERT_NE(pBuffer, nullptr);
    EXPECT_EQ(pBuffer->GetSize(), 0u);
    pBuffer->Release();
}

TEST_F(FactoryConveniencesTest, StringBuffers)
{
    IQZBuffer* pBuffer = nullptr;
    ASSERT_EQ(CreateStringBufferCCF(pBuffer, "", &m_context), QZR_OK);
    EXPECT_EQ(Contents(pBuffer), std::vector<uint8_t>{0});

    // Success replaces the caller's buffer; failure leaves it.
    IQZBuffer* pOld = pBuffer;
    pOld->AddRef();
    ASSERT_EQ(CreateStringBufferCCF(pBuffer, "abc", &m_context), QZR_OK);
    EXPECT_EQ(ContentText(pBuffer), std::string("abc", 4));
    EXPECT_EQ(pOld->Release(), 0u);
    IQZBuffer* pKept = pBuffer;
    EXPECT_EQ(CreateStringBufferCCF(pBuffer, nullptr, &m_context), QZR_FAIL);
    EXPECT_EQ(CreateStringBufferCCF(pBuffer, "x", nullptr), QZR_FAIL);
    m_context.m_bRefuse = true;
    EXPECT_EQ(CreateStringBufferCCF(pBuffer, "x", &m_context), QZR_OUTOFMEMORY);
    EXPECT_EQ(pBuffer, pKept);
    pBuffer->Release();
}

TEST_F(FactoryConveniencesTest, CatStrings)
{
    const char* pszThree[] = {"one", "two", "three", nullptr};
    IQZBuffer* pBuffer = nullptr;
    ASSERT_EQ(CatStringsCCF(pBuffer, pszThree, ", ", &m_context), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(pBuffer->GetBuffer()), "one, two, three");
    EXPECT_EQ(pBuffer->GetSize(), 16u);
    pBuffer->Release();
    pBuffer = nullptr;

    const char* pszEmpty[] = {"", "", nullptr};
    EXPECT_EQ(CatStringsCCF(pBuffer, pszEmpty, "", &m_context), QZR_INVALID_PARAMETER);
    const char* pszNone[] = {nullptr};
    EXPECT_EQ(CatStringsCCF(pBuffer, pszNone, ",", &m_context), QZR_INVALID_PARAMETER);
    EXPECT_EQ(CatStringsCCF(pBuffer, nullptr, ",", &m_context), QZR_INVALID_PARAMETER);
    EXPECT_EQ(CatStringsCCF(pBuffer, pszThree, nullptr, &m_context), QZR_INVALID_PARAMETER);
    EXPECT_EQ(CatStringsCCF(pBuffer, pszThree, ",", nullptr), QZR_INVALID_PARAMETER);
    // Separators stand between strings even when they are empty.
    ASSERT_EQ(CatStringsCCF(pBuffer, pszEmpty, "-", &m_context), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(pBuffer->GetBuffer()), "-");
    pBuffer->Release();
}

TEST_F(FactoryConveniencesTest, NullTerminatedCharacterArrays)
{
    const uint8_t bytes[2] = {'h', 'i'};
    char* psz = nullptr;
    ASSERT_EQ(CreateNullTermBuffer(bytes, 2, &psz), QZR_OK);
    EXPECT_STREQ(psz, "hi");
    delete[] psz;
    EXPECT_EQ(CreateNullTermBuffer(nullptr, 2, &psz), QZR_FAIL);
    EXPECT_EQ(CreateNullTermBuffer(bytes, 0, &psz), QZR_FAIL);
    EXPECT_EQ(CreateNullTermBuffer(bytes, 2, nullptr), QZR_FAIL);
}

TEST_F(FactoryConveniencesTest, PropertySetters)
{
    IQZValues* pValues = nullptr;
    ASSERT_EQ(CreateValuesCCF(pValues, &m_context), QZR_OK);
    const uint8_t bytes[3] = {'a', 'b', 'c'};
    IQZBuffer* pGot = nullptr;

    ASSERT_EQ(SetBufferPropertyCCF(pValues, "raw", bytes, 3, &m_context), QZR_OK);
    ASSERT_EQ(pValues->GetPropertyBuffer("raw", pGot), QZR_OK);
    EXPECT_EQ(ContentText(pGot), "abc");
    pGot->Release();
    EXPECT_EQ(SetBufferPropertyCCF(pValues, "raw", bytes, 0, &m_context), QZR_FAIL);
    EXPECT_EQ(SetBufferPropertyCCF(pValues, nullptr, bytes, 3, &m_context), QZR_FAIL);

    ASSERT_EQ(SetCStringPropertyCCF(pValues, "s", "text", &m_context), QZR_OK);
    ASSERT_EQ(pValues->GetPropertyCString("s", pGot), QZR_OK);
    EXPECT_EQ(ContentText(pGot), std::string("text", 5));
    pGot->Release();
    ASSERT_EQ(SetCStringPropertyCCF(pValues, "sb", "text", &m_context, true), QZR_OK);
    EXPECT_EQ(pValues->GetPropertyCString("sb", pGot), QZR_FAIL);
    ASSERT_EQ(pValues->GetPropertyBuffer("sb", pGot), QZR_OK);
    pGot->Release();
    EXPECT_EQ(SetCStringPropertyCCF(pValues, "s", nullptr, &m_context), QZR_FAIL);

    ASSERT_EQ(SetCStringPropertyCCFWithNullTerm(pValues, "t", bytes, 2, &m_context), QZR_OK);
    ASSERT_EQ(pValues->GetPropertyCString("t", pGot), QZR_OK);
    EXPECT_EQ(ContentText(pGot), std::string("ab", 3));
    pGot->Release();
    EXPECT_EQ(SetCStringPropertyCCFWithNullTerm(pValues, "t", bytes, 0, &m_context), QZR_FAIL);
    m_context.m_bShareBuffers = true;
    EXPECT_EQ(SetCStringPropertyCCFWithNullTerm(pValues, "u", bytes, 2, &m_context), QZR_OUTOFMEMORY);
    pValues->Release();
}

TEST_F(FactoryConveniencesTest, CloneSharesBuffersAndSkipsObjects)
{
    IQZValues* pValues = nullptr;
    ASSERT_EQ(CreateValuesCCF(pValues, &m_context), QZR_OK);
    pValues->SetPropertyULONG32("n", 7);
    SetCStringPropertyCCF(pValues, "s", "v", &m_context);
    SetBufferPropertyCCF(pValues, "b", reinterpret_cast<const uint8_t*>("xy"), 2, &m_context);
    IQZBuffer* pObject = Placeholder();
    static_cast<IQZValues2*>(pValues)->SetPropertyObject("o", pObject);

    EXPECT_EQ(CloneHeader(nullptr, &m_context), nullptr);
    EXPECT_EQ(CloneHeader(pValues, nullptr), nullptr);
    IQZValues* pClone = CloneHeader(pValues, &m_context);
    ASSERT_NE(pClone, nullptr);
    uint32_t ulValue = 0;
    EXPECT_EQ(pClone->GetPropertyULONG32("n", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 7u);
    IQZBuffer* pOriginal = nullptr;
    IQZBuffer* pCopy = nullptr;
    pValues->GetPropertyCString("s", pOriginal);
    ASSERT_EQ(pClone->GetPropertyCString("s", pCopy), QZR_OK);
    EXPECT_EQ(pOriginal, pCopy);
    pOriginal->Release();
    pCopy->Release();
    ASSERT_EQ(pClone->GetPropertyBuffer("b", pCopy), QZR_OK);
    pCopy->Release();
    IUnknown* pGot = nullptr;
    EXPECT_EQ(static_cast<IQZValues2*>(pClone)->GetPropertyObject("o", pGot), QZR_FAIL);
    pClone->Release();
    m_context.m_bRefuse = true;
    EXPECT_EQ(CloneHeader(pValues, &m_context), nullptr);
    pValues->Release();
    EXPECT_EQ(pObject->Release(), 0u);
}

}  // namespace
