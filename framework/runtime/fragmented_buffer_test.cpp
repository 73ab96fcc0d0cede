#include "framework/runtime/fragmented_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pieces = std::vector<Bytes>;

IQZBuffer* FragmentBufferOf(const Bytes& bytes)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return pBuffer;
}

// A fragmented buffer that makes the buffers it needs through the context.
IQZFragmentedBuffer* NewFragmentedBuffer(IUnknown* pContext)
{
    IUnknown* pUnknown = nullptr;
    EXPECT_EQ(CQZFragmentedBuffer::CreateInstance(nullptr, &pUnknown, pContext), QZR_OK);
    void* pOut = nullptr;
    EXPECT_EQ(pUnknown->QueryInterface(IID_IQZFragmentedBuffer, &pOut), QZR_OK);
    pUnknown->Release();
    return static_cast<IQZFragmentedBuffer*>(pOut);
}

// The fragments' contents, read without joining them.
Pieces PiecesOf(IQZFragmentedBuffer* pBuffer)
{
    Pieces pieces;
    IQZEnumFragmentedBuffer* pEnum = nullptr;
    EXPECT_EQ(pBuffer->GetEnumerator(&pEnum), QZR_OK);
    IQZBuffer* pPiece = nullptr;
    while (pEnum->Next(1, &pPiece, nullptr) == QZR_OK) {
        pieces.emplace_back(pPiece->GetBuffer(), pPiece->GetBuffer() + pPiece->GetSize());
        pPiece->Release();
    }
    pEnum->Release();
    return pieces;
}

class FragmentedBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_lObjectsAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pFactory->AddRef();
        m_pBuffer = NewFragmentedBuffer(m_pFactory);
        m_pFirst = FragmentBufferOf({0, 1, 2});
        m_pSecond = FragmentBufferOf({3, 4, 5});
    }
    void TearDown() override
    {
        QZReleaseAndNull(m_pBuffer);
        EXPECT_EQ(m_pFirst->Release(), 0u);
        EXPECT_EQ(m_pSecond->Release(), 0u);
        EXPECT_EQ(m_pFactory->Release(), 0u);
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_lObjectsAtStart);
    }
    void TwoFragments()
    {
        ASSERT_EQ(m_pBuffer->Append(m_pFirst, 0, QZ_REST_OF_BUFFER), QZR_OK);
        ASSERT_EQ(m_pBuffer->Append(m_pSecond, 0, 3), QZR_OK);
    }
    IQZBuffer* AsBuffer()
    {
        void* pOut = nullptr;
        EXPECT_EQ(m_pBuffer->QueryInterface(IID_IQZBuffer, &pOut), QZR_OK);
        static_cast<IQZBuffer*>(pOut)->Release();  // the set-up reference keeps it alive
        return static_cast<IQZBuffer*>(pOut);
    }

    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
    IQZFragmentedBuffer* m_pBuffer = nullptr;
    IQZBuffer* m_pFirst = nullptr;
    IQZBuffer* m_pSecond = nullptr;
    int32_t m_lObjectsAtStart = 0;
};

