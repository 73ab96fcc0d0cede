/*
 * Tests the integer helpers and the packed set readers at the edges of their input: exact lengths,
 * one byte too few, null arguments and truncation at every position. The set tests share a fixture
 * whose factory serves as the context, and whose TearDown expects its own reference to that
 * factory to be the last. Two constant inputs, one binary and one text, are read whole and then
 * cut at each length, with the lengths that still form a complete set worked out beforehand.
 */
#include "framework/runtime/packing.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"

namespace {

TEST(ByteOrderHelpers, ReadAtTheirBounds)
{
    const uint8_t be[4] = {0x00, 0x00, 0x01, 0x02};
    const uint8_t le[4] = {0x02, 0x01, 0x00, 0x00};
    // A value that none of the inputs encode, so a failed call that wrote something would show up
    // at the end of the failing group.
    uint32_t ulValue = 7;
    ASSERT_EQ(UnpackUINT32BE(be, 4, &ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 258u);
    ASSERT_EQ(UnpackUINT32LE(le, 4, &ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 258u);
    ulValue = 7;
    EXPECT_EQ(UnpackUINT32BE(be, 3, &ulValue), QZR_FAIL);
    EXPECT_EQ(UnpackUINT32LE(le, 3, &ulValue), QZR_FAIL);
    EXPECT_EQ(UnpackUINT32BE(nullptr, 4, &ulValue), QZR_FAIL);
    EXPECT_EQ(UnpackUINT32BE(be, 4, nullptr), QZR_FAIL);
    EXPECT_EQ(ulValue, 7u);

    // Different bytes throughout, so a wrong order or a skipped byte changes the result.
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint64_t ullValue = 0;
    ASSERT_EQ(UnpackUINT64LE(eight, 8, &ullValue), QZR_OK);
    EXPECT_EQ(ullValue, 0x0807060504030201ull);
    EXPECT_EQ(UnpackUINT64LE(eight, 7, &ullValue), QZR_FAIL);
    uint16_t unValue = 0;
    ASSERT_EQ(UnpackUINT16BE(eight, 2, &unValue), QZR_OK);
    EXPECT_EQ(unValue, 0x0102u);
    ASSERT_EQ(UnpackUINT16LE(eight, 2, &unValue), QZR_OK);
    EXPECT_EQ(unValue, 0x0201u);
    EXPECT_EQ(UnpackUINT16LE(eight, 1, &unValue), QZR_FAIL);
}

// Walks one cursor through the bytes and checks that a refused read leaves it in place.
TEST(ByteOrderHelpers, IncrementingFormsAdvanceOnSuccessOnly)
{
    const uint8_t bytes[7] = {0x34, 0x12, 0xAB, 0x00, 0x00, 0x00, 0x05};
    const uint8_t* pCursor = bytes;
    // Claims just two of the seven bytes, so the next 16-bit read must fail on the count although
    // more data follows.
    uint32_t ulLeft = 2;
    uint16_t unValue = 0;
    ASSERT_EQ(UnpackUINT16LEInc(&pCursor, &ulLeft, &unValue), QZR_OK);
    EXPECT_EQ(unValue, 0x1234u);
    EXPECT_EQ(pCursor, bytes + 2);
    EXPECT_EQ(ulLeft, 0u);
    EXPECT_EQ(UnpackUINT16LEInc(&pCursor, &ulLeft, &unValue), QZR_FAIL);
    EXPECT_EQ(pCursor, bytes + 2);

    // The cursor stands at offset 2, which leaves 7 - 2 = 5 bytes: one for 0xAB and four for the
    // number 5.
    ulLeft = 5;
    uint8_t ucValue = 0;
    ASSERT_EQ(UnpackUINT8Inc(&pCursor, &ulLeft, &ucValue), QZR_OK);
    EXPECT_EQ(ucValue, 0xABu);
    uint32_t ulValue = 0;
    ASSERT_EQ(UnpackUINT32BEInc(&pCursor, &ulLeft, &ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 5u);
    EXPECT_EQ(ulLeft, 0u);
    // Nothing is left now, so the reads below fail on the count or on a null argument before
    // touching the bytes.
    EXPECT_EQ(UnpackUINT32LEInc(&pCursor, &ulLeft, &ulValue), QZR_FAIL);
    EXPECT_EQ(UnpackUINT16BEInc(nullptr, &ulLeft, &unValue), QZR_FAIL);
    EXPECT_EQ(UnpackUINT16BEInc(&pCursor, nullptr, &unValue), QZR_FAIL);
    uint64_t ullValue = 0;
    EXPECT_EQ(UnpackUINT64LEInc(&pCursor, &ulLeft, &ullValue), QZR_FAIL);
}

// Checks the byte order of the writers, and that one byte too little room or a null buffer is
// refused.
TEST(ByteOrderHelpers, WritersCheckTheRoom)
{
    uint8_t bytes[4] = {};
    ASSERT_EQ(PackUINT32BE(bytes, 4, 0x01020304), QZR_OK);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(PackUINT32BE(bytes, 3, 0), QZR_FAIL);
    ASSERT_EQ(PackUINT16BE(bytes, 2, 0xA0B0), QZR_OK);
    EXPECT_EQ(bytes[0], 0xA0);
    EXPECT_EQ(bytes[1], 0xB0);
    EXPECT_EQ(PackUINT16BE(bytes, 1, 0), QZR_FAIL);
    EXPECT_EQ(PackUINT16BE(nullptr, 2, 0), QZR_FAIL);
}

// Supplies the factory used as context and helpers that read a property back as plain C++ values,
// with a marker result when the property is missing.
class PackedValuesTest : public ::testing::Test {
protected:
    void SetUp() override { m_pFactory->AddRef(); }
    // Anything that still held a reference to the factory would make this count differ from 0.
    void TearDown() override { EXPECT_EQ(m_pFactory->Release(), 0u); }

    // Unpacks a copy of the first n bytes held in a block of exactly that size, so that a
    // read past the length is caught by the address sanitizer.
    QZRESULT Unpack(const std::vector<uint8_t>& bytes, size_t n, IQZValues*& pValues)
    {
        std::unique_ptr<uint8_t[]> pExact(new uint8_t[n ? n : 1]);
        std::copy_n(bytes.begin(), n, pExact.get());
        // With n = 0 a null pointer is passed, which covers the null and the zero length case
        // together.
        return UnpackValuesCCF(pValues, n ? pExact.get() : nullptr, static_cast<uint32_t>(n), m_pFactory);
    }

    static std::string StringOf(IQZValues* pValues, const char* pszName)
    {
        IQZBuffer* pBuffer = nullptr;
        if (QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)))
            return "<none>";
        // Built from the buffer's size, not up to a NUL. The stored size counts the terminator, so
        // "hi" comes back as three characters.
        std::string text(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        pBuffer->Release();
        return text;
    }

    static std::vector<uint8_t> BufferOf(IQZValues* pValues, const char* pszName)
    {
        IQZBuffer* pBuffer = nullptr;
        if (QZ_FAILED(pValues->GetPropertyBuffer(pszName, pBuffer)))
            return {0xDE, 0xAD};
        std::vector<uint8_t> bytes(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
        pBuffer->Release();
        return bytes;
    }

    // Made without a reference; SetUp takes the first one and TearDown gives it back.
    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
};

std::vector<uint8_t> TextBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

const std::vector<uint8_t> kBinary = {'u', 'a', 0, 0x00, 0x00, 0x01, 0x00,   // a = 256
                                      'c', 'n', 0, 'h', 'i', 0,              // n = "hi"
                                      'b', 'x', 0, 0, 0, 0, 2, 0xAA, 0xBB};  // x = AA BB
// The records take 7, 6 and 9 bytes, which puts their ends at 7, 13 and 22. A change to kBinary
// has to be followed here.
const std::set<size_t> kBinaryRecordEnds = {7, 13, 22};

TEST_F(PackedValuesTest, BinaryFormReadsEveryKind)
{
    IQZValues* pValues = nullptr;
    ASSERT_EQ(Unpack(kBinary, kBinary.size(), pValues), QZR_OK);
    uint32_t ulValue = 0;
    ASSERT_EQ(pValues->GetPropertyULONG32("a", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 256u);
    EXPECT_EQ(StringOf(pValues, "n"), std::string("hi", 3));
    EXPECT_EQ(BufferOf(pValues, "x"), (std::vector<uint8_t>{0xAA, 0xBB}));
    pValues->Release();
}

// A cut on a record's end leaves a shorter but complete set, and a cut anywhere else must fail and
// hand out nothing. Length 0 fails as well.
TEST_F(PackedValuesTest, EveryTruncationOfTheBinaryFormStaysInBounds)
{
    for (size_t n = 0; n < kBinary.size(); ++n) {
        SCOPED_TRACE(n);
        IQZValues* pValues = nullptr;
        const QZRESULT res = Unpack(kBinary, n, pValues);
        if (kBinaryRecordEnds.count(n)) {
            EXPECT_EQ(res, QZR_OK);
            ASSERT_NE(pValues, nullptr);
            pValues->Release();
        } else {
            EXPECT_EQ(res, QZR_FAIL);
            EXPECT_EQ(pValues, nullptr);
        }
    }
}

TEST_F(PackedValuesTest, BinaryRecordsOfAnotherKindOrWithoutContextFail)
{
    IQZValues* pValues = nullptr;
    EXPECT_EQ(Unpack({'z', 'a', 0}, 3, pValues), QZR_FAIL);
    // The number cut to 3 bytes.
    EXPECT_EQ(Unpack({'u', 'a', 0, 0, 1, 0}, 6, pValues), QZR_FAIL);
    // A buffer whose length runs past the end.
    EXPECT_EQ(Unpack({'b', 'x', 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 8, pValues), QZR_FAIL);
    EXPECT_EQ(pValues, nullptr);

    IQZValues* pSet = nullptr;
    CreateValuesCCF(pSet, m_pFactory);
    // Offset 7 is the start of the "c" record and 13 its end, so the single readers see exactly
    // that record.
    const uint8_t* pCursor = kBinary.data() + 7;
    // Without a context no buffer can be made, and the cursor must stay for the later attempt with
    // the factory.
    EXPECT_EQ(UnpackPropertyCStringCCF(pSet, pCursor, kBinary.data() + 13, nullptr), QZR_FAIL);
    EXPECT_EQ(pCursor, kBinary.data() + 7);
    EXPECT_EQ(UnpackPropertyULONG32CCF(pSet, pCursor, kBinary.data() + 13, nullptr), QZR_FAIL);
    ASSERT_EQ(UnpackPropertyCStringCCF(pSet, pCursor, kBinary.data() + 13, m_pFactory), QZR_OK);
    EXPECT_EQ(pCursor, kBinary.data() + 13);
    // The cursor has reached the end, so there is not even a kind byte to read.
    EXPECT_EQ(UnpackPropertyBufferCCF(pSet, pCursor, kBinary.data() + 13, m_pFactory), QZR_FAIL);
    EXPECT_EQ(UnpackValuesBinaryCCF(pSet, TextBytes("[a=1]").data(), 5, m_pFactory), QZR_FAIL);
    pSet->Release();
}

TEST_F(PackedValuesTest, ResultReplacesTheCallersSetOnlyOnSuccess)
{
    IQZValues* pOld = nullptr;
    CreateValuesCCF(pOld, m_pFactory);
    // One reference belongs to pValues, this one to the test, which keeps pOld usable after it has
    // been replaced.
    pOld->AddRef();
    IQZValues* pValues = pOld;
    EXPECT_EQ(Unpack({'z'}, 1, pValues), QZR_FAIL);
    EXPECT_EQ(pValues, pOld);
    EXPECT_EQ(UnpackValuesCCF(pValues, kBinary.data(), 7, nullptr), QZR_FAIL);
    // The first 7 bytes are the complete "u" record.
    ASSERT_EQ(Unpack(kBinary, 7, pValues), QZR_OK);
    // Reliable because pOld is still alive, so the new set cannot have been given its address.
    EXPECT_NE(pValues, pOld);
    // Reaching 0 shows that the replacement released the old set exactly once and the failed calls
    // not at all.
    EXPECT_EQ(pOld->Release(), 0u);
    pValues->Release();
}

const std::string kText = R"([a=12,b="x\"y",c=AAEC])";

TEST_F(PackedValuesTest, TextFormReadsNumbersQuotedStringsAndBase64)
{
    IQZValues* pValues = nullptr;
    ASSERT_EQ(Unpack(TextBytes(kText), kText.size(), pValues), QZR_OK);
    uint32_t ulValue = 0;
    ASSERT_EQ(pValues->GetPropertyULONG32("a", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 12u);
    EXPECT_EQ(StringOf(pValues, "b"), std::string("x\"y", 4));
    // A, A, E and C stand for 0, 0, 4 and 2; their 24 bits form the bytes 00 01 02.
    EXPECT_EQ(BufferOf(pValues, "c"), (std::vector<uint8_t>{0x00, 0x01, 0x02}));
    pValues->Release();
}

TEST_F(PackedValuesTest, TextFormCases)
{
    // The refused texts lack an entry, a closing quote, a separator, an end, an "=", the opening
    // bracket or a full base64 group. In the last case the length is given so that the string
    // keeps its inner NUL, where the reader must stop.
    struct Case {
        std::string text;
        QZRESULT result;
    } cases[] = {
        {"[]", QZR_FAIL},
        {"[a=1,", QZR_OK},
        {"[a=,b=2]", QZR_OK},
        {R"([a="\\\"",b=1])", QZR_OK},
        {"[a=\"open]", QZR_FAIL},
        {"[a=\"x\"y]", QZR_FAIL},
        {"[a=12", QZR_FAIL},
        {"[a=QUJD", QZR_FAIL},
        {"[a=QUJ]", QZR_FAIL},
        {"[noequals]", QZR_FAIL},
        {"a=1]", QZR_FAIL},
        {std::string("[a=1\0,b=2]", 10), QZR_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        IQZValues* pValues = nullptr;
        EXPECT_EQ(Unpack(TextBytes(c.text), c.text.size(), pValues), c.result);
        // The accepted cases return a new set that the test owns.
        if (pValues)
            pValues->Release();
    }
}

TEST_F(PackedValuesTest, EveryTruncationOfTheTextFormStaysInBounds)
{
    // Text that ends right after "[" or a "," is a complete set.
    const std::set<size_t> complete = {1, 6, 15, kText.size()};
    // Runs up to and including the full length, which is 22 and one of the complete cases. The
    // others are 1 after "[", 6 after "[a=12," and 15 after the second comma.
    for (size_t n = 0; n <= kText.size(); ++n) {
        SCOPED_TRACE(n);
        IQZValues* pValues = nullptr;
        const QZRESULT res = Unpack(TextBytes(kText), n, pValues);
        EXPECT_EQ(res, complete.count(n) ? QZR_OK : QZR_FAIL);
        if (pValues)
            pValues->Release();
    }
}

TEST_F(PackedValuesTest, TextReaderMovesTheCursorAndReleasesOnFailure)
{
    const std::string text = "[n=5]tail";
    IQZValues* pValues = nullptr;
    CreateValuesCCF(pValues, m_pFactory);
    const char* pCursor = text.c_str();
    // The end passed in covers "tail" too, so the reader must stop at the bracket by itself.
    ASSERT_EQ(UnpackValues(pCursor, text.c_str() + text.size(), pValues, m_pFactory), QZR_OK);
    EXPECT_STREQ(pCursor, "tail");

    // Base64 needs a context to make its buffer.
    const std::string base64 = "[c=AAEC]";
    pCursor = base64.c_str();
    EXPECT_EQ(UnpackValues(pCursor, base64.c_str() + base64.size(), pValues, nullptr), QZR_OUTOFMEMORY);
    // The set made at the start is released by the failed call, so the test has nothing left to
    // release.
    EXPECT_EQ(pValues, nullptr);
    pCursor = nullptr;
    EXPECT_EQ(UnpackValues(pCursor, nullptr, pValues, m_pFactory), QZR_POINTER);
    pCursor = text.c_str();
    // pValues is null by now: good text still fails when there is no set to fill.
    EXPECT_EQ(UnpackValues(pCursor, text.c_str() + text.size(), pValues, m_pFactory), QZR_FAIL);
}

}  // namespace
