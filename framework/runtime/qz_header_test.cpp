/*
 * Drives the header through its interfaces: case folding, separate kinds, shared values,
 * enumeration, merging and aggregation. NewHeader and Text each return one reference that the test
 * must release. Numbers and Strings run a whole enumeration into a vector, so that order, spelling
 * and value are compared in one step. PlainValues plays a set without objects, and HeaderOuter an
 * object that aggregates a header. Where a test ends by expecting 0 from a buffer's Release, it
 * checks that the headers gave back each reference they took.
 */
#include "framework/runtime/qz_header.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/qz_buffer.h"

namespace {

IQZValues* NewHeader()
{
    IUnknown* pUnknown = nullptr;
    // The null outer makes a header that stands alone. It arrives with one reference,
    // QueryInterface adds a second, and the Release below drops the first, which leaves one for
    // the caller.
    EXPECT_EQ(CQZHeader::CreateInstance(nullptr, &pUnknown), QZR_OK);
    void* pValues = nullptr;
    EXPECT_EQ(pUnknown->QueryInterface(IID_IQZValues, &pValues), QZR_OK);
    pUnknown->Release();
    return static_cast<IQZValues*>(pValues);
}

IQZBuffer* Text(const char* psz)
{
    IQZBuffer* pBuffer = nullptr;
    EXPECT_EQ(CQZBuffer::FromCharArray(psz, &pBuffer), QZR_OK);
    return pBuffer;
}

// Restarts the number position of the set, so it must not be called in the middle of another
// number enumeration of the same set.
std::vector<std::pair<std::string, uint32_t>> Numbers(IQZValues* pValues)
{
    std::vector<std::pair<std::string, uint32_t>> all;
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    for (QZRESULT res = pValues->GetFirstPropertyULONG32(pszName, ulValue); res == QZR_OK;
         res = pValues->GetNextPropertyULONG32(pszName, ulValue))
        all.emplace_back(pszName, ulValue);
    return all;
}

std::vector<std::pair<std::string, std::string>> Strings(IQZValues* pValues)
{
    std::vector<std::pair<std::string, std::string>> all;
    const char* pszName = nullptr;
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pBuffer); res == QZR_OK;
         res = pValues->GetNextPropertyCString(pszName, pBuffer)) {
        // The text is copied before the Release, after which the buffer may be gone. It is read up
        // to a NUL, so this helper suits only buffers that hold terminated text.
        all.emplace_back(pszName, reinterpret_cast<const char*>(pBuffer->GetBuffer()));
        pBuffer->Release();
    }
    return all;
}

using Numbered = std::vector<std::pair<std::string, uint32_t>>;

