/*
 * Runs the factory through its interface ids and checks the objects it returns, their reference
 * counts and its refusals. The fixture compares the global object count before and after each
 * test, so a reference left over in a test body shows up as a failure in TearDown. Aggregation is
 * tried with a small outer object that lives on the stack.
 */
#include "framework/runtime/mini_ccf.h"

#include <gtest/gtest.h>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_list.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_time_stamped_buffer.h"
#include "framework/runtime/qz_values_interfaces.h"

namespace {

// Owns one factory reference per test and checks at the end that nothing is left alive.
class CQZMiniCCFTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the test makes objects, so that TearDown can tell whether the count has come
        // back to its starting value.
        m_lObjectsAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pFactory = new CQZMiniCCF;
        m_pFactory->AddRef();
    }
    void TearDown() override
    {
        // A result of 0 shows that nothing still holds a reference to the factory. This has to
        // come before the object count is compared.
        EXPECT_EQ(m_pFactory->Release(), 0u);
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_lObjectsAtStart);
    }
    // Returns the new object with the one reference the caller must release. The checks are EXPECT
    // because gtest's ASSERT macros only work in functions returning void.
    IUnknown* Make(const GUID& clsid)
    {
        void* pObject = reinterpret_cast<void*>(1);
        EXPECT_EQ(m_pFactory->CreateInstance(clsid, &pObject), QZR_OK);
        return static_cast<IUnknown*>(pObject);
    }

    CQZMiniCCF* m_pFactory = nullptr;
    int32_t m_lObjectsAtStart = 0;
};

// Each class id gives a new object with one reference, answering the interface asked for.
TEST_F(CQZMiniCCFTest, MakesEachOfItsClassIds)
{
    for (const GUID* pClsid : {&IID_IQZBuffer, &IID_IQZTimeStampedBuffer, &IID_IQZValues, &IID_IQZValues2,
                               &IID_IQZList, &IID_IQZMutex}) {
        IUnknown* pObject = Make(*pClsid);
        ASSERT_NE(pObject, nullptr);
        void* pSame = nullptr;
        ASSERT_EQ(pObject->QueryInterface(*pClsid, &pSame), QZR_OK);
        // Asking again for the interface the object was created with gives the same address, so
        // the pointer from CreateInstance really is that interface.
        EXPECT_EQ(pSame, pObject);
        static_cast<IUnknown*>(pSame)->Release();
        // The second reference is gone already, so reaching 0 here proves that CreateInstance
        // handed out exactly one.
        EXPECT_EQ(pObject->Release(), 0u);
    }
}