TEST_F(FragmentedBufferTest, JoiningGetReplacesTheFragmentsItJoined)
{
    TwoFragments();
    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    ASSERT_EQ(m_pBuffer->Get(1, 4, pData, ulSize), QZR_OK);
    ASSERT_EQ(ulSize, 4u);
    EXPECT_EQ(Bytes(pData, pData + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(PiecesOf(m_pBuffer), (Pieces{{0}, {1, 2, 3, 4}, {5}}));
    // The same range is now read directly.
    uint8_t* pAgain = nullptr;
    ASSERT_EQ(m_pBuffer->Get(1, 4, pAgain, ulSize), QZR_OK);
    EXPECT_EQ(pAgain, pData);

    EXPECT_EQ(Bytes(AsBuffer()->GetBuffer(), AsBuffer()->GetBuffer() + AsBuffer()->GetSize()),
              (Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(PiecesOf(m_pBuffer).size(), 1u);
}

TEST_F(FragmentedBufferTest, WholeReadJoinsIntoOneFragment)
{
    TwoFragments();
    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    ASSERT_EQ(m_pBuffer->Get(0, QZ_REST_OF_BUFFER, pData, ulSize), QZR_OK);
    EXPECT_EQ(Bytes(pData, pData + ulSize), (Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(PiecesOf(m_pBuffer), (Pieces{{0, 1, 2, 3, 4, 5}}));
}

TEST_F(FragmentedBufferTest, GetWithinOneFragmentPointsIntoIt)
{
    TwoFragments();
    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    ASSERT_EQ(m_pBuffer->Get(4, 2, pData, ulSize), QZR_OK);
    EXPECT_EQ(pData, m_pSecond->GetBuffer() + 1);
    EXPECT_EQ(ulSize, 2u);
    EXPECT_EQ(m_pBuffer->GetBuffer(0, 1), m_pFirst->GetBuffer());
    EXPECT_EQ(PiecesOf(m_pBuffer).size(), 2u);

    // At or past the end: success with nothing.
    ASSERT_EQ(m_pBuffer->Get(6, 1, pData, ulSize), QZR_OK);
    EXPECT_EQ(pData, nullptr);
    EXPECT_EQ(ulSize, 0u);
    // A range past the end is cut at the end.
    ASSERT_EQ(m_pBuffer->Get(4, 100, pData, ulSize), QZR_OK);
    EXPECT_EQ(pData, m_pSecond->GetBuffer() + 1);
    EXPECT_EQ(ulSize, 2u);
    ASSERT_EQ(m_pBuffer->Get(2, 100, pData, ulSize), QZR_OK);
    EXPECT_EQ(Bytes(pData, pData + ulSize), (Bytes{2, 3, 4, 5}));
}

TEST_F(FragmentedBufferTest, InsertAppendsPadsOrSplits)
{
    TwoFragments();
    IQZBuffer* pNew = FragmentBufferOf({9, 8});
    ASSERT_EQ(m_pBuffer->Insert(pNew, 0, 2, 6), QZR_OK);
    EXPECT_EQ(PiecesOf(m_pBuffer), (Pieces{{0, 1, 2}, {3, 4, 5}, {9, 8}}));
    ASSERT_EQ(m_pBuffer->Insert(pNew, 1, 1, 11), QZR_OK);
    auto pieces = PiecesOf(m_pBuffer);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[3].size(), 3u);  // filler
    EXPECT_EQ(pieces[4], Bytes{8});
    EXPECT_EQ(AsBuffer()->GetSize(), 12u);

    ASSERT_EQ(m_pBuffer->Insert(pNew, 0, 2, 1), QZR_OK);
    pieces = PiecesOf(m_pBuffer);
    EXPECT_EQ(Pieces(pieces.begin(), pieces.begin() + 4), (Pieces{{0}, {9, 8}, {1, 2}, {3, 4, 5}}));
    // At the start of a fragment its part before is an empty window.
    ASSERT_EQ(m_pBuffer->Insert(pNew, 0, 1, 0), QZR_OK);
    pieces = PiecesOf(m_pBuffer);
    EXPECT_EQ(Pieces(pieces.begin(), pieces.begin() + 3), (Pieces{{}, {9}, {0}}));
    EXPECT_EQ(m_pBuffer->Insert(nullptr, 0, 1, 0), QZR_UNEXPECTED);
    pNew->Release();
}

TEST_F(FragmentedBufferTest, ReplaceCutsTheFragmentsAroundTheRange)
{
    TwoFragments();
    IQZBuffer* pNew = FragmentBufferOf({7, 7});
    ASSERT_EQ(m_pBuffer->Replace(pNew, 0, 4, 1), QZR_OK);
    EXPECT_EQ(PiecesOf(m_pBuffer), (Pieces{{0}, {7, 7}, {5}}));

    // Within one fragment, it is split in two.
    m_pBuffer->Release();
    m_pBuffer = NewFragmentedBuffer(m_pFactory);
    m_pBuffer->Append(m_pFirst, 0, 3);
    ASSERT_EQ(m_pBuffer->Replace(pNew, 0, 1, 1), QZR_OK);
    EXPECT_EQ(PiecesOf(m_pBuffer), (Pieces{{0}, {7}, {2}}));
    // Running past the end removes everything from the position; past the end pads.
    ASSERT_EQ(m_pBuffer->Replace(pNew, 0, 50, 1), QZR_OK);
    EXPECT_EQ(PiecesOf(m_pBuffer), (Pieces{{0}, {7, 7}}));
    ASSERT_EQ(m_pBuffer->Replace(pNew, 1, 1, 5), QZR_OK);
    auto pieces = PiecesOf(m_pBuffer);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[2].size(), 2u);
    EXPECT_EQ(pieces[3], Bytes{7});
    EXPECT_EQ(m_pBuffer->Replace(nullptr, 0, 1, 0), QZR_UNEXPECTED);
    pNew->Release();
}

TEST_F(FragmentedBufferTest, SetAndSetSizeThroughTheBufferView)
{
    IQZBuffer* pView = AsBuffer();
    const uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_EQ(pView->Set(bytes, 4), QZR_OK);
    EXPECT_EQ(pView->GetSize(), 4u);
    ASSERT_EQ(pView->SetSize(2), QZR_OK);
    EXPECT_EQ(PiecesOf(m_pBuffer), (Pieces{{1, 2}}));
    ASSERT_EQ(pView->SetSize(5), QZR_OK);
    EXPECT_EQ(pView->GetSize(), 5u);
    EXPECT_EQ(PiecesOf(m_pBuffer).size(), 2u);
    // Set on a longer buffer replaces only the first bytes.
    const uint8_t two[2] = {9, 9};
    ASSERT_EQ(pView->Set(two, 2), QZR_OK);
    EXPECT_EQ(pView->GetSize(), 5u);
    EXPECT_EQ(pView->GetBuffer()[0], 9);
    ASSERT_EQ(pView->SetSize(0), QZR_OK);
    EXPECT_TRUE(PiecesOf(m_pBuffer).empty());
    uint8_t* pData = reinterpret_cast<uint8_t*>(1);
    uint32_t ulSize = 1;
    ASSERT_EQ(pView->Get(pData, ulSize), QZR_OK);
    EXPECT_EQ(pData, nullptr);
    EXPECT_EQ(ulSize, 0u);
}

TEST_F(FragmentedBufferTest, PrependAndClampedRanges)
{
    ASSERT_EQ(m_pBuffer->Append(m_pSecond, 1, QZ_REST_OF_BUFFER), QZR_OK);
    ASSERT_EQ(m_pBuffer->Prepend(m_pFirst, 2, 10), QZR_OK);
    ASSERT_EQ(m_pBuffer->Prepend(m_pFirst, 7, 1), QZR_OK);
    EXPECT_EQ(PiecesOf(m_pBuffer), (Pieces{{}, {2}, {4, 5}}));
    EXPECT_EQ(m_pBuffer->Prepend(nullptr, 0, 1), QZR_UNEXPECTED);
    EXPECT_EQ(m_pBuffer->Append(nullptr, 0, 1), QZR_UNEXPECTED);
}

TEST_F(FragmentedBufferTest, EnumeratorWorksOnASnapshot)
{
    TwoFragments();
    IQZEnumFragmentedBuffer* pEnum = nullptr;
    ASSERT_EQ(m_pBuffer->GetEnumerator(&pEnum), QZR_OK);
    EXPECT_EQ(m_pBuffer->GetEnumerator(nullptr), QZR_POINTER);
    m_pBuffer->Append(m_pFirst, 0, 3);

    IQZBuffer* pArray[3] = {};
    uint32_t ulFetched = 0;
    EXPECT_EQ(pEnum->Next(3, nullptr, &ulFetched), QZR_POINTER);
    EXPECT_EQ(pEnum->Next(3, pArray, nullptr), QZR_POINTER);
    ASSERT_EQ(pEnum->Next(3, pArray, &ulFetched), QZR_INCOMPLETE);
    EXPECT_EQ(ulFetched, 2u);
    EXPECT_EQ(pArray[0], m_pFirst);
    EXPECT_EQ(pArray[1], m_pSecond);
    EXPECT_EQ(pArray[2], nullptr);
    pArray[0]->Release();
    pArray[1]->Release();

    EXPECT_EQ(pEnum->Reset(), QZR_OK);
    EXPECT_EQ(pEnum->Skip(1), QZR_OK);
    IQZEnumFragmentedBuffer* pClone = nullptr;
    ASSERT_EQ(pEnum->Clone(&pClone), QZR_OK);
    ASSERT_EQ(pClone->Next(1, pArray, nullptr), QZR_OK);
    EXPECT_EQ(pArray[0], m_pSecond);
    pArray[0]->Release();
    EXPECT_EQ(pEnum->Skip(1), QZR_FAIL);
    pClone->Release();
    pEnum->Release();

    ASSERT_EQ(m_pBuffer->GetEnumerator(&pEnum), QZR_OK);
    pEnum->Reset();
    m_pBuffer->Release();
    m_pBuffer = nullptr;
    EXPECT_EQ(pEnum->Skip(3), QZR_FAIL);
    pEnum->Release();
}

TEST_F(FragmentedBufferTest, EnumeratorOfAnEmptyBufferAndExactSkip)
{
    IQZEnumFragmentedBuffer* pEnum = nullptr;
    ASSERT_EQ(m_pBuffer->GetEnumerator(&pEnum), QZR_OK);
    IQZBuffer* pOne = nullptr;
    EXPECT_EQ(pEnum->Next(1, &pOne, nullptr), QZR_FAIL);
    pEnum->Release();
    TwoFragments();
    ASSERT_EQ(m_pBuffer->GetEnumerator(&pEnum), QZR_OK);
    EXPECT_EQ(pEnum->Skip(2), QZR_FAIL);
    pEnum->Release();
}

TEST_F(FragmentedBufferTest, NestedFragmentedBuffersAreCopiedWithoutJoining)
{
    IQZFragmentedBuffer* pInner = nullptr;
    pInner = NewFragmentedBuffer(m_pFactory);
    pInner->Append(m_pFirst, 0, 3);
    pInner->Append(m_pSecond, 0, 3);
    void* pInnerBuffer = nullptr;
    ASSERT_EQ(pInner->QueryInterface(IID_IQZBuffer, &pInnerBuffer), QZR_OK);
    m_pBuffer->Append(m_pSecond, 0, 3);
    // Appending the inner buffer whole keeps it as a fragment.
    m_pBuffer->Append(static_cast<IQZBuffer*>(pInnerBuffer), 0, QZ_REST_OF_BUFFER);

    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    ASSERT_EQ(m_pBuffer->Get(1, 6, pData, ulSize), QZR_OK);
    EXPECT_EQ(Bytes(pData, pData + ulSize), (Bytes{4, 5, 0, 1, 2, 3}));
    EXPECT_EQ(PiecesOf(pInner), (Pieces{{0, 1, 2}, {3, 4, 5}}));
    static_cast<IQZBuffer*>(pInnerBuffer)->Release();
    pInner->Release();
}

TEST_F(FragmentedBufferTest, WindowsStayWithinTheirParent)
{
    IQZBuffer* pParent = FragmentBufferOf({0, 1, 2, 3, 4, 5});
    ASSERT_EQ(m_pBuffer->Append(pParent, 2, 2), QZR_OK);
    IQZEnumFragmentedBuffer* pEnum = nullptr;
    ASSERT_EQ(m_pBuffer->GetEnumerator(&pEnum), QZR_OK);
    IQZBuffer* pWindow = nullptr;
    ASSERT_EQ(pEnum->Next(1, &pWindow, nullptr), QZR_OK);
    pEnum->Release();
    ASSERT_NE(pWindow, pParent);

    uint8_t* pData = nullptr;
    uint32_t ulSize = 3;
    EXPECT_EQ(pWindow->Get(pData, ulSize), QZR_INVALID_PARAMETER);
    ulSize = 0;
    ASSERT_EQ(pWindow->Get(pData, ulSize), QZR_OK);
    EXPECT_EQ(pData, pParent->GetBuffer() + 2);
    EXPECT_EQ(ulSize, 2u);

    // Writes go into the parent at the window's offset, never past the parent's end.
    const uint8_t bytes[4] = {9, 9, 9, 9};
    ASSERT_EQ(pWindow->Set(bytes, 3), QZR_OK);
    EXPECT_EQ(Bytes(pParent->GetBuffer(), pParent->GetBuffer() + 6), (Bytes{0, 1, 9, 9, 9, 5}));
    EXPECT_EQ(pWindow->Set(bytes, 5), QZR_FAIL);
    // The parent is shared, so the window cannot grow it.
    EXPECT_EQ(pWindow->SetSize(6), QZR_UNEXPECTED);
    EXPECT_EQ(pWindow->GetSize(), 3u);
    pWindow->Release();
    pParent->Release();
}

// Without a context nothing can be made: no filler, no joins, no Set, no growth.
TEST(FragmentedBufferWithoutContext, OperationsThatMakeBuffersFailOrAddNothing)
{
    IUnknown* pUnknown = nullptr;
    ASSERT_EQ(CQZFragmentedBuffer::CreateInstance(nullptr, &pUnknown), QZR_OK);
    void* pOut = nullptr;
    ASSERT_EQ(pUnknown->QueryInterface(IID_IQZFragmentedBuffer, &pOut), QZR_OK);
    auto* pFragmented = static_cast<IQZFragmentedBuffer*>(pOut);
    ASSERT_EQ(pUnknown->QueryInterface(IID_IQZBuffer, &pOut), QZR_OK);
    auto* pView = static_cast<IQZBuffer*>(pOut);
    pUnknown->Release();

    const uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(pView->Set(bytes, 2), QZR_OUTOFMEMORY);
    EXPECT_EQ(pView->SetSize(4), QZR_OUTOFMEMORY);
    EXPECT_EQ(pView->GetSize(), 0u);

    IQZBuffer* pA = FragmentBufferOf({1, 2});
    IQZBuffer* pB = FragmentBufferOf({3});
    ASSERT_EQ(pFragmented->Insert(pA, 0, 2, 5), QZR_OK);
    EXPECT_EQ(PiecesOf(pFragmented), (Pieces{{1, 2}}));
    pFragmented->Append(pB, 0, 1);
    uint8_t* pData = reinterpret_cast<uint8_t*>(1);
    uint32_t ulSize = 9;
    EXPECT_EQ(pFragmented->Get(1, 2, pData, ulSize), QZR_OUTOFMEMORY);
    EXPECT_EQ(pData, nullptr);
    EXPECT_EQ(ulSize, 0u);
    EXPECT_EQ(PiecesOf(pFragmented), (Pieces{{1, 2}, {3}}));
    pView->Release();
    EXPECT_EQ(pFragmented->Release(), 0u);
    pA->Release();
    pB->Release();
    EXPECT_EQ(CreateFragmentedBufferCCF(pFragmented, nullptr), QZR_FAIL);
}

}  // namespace
