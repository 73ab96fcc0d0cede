/*
 * Exercises the packed form, the sharing rule and interface queries of the time-stamped buffer,
 * and the text form of GUIDs. The buffer tests count references by hand and end by expecting
 * Release to answer 0, which shows that no call in between kept or lost one.
 */
#include "framework/runtime/qz_time_stamped_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/qz_guid.h"

namespace {

// The caller owns the one reference; the terminating NUL of data is not stored.
IQZTimeStampedBuffer* MakeBuffer(uint32_t stamp, const char* data)
{
    auto* buffer = new CQZTimeStampedBuffer;
    buffer->AddRef();
    buffer->SetTimeStamp(stamp);
    buffer->Set(reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(std::strlen(data)));
    return buffer;
}

TEST(CQZTimeStampedBufferTest, PackAndUnPack)
{
    IQZTimeStampedBuffer* buffer = MakeBuffer(0x01020304, "AB");
    uint32_t written = 0;
    CQZTimeStampedBuffer::Pack(buffer, nullptr, 0, written);
    EXPECT_EQ(6u, written);

    char packed[6] = {};
    written = 0;
    CQZTimeStampedBuffer::Pack(buffer, packed, sizeof packed, written);
    EXPECT_EQ(6u, written);
    // The stamp 0x01020304 is stored lowest byte first, hence 4, 3, 2, 1.
    EXPECT_EQ((std::vector<char>{4, 3, 2, 1, 'A', 'B'}), std::vector<char>(packed, packed + 6));

    // Five bytes hold the stamp but leave one for two data bytes, so the data is left out whole
    // and written is 4. With three bytes not even the stamp fits.
    char shortDst[5] = {};
    written = 0;
    CQZTimeStampedBuffer::Pack(buffer, shortDst, sizeof shortDst, written);
    EXPECT_EQ(4u, written);
    written = 0;
    CQZTimeStampedBuffer::Pack(buffer, shortDst, 3, written);
    EXPECT_EQ(0u, written);
    CQZTimeStampedBuffer::Pack(nullptr, packed, sizeof packed, written);
    EXPECT_EQ(0u, written);

    IQZTimeStampedBuffer* copy = nullptr;
    CQZTimeStampedBuffer::UnPack(copy, packed, 6);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0x01020304u, copy->GetTimeStamp());
    void* unknown = nullptr;
    ASSERT_EQ(QZR_OK, copy->QueryInterface(IID_IQZBuffer, &unknown));
    auto* bytes = static_cast<IQZBuffer*>(unknown);
    ASSERT_EQ(2u, bytes->GetSize());
    EXPECT_EQ('A', bytes->GetBuffer()[0]);
    EXPECT_EQ('B', bytes->GetBuffer()[1]);
    bytes->Release();
    // Both interfaces share one count, so releasing bytes and then copy brings it to 0.
    EXPECT_EQ(0u, copy->Release());

    // Starting from a non-null pointer proves that UnPack clears the output even when it refuses
    // the input.
    IQZTimeStampedBuffer* none = buffer;
    CQZTimeStampedBuffer::UnPack(none, packed, 4);
    EXPECT_EQ(nullptr, none);
    none = buffer;
    CQZTimeStampedBuffer::UnPack(none, nullptr, 6);
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(0u, buffer->Release());
}

TEST(CQZTimeStampedBufferTest, SharedBufferRefusesChanges)
{
    auto* buffer = new CQZTimeStampedBuffer;
    buffer->AddRef();
    const uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(QZR_OK, buffer->Set(data, 3));
    // The second reference makes the buffer shared; both changes must fail and leave the three
    // bytes alone.
    buffer->AddRef();
    EXPECT_EQ(QZR_UNEXPECTED, buffer->Set(data, 1));
    EXPECT_EQ(QZR_UNEXPECTED, buffer->SetSize(1));
    EXPECT_EQ(3u, buffer->GetSize());
    buffer->Release();

    // With a single reference again, growing works and keeps the old bytes, so index 2 still holds
    // 3.
    ASSERT_EQ(QZR_OK, buffer->SetSize(5));
    EXPECT_EQ(5u, buffer->GetSize());
    EXPECT_EQ(3, buffer->GetBuffer()[2]);
    uint8_t* block = buffer->GetBuffer();
    ASSERT_EQ(QZR_OK, buffer->SetSize(2));
    // The same address shows that shrinking does not reallocate.
    EXPECT_EQ(block, buffer->GetBuffer());
    uint8_t* got = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(QZR_OK, buffer->Get(got, size));
    EXPECT_EQ(block, got);
    EXPECT_EQ(2u, size);

    void* unknown = nullptr;
    ASSERT_EQ(QZR_OK, buffer->QueryInterface(IID_IQZTimeStampedBuffer, &unknown));
    static_cast<IQZTimeStampedBuffer*>(unknown)->Release();
    EXPECT_EQ(QZR_NOINTERFACE, buffer->QueryInterface(IID_IQZBuffer2, &unknown));
    EXPECT_EQ(0u, buffer->Release());
}

TEST(CQZGUIDTest, TextForm)
{
    CQZGUID id(IID_IQZBuffer);
    // The text has 8 + 1 + 4 + 1 + 4 + 1 + 16 = 35 characters, so 36 with the NUL is the smallest
    // size accepted and 35 is refused.
    char text[36];
    ASSERT_TRUE(id.Get(text, 36));
    EXPECT_STREQ("00001300-0901-11D1-8B0600A024406D59", text);
    EXPECT_FALSE(id.Get(text, 35));
    EXPECT_FALSE(id.IsNull());
    EXPECT_TRUE(CQZGUID(GUID_NULL).IsNull());

    char wide[40];
    ASSERT_TRUE(CQZGUID(IID_IQZValues2).Get(wide, sizeof wide));
    EXPECT_STREQ("7AE64D81-C5AB-4B0A-94F2B4D6DD2BDA7A", wide);
}

} // namespace
