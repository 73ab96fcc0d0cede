/*
 * Checks the cloning functions against the small class factory, which the fixture shares with the
 * helpers that build source buffers. The tests look at three things: the bytes are equal, the
 * buffers are different objects, and the reference counts and out parameters are as expected after
 * success and after failure.
 */
#include "framework/runtime/value_cloning.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"

namespace {

class ValueCloningTest : public ::testing::Test {
protected:
    // The fixture holds one reference for the length of a test and its destructor gives it back,
    // so objects made through the factory should be released within the test body.
    ValueCloningTest() { m_pFactory->AddRef(); }
    ~ValueCloningTest() override { m_pFactory->Release(); }

    IQZBuffer* Buffer(const std::string& bytes)
    {
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()), m_pFactory);
        return buffer;
    }
    // Takes the length from the buffer, not from a NUL, so zero bytes inside or at the end count
    // in comparisons.
    static std::string Bytes(IQZBuffer* buffer)
    {
        return std::string(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
    }

    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
};

TEST_F(ValueCloningTest, BufferCloneIsACopyReplacingTheOutParameter)
{
    IQZBuffer* source = Buffer("abc");
    IQZBuffer* previous = Buffer("old");
    // Two references now exist, one for previous and one for clone. The cloning must release
    // exactly one of them, which is why the later Release on previous is expected to answer 0.
    previous->AddRef();
    IQZBuffer* clone = previous;
    ASSERT_EQ(CloneIQZBuffer(source, m_pFactory, clone), QZR_OK);
    EXPECT_NE(clone, source);
    EXPECT_EQ(Bytes(clone), "abc");
    EXPECT_EQ(previous->Release(), 0u);
    // Changing the source afterwards shows that the clone has its own storage and not just another
    // object over the same bytes.
    source->GetBuffer()[0] = 'X';
    EXPECT_EQ(Bytes(clone), "abc");

    IQZBuffer* untouched = clone;
    EXPECT_EQ(CloneIQZBuffer(nullptr, m_pFactory, clone), QZR_FAIL);
    EXPECT_EQ(CloneIQZBuffer(source, nullptr, clone), QZR_FAIL);
    EXPECT_EQ(clone, untouched);
    clone->Release();
    source->Release();
}

TEST_F(ValueCloningTest, CloneAndSetStoresByKind)
{
    IQZValues* target = nullptr;
    ASSERT_EQ(CreateValuesCCF(target, m_pFactory), QZR_OK);
    // The length of 5 takes in the terminating NUL, which lets the stored string be read with
    // EXPECT_STREQ below.
    IQZBuffer* source = Buffer(std::string("text", 5));
    EXPECT_EQ(CloneAndSetIQZBuffer(source, m_pFactory, target, "AsBuffer", 1), QZR_OK);
    EXPECT_EQ(CloneAndSetIQZBuffer(source, m_pFactory, target, "AsString", 2), QZR_OK);
    EXPECT_EQ(CloneAndSetIQZBuffer(source, m_pFactory, target, "Other", 3), QZR_FAIL);
    EXPECT_EQ(CloneAndSetIQZBuffer(source, m_pFactory, target, nullptr, 1), QZR_FAIL);
    EXPECT_EQ(CloneAndSetIQZBuffer(source, m_pFactory, nullptr, "x", 1), QZR_FAIL);

    IQZBuffer* stored = nullptr;
    ASSERT_EQ(target->GetPropertyBuffer("AsBuffer", stored), QZR_OK);
    EXPECT_NE(stored, source);
    stored->Release();
    ASSERT_EQ(target->GetPropertyCString("AsString", stored), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(stored->GetBuffer()), "text");
    stored->Release();
    // The refused kind 3 must not have left a property behind under its name.
    EXPECT_NE(target->GetPropertyBuffer("Other", stored), QZR_OK);
    source->Release();
    target->Release();
}

TEST_F(ValueCloningTest, ValuesCloneSharesNoBuffer)
{
    IQZValues* source = nullptr;
    ASSERT_EQ(CreateValuesCCF(source, m_pFactory), QZR_OK);
    source->SetPropertyULONG32("Width", 640);
    source->SetPropertyULONG32("Height", 480);
    SetCStringPropertyCCF(source, "Title", "Movie", m_pFactory);
    SetCStringPropertyCCF(source, "Author", "Someone", m_pFactory);
    SetBufferPropertyCCF(source, "Opaque", reinterpret_cast<const uint8_t*>("\x01\x02"), 2, m_pFactory);

    IQZValues* clone = nullptr;
    ASSERT_EQ(CloneIQZValues(source, m_pFactory, clone), QZR_OK);
    ASSERT_NE(clone, nullptr);
    uint32_t number = 0;
    EXPECT_EQ(clone->GetPropertyULONG32("Width", number), QZR_OK);
    EXPECT_EQ(number, 640u);
    EXPECT_EQ(clone->GetPropertyULONG32("Height", number), QZR_OK);
    EXPECT_EQ(number, 480u);
    // Two strings are used so that the walk has to go past its first entry. Each pair must differ
    // as objects and agree in bytes, terminator included.
    for (const char* name : {"Title", "Author"}) {
        IQZBuffer* original = nullptr;
        IQZBuffer* copied = nullptr;
        ASSERT_EQ(source->GetPropertyCString(name, original), QZR_OK);
        ASSERT_EQ(clone->GetPropertyCString(name, copied), QZR_OK) << name;
        EXPECT_NE(original, copied);
        EXPECT_EQ(Bytes(original), Bytes(copied));
        original->Release();
        copied->Release();
    }
    IQZBuffer* opaque = nullptr;
    ASSERT_EQ(clone->GetPropertyBuffer("Opaque", opaque), QZR_OK);
    EXPECT_EQ(Bytes(opaque), std::string("\x01\x02", 2));
    opaque->Release();

    // The failed call must leave clone alone, since the next line still releases it.
    EXPECT_EQ(CloneIQZValues(nullptr, m_pFactory, clone), QZR_FAIL);
    clone->Release();
    source->Release();
}

}  // namespace