TEST(CQZHeaderTest, NamesFoldCaseAndKeepTheLatestSpellingInPlace)
{
    IQZValues* pValues = NewHeader();
    pValues->SetPropertyULONG32("First", 1);
    pValues->SetPropertyULONG32("StreamNumber", 5);
    pValues->SetPropertyULONG32("Last", 9);
    uint32_t ulValue = 0;
    ASSERT_EQ(pValues->GetPropertyULONG32("STREAMNUMBER", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 5u);
    ASSERT_EQ(pValues->GetPropertyULONG32("streamnumber", ulValue), QZR_OK);
    EXPECT_EQ(Numbers(pValues), (Numbered{{"First", 1}, {"StreamNumber", 5}, {"Last", 9}}));

    // Folds to the same key as "StreamNumber", so value and spelling change while the entry stays
    // in the middle.
    pValues->SetPropertyULONG32("streamNUMBER", 6);
    EXPECT_EQ(Numbers(pValues), (Numbered{{"First", 1}, {"streamNUMBER", 6}, {"Last", 9}}));

    // Only ASCII letters fold.
    pValues->SetPropertyULONG32("\xC4x", 7);
    // In Latin-1 0xC4 and 0xE4 are one letter in upper and lower case, 0x20 apart like 'A' and
    // 'a'. KeyOf leaves both bytes alone, so the two keys differ.
    EXPECT_EQ(pValues->GetPropertyULONG32("\xE4x", ulValue), QZR_FAIL);
    // The 42 must survive the failed get, which shows that a miss does not write the out
    // parameter.
    ulValue = 42;
    EXPECT_EQ(pValues->GetPropertyULONG32("missing", ulValue), QZR_FAIL);
    EXPECT_EQ(ulValue, 42u);
    pValues->Release();
}

TEST(CQZHeaderTest, KindsAreIndependent)
{
    IQZValues* pValues = NewHeader();
    IQZBuffer* pText = Text("text");
    // Three spellings of one key go into three maps, so none of these calls replaces the value of
    // another.
    ASSERT_EQ(pValues->SetPropertyULONG32("name", 3), QZR_OK);
    ASSERT_EQ(pValues->SetPropertyCString("Name", pText), QZR_OK);
    ASSERT_EQ(pValues->SetPropertyBuffer("NAME", pText), QZR_OK);

    void* pOut = nullptr;
    ASSERT_EQ(pValues->QueryInterface(IID_IQZValuesRemove, &pOut), QZR_OK);
    auto* pRemove = static_cast<IQZValuesRemove*>(pOut);
    ASSERT_EQ(pRemove->RemoveULONG32("nAme"), QZR_OK);
    // The second removal finds nothing and still succeeds.
    EXPECT_EQ(pRemove->RemoveULONG32("nAme"), QZR_OK);
    uint32_t ulValue = 0;
    EXPECT_EQ(pValues->GetPropertyULONG32("name", ulValue), QZR_FAIL);
    IQZBuffer* pGot = nullptr;
    ASSERT_EQ(pValues->GetPropertyCString("name", pGot), QZR_OK);
    // The stored buffer itself comes back, not a copy of it.
    EXPECT_EQ(pGot, pText);
    pGot->Release();
    ASSERT_EQ(pValues->GetPropertyBuffer("name", pGot), QZR_OK);
    pGot->Release();

    // The number is already gone; this clears the C string and the buffer under the same key in
    // one call.
    ASSERT_EQ(pRemove->Remove("name"), QZR_OK);
    EXPECT_EQ(pValues->GetPropertyCString("name", pGot), QZR_FAIL);
    EXPECT_EQ(pValues->GetPropertyBuffer("name", pGot), QZR_FAIL);
    pRemove->Release();
    pValues->Release();
    // The gets were released above and the header is gone, so the test holds the last reference. A
    // higher count would mean that a pair or a getter kept one.
    EXPECT_EQ(pText->Release(), 0u);
}

TEST(CQZHeaderTest, NullValuesAreRefusedAndValuesAreShared)
{
    IQZValues* pValues = NewHeader();
    EXPECT_EQ(pValues->QueryInterface(IID_IQZValues, nullptr), QZR_POINTER);
    EXPECT_EQ(pValues->SetPropertyCString("a", nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(pValues->SetPropertyBuffer("a", nullptr), QZR_UNEXPECTED);
    void* pOut = nullptr;
    ASSERT_EQ(pValues->QueryInterface(IID_IQZValues2, &pOut), QZR_OK);
    // IQZValues2 derives from IQZValues and both sit at one address in the header, so the plain
    // pointers match.
    EXPECT_EQ(pOut, pValues);
    auto* pValues2 = static_cast<IQZValues2*>(pOut);
    EXPECT_EQ(pValues2->SetPropertyObject("a", nullptr), QZR_UNEXPECTED);
    IUnknown* pObject = nullptr;
    EXPECT_EQ(pValues2->GetPropertyObject(nullptr, pObject), QZR_INVALID_PARAMETER);

    IQZBuffer* pText = Text("before");
    pValues->SetPropertyCString("s", pText);
    // The buffer now has three references: the test's, the one in the string pair and the one in
    // the object pair.
    pValues2->SetPropertyObject("o", pText);
    // The set holds the caller's buffer itself: it is now shared and so read-only.
    EXPECT_EQ(pText->Set(reinterpret_cast<const uint8_t*>("af"), 3), QZR_UNEXPECTED);
    ASSERT_EQ(pValues2->GetPropertyObject("O", pObject), QZR_OK);
    EXPECT_EQ(pObject, static_cast<IUnknown*>(pText));
    pObject->Release();
    // Only the object pair goes; the string pair under "s" keeps its reference until the header is
    // released.
    EXPECT_EQ(pValues2->Remove("o"), QZR_OK);
    EXPECT_EQ(pValues2->GetPropertyObject("o", pObject), QZR_FAIL);
    pValues2->Release();
    pValues->Release();
    EXPECT_EQ(pText->Release(), 0u);
}

TEST(CQZHeaderTest, EnumerationOrderAndEnds)
{
    IQZValues* pValues = NewHeader();
    const char* pszName = nullptr;
    IQZBuffer* pBuffer = nullptr;
    // An empty map starts at position 0, which is also the end mark, so the first call already
    // fails.
    EXPECT_EQ(pValues->GetFirstPropertyBuffer(pszName, pBuffer), QZR_FAIL);

    IQZBuffer* pText = Text("x");
    pValues->SetPropertyBuffer("only", pText);
    ASSERT_EQ(pValues->GetFirstPropertyBuffer(pszName, pBuffer), QZR_OK);
    EXPECT_STREQ(pszName, "only");
    pBuffer->Release();
    EXPECT_EQ(pValues->GetNextPropertyBuffer(pszName, pBuffer), QZR_FAIL);
    // Asking again past the end fails again and does not start over, because the position stays 0.
    EXPECT_EQ(pValues->GetNextPropertyBuffer(pszName, pBuffer), QZR_FAIL);

    pValues->SetPropertyULONG32("a", 1);
    pValues->SetPropertyULONG32("b", 2);
    pValues->SetPropertyULONG32("c", 3);
    EXPECT_EQ(Numbers(pValues), (Numbered{{"a", 1}, {"b", 2}, {"c", 3}}));
    static_cast<IQZValues2*>(pValues)->RemoveULONG32("b");
    pValues->SetPropertyULONG32("d", 4);
    // "d" takes the place that "b" left, so after a removal the enumeration no longer follows the
    // order of insertion.
    EXPECT_EQ(Numbers(pValues), (Numbered{{"a", 1}, {"d", 4}, {"c", 3}}));
    pValues->Release();
    pText->Release();
}

TEST(CQZHeaderTest, MergeOverwritesSameNamesAndKeepsTheOthers)
{
    IQZValues* pDestination = NewHeader();
    IQZValues* pSource = NewHeader();
    IQZBuffer* pOld = Text("old");
    IQZBuffer* pNew = Text("new");
    pDestination->SetPropertyULONG32("keep", 1);
    pDestination->SetPropertyULONG32("Both", 2);
    pDestination->SetPropertyCString("s", pOld);
    // Has the same key as "Both" in the destination, so the merge replaces 2 by 20 and takes over
    // the source's spelling.
    pSource->SetPropertyULONG32("both", 20);
    pSource->SetPropertyCString("S", pNew);
    pSource->SetPropertyBuffer("bytes", pNew);
    static_cast<IQZValues2*>(pSource)->SetPropertyObject("obj", pNew);

    // Afterwards pNew has seven references: one of the test, three in source pairs and three in
    // destination pairs. pOld is back to the test's one, as its pair was replaced.
    CQZHeader::mergeHeaders(pDestination, pSource);
    // Neither call with a null side may change what is compared below.
    CQZHeader::mergeHeaders(pDestination, nullptr);
    CQZHeader::mergeHeaders(nullptr, pSource);
    EXPECT_EQ(Numbers(pDestination), (Numbered{{"keep", 1}, {"both", 20}}));
    EXPECT_EQ(Strings(pDestination), (std::vector<std::pair<std::string, std::string>>{{"S", "new"}}));
    IQZBuffer* pGot = nullptr;
    ASSERT_EQ(pDestination->GetPropertyBuffer("bytes", pGot), QZR_OK);
    EXPECT_EQ(pGot, pNew);
    pGot->Release();
    IUnknown* pObject = nullptr;
    ASSERT_EQ(static_cast<IQZValues2*>(pDestination)->GetPropertyObject("obj", pObject), QZR_OK);
    pObject->Release();

    pSource->Release();
    pDestination->Release();
    EXPECT_EQ(pOld->Release(), 0u);
    EXPECT_EQ(pNew->Release(), 0u);
}

// A property set that answers only IQZValues: objects are not merged into or out of it.
class PlainValues : public IQZValues {
public:
    // pInner is borrowed without a reference, so the inner set must outlive the use of this
    // wrapper.
    explicit PlainValues(IQZValues* pInner) : m_pInner(pInner) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IQZValues2 is not listed, so the query for it in mergeHeaders fails and the object step
        // is skipped.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZValues), QZ_QI_ENTRY(IQZValues)};
        return QIFind(entries, iid, out);
    }
    // The wrapper lives on the stack, so the counts are fixed and Release destroys nothing.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    QZRESULT SetPropertyULONG32(const char* n, uint32_t v) override { return m_pInner->SetPropertyULONG32(n, v); }
    QZRESULT GetPropertyULONG32(const char* n, uint32_t& v) override { return m_pInner->GetPropertyULONG32(n, v); }
    QZRESULT GetFirstPropertyULONG32(const char*& n, uint32_t& v) override
    {
        return m_pInner->GetFirstPropertyULONG32(n, v);
    }
    QZRESULT GetNextPropertyULONG32(const char*& n, uint32_t& v) override
    {
        return m_pInner->GetNextPropertyULONG32(n, v);
    }
    QZRESULT SetPropertyBuffer(const char* n, IQZBuffer* v) override { return m_pInner->SetPropertyBuffer(n, v); }
    QZRESULT GetPropertyBuffer(const char* n, IQZBuffer*& v) override { return m_pInner->GetPropertyBuffer(n, v); }
    QZRESULT GetFirstPropertyBuffer(const char*& n, IQZBuffer*& v) override
    {
        return m_pInner->GetFirstPropertyBuffer(n, v);
    }
    QZRESULT GetNextPropertyBuffer(const char*& n, IQZBuffer*& v) override
    {
        return m_pInner->GetNextPropertyBuffer(n, v);
    }
    QZRESULT SetPropertyCString(const char* n, IQZBuffer* v) override { return m_pInner->SetPropertyCString(n, v); }
    QZRESULT GetPropertyCString(const char* n, IQZBuffer*& v) override { return m_pInner->GetPropertyCString(n, v); }
    QZRESULT GetFirstPropertyCString(const char*& n, IQZBuffer*& v) override
    {
        return m_pInner->GetFirstPropertyCString(n, v);
    }
    QZRESULT GetNextPropertyCString(const char*& n, IQZBuffer*& v) override
    {
        return m_pInner->GetNextPropertyCString(n, v);
    }

private:
    IQZValues* m_pInner;
};

TEST(CQZHeaderTest, MergeCopiesObjectsOnlyBetweenSetsWithObjects)
{
    IQZValues* pSource = NewHeader();
    IQZValues* pDestination = NewHeader();
    IQZBuffer* pText = Text("t");
    static_cast<IQZValues2*>(pSource)->SetPropertyObject("obj", pText);
    pSource->SetPropertyULONG32("n", 1);
    PlainValues plainSource(pSource);
    // Numbers reach the inner header through the wrapper, but the wrapper answers QueryInterface
    // itself, so "obj" stays hidden although the inner header holds it.
    CQZHeader::mergeHeaders(pDestination, &plainSource);
    IUnknown* pObject = nullptr;
    EXPECT_EQ(static_cast<IQZValues2*>(pDestination)->GetPropertyObject("obj", pObject), QZR_FAIL);
    uint32_t ulValue = 0;
    EXPECT_EQ(pDestination->GetPropertyULONG32("n", ulValue), QZR_OK);
    pSource->Release();
    pDestination->Release();
    EXPECT_EQ(pText->Release(), 0u);
}

// An outer object that aggregates a header and exposes its interfaces as its own.
class HeaderOuter : public IUnknown {
public:
    // Passing this as the outer object aggregates the header. m_pInner is the header's own
    // IUnknown, counted apart from the outer, so the Release in the destructor ends the header and
    // does not come back here.
    HeaderOuter() { EXPECT_EQ(CQZHeader::CreateInstance(this, &m_pInner), QZR_OK); }
    ~HeaderOuter() { m_pInner->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IUnknown is answered with the outer pointer, so that the aggregate has one identity;
        // other interfaces come from the header.
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return QZR_OK;
        }
        return m_pInner->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++m_lRefs); }
    // Only counts; the object lives on the stack and is not deleted at 0.
    uint32_t Release() override { return static_cast<uint32_t>(--m_lRefs); }

    IUnknown* m_pInner = nullptr;
    int32_t m_lRefs = 1;
};

TEST(CQZHeaderTest, AggregatedHeaderDelegatesToItsOuterObject)
{
    HeaderOuter outer;
    void* pOut = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IQZValues, &pOut), QZR_OK);
    auto* pValues = static_cast<IQZValues*>(pOut);
    // One from the start and one that the header passed on to its outer object for the returned
    // interface.
    EXPECT_EQ(outer.m_lRefs, 2);
    ASSERT_EQ(pValues->QueryInterface(IID_IUnknown, &pOut), QZR_OK);
    // A query on the header's interface went to the outer object, which answered with itself and
    // counted to 3.
    EXPECT_EQ(pOut, static_cast<IUnknown*>(&outer));
    EXPECT_EQ(outer.m_lRefs, 3);
    pValues->SetPropertyULONG32("x", 1);
    pValues->Release();
    // Gives back the reference from the IUnknown query, whose pointer is the outer object itself.
    outer.Release();
    EXPECT_EQ(outer.m_lRefs, 1);
}

}  // namespace