TEST_F(CQZMiniCCFTest, ObjectsWorkThroughTheirInterfaces)
{
    auto* pBuffer = static_cast<IQZBuffer*>(Make(IID_IQZBuffer));
    EXPECT_EQ(pBuffer->GetSize(), 0u);
    EXPECT_EQ(pBuffer->SetSize(40), QZR_OK);
    pBuffer->Release();

    auto* pValues2 = static_cast<IQZValues2*>(Make(IID_IQZValues2));
    void* pValues = nullptr;
    ASSERT_EQ(pValues2->QueryInterface(IID_IQZValues, &pValues), QZR_OK);
    // Written through one interface as "n" and read through the other as "N": both share one set
    // of properties, and names match without regard to case.
    static_cast<IQZValues*>(pValues)->SetPropertyULONG32("n", 3);
    uint32_t ulValue = 0;
    EXPECT_EQ(pValues2->GetPropertyULONG32("N", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 3u);
    static_cast<IQZValues*>(pValues)->Release();
    pValues2->Release();

    auto* pMutex = static_cast<IQZMutex*>(Make(IID_IQZMutex));
    EXPECT_EQ(pMutex->Lock(), QZR_OK);
    // The second lock on the same thread succeeds only with a recursive mutex; each lock then
    // needs its own unlock.
    EXPECT_EQ(pMutex->Lock(), QZR_OK);
    EXPECT_EQ(pMutex->Unlock(), QZR_OK);
    EXPECT_EQ(pMutex->Unlock(), QZR_OK);
    pMutex->Release();

    auto* pList = static_cast<IQZList*>(Make(IID_IQZList));
    EXPECT_TRUE(pList->IsEmpty());
    pList->Release();
}

TEST_F(CQZMiniCCFTest, UnknownClassIdsAnswerNoInterface)
{
    // Includes ids of real interfaces, even IID_IUnknown, which is an interface to query for but
    // not a class id the factory makes.
    for (const GUID* pClsid : {&IID_IQZPacket, &IID_IQZEvent, &IID_IQZThread, &IID_IUnknown, &GUID_NULL}) {
        // Starts from a non-null value so that the null check below proves the factory wrote to
        // the output.
        void* pObject = reinterpret_cast<void*>(1);
        EXPECT_EQ(m_pFactory->CreateInstance(*pClsid, &pObject), QZR_NOINTERFACE);
        EXPECT_EQ(pObject, nullptr);
    }
}

// The controlling object of an aggregate: it answers IUnknown itself and passes other interface
// ids on to the inner object.
class Outer : public IUnknown {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = this;
            return QZR_OK;
        }
        return m_pInner->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++m_lRefs); }
    // Only counts and never deletes, because the object lives on the test's stack. The count
    // starts at 1 for the test itself.
    uint32_t Release() override { return static_cast<uint32_t>(--m_lRefs); }

    IUnknown* m_pInner = nullptr;
    int32_t m_lRefs = 1;
};

TEST_F(CQZMiniCCFTest, OnlyPropertySetsAggregate)
{
    Outer outer;
    void* pObject = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_pFactory->CreateInstanceAggregatable(IID_IQZBuffer, &pObject, &outer), QZR_NOINTERFACE);
    EXPECT_EQ(pObject, nullptr);
    EXPECT_EQ(m_pFactory->CreateInstanceAggregatable(IID_IQZValues2, &pObject, &outer), QZR_NOINTERFACE);

    ASSERT_EQ(m_pFactory->CreateInstanceAggregatable(IID_IQZValues, &pObject, &outer), QZR_OK);
    // Must be set before the first query for another interface, since QueryInterface forwards
    // through this pointer and it is null until now.
    outer.m_pInner = static_cast<IUnknown*>(pObject);
    void* pValues = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IQZValues, &pValues), QZR_OK);
    EXPECT_EQ(outer.m_lRefs, 2);  // the aggregated set counts on its outer object
    void* pOuterAgain = nullptr;
    // Queries on an aggregated interface go back to the outer object, so asking for IUnknown
    // yields the outer one and the aggregate keeps a single identity.
    ASSERT_EQ(static_cast<IQZValues*>(pValues)->QueryInterface(IID_IUnknown, &pOuterAgain), QZR_OK);
    EXPECT_EQ(pOuterAgain, static_cast<IUnknown*>(&outer));
    static_cast<IQZValues*>(pValues)->Release();
    // The inner unknown has a count of its own, apart from the outer one, and its last release
    // frees the property set.
    EXPECT_EQ(outer.m_pInner->Release(), 0u);
}

TEST_F(CQZMiniCCFTest, AnswersTheFactoryInterface)
{
    void* pOut = nullptr;
    ASSERT_EQ(m_pFactory->QueryInterface(IID_IQZCommonClassFactory, &pOut), QZR_OK);
    EXPECT_EQ(pOut, static_cast<IQZCommonClassFactory*>(m_pFactory));
    static_cast<IUnknown*>(pOut)->Release();
    // The factory does not answer for the interfaces of the objects it makes.
    EXPECT_EQ(m_pFactory->QueryInterface(IID_IQZValues, &pOut), QZR_NOINTERFACE);
}

}  // namespace
