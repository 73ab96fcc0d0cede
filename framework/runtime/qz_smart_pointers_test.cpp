#include "framework/runtime/qz_smart_pointers.h"

#include <gtest/gtest.h>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_header.h"

namespace {

TEST(SmartPointersTest, AssignmentAsksForTheInterfaceAndHoldsOneReference)
{
    IUnknown* header = nullptr;
    ASSERT_EQ(CQZHeader::CreateInstance(nullptr, &header), QZR_OK);
    {
        _CIQZValues_SP values;
        EXPECT_FALSE(values.IsValid());
        values = header;
        ASSERT_TRUE(values.IsValid());
        EXPECT_EQ(values->SetPropertyULONG32("n", 7), QZR_OK);
        EXPECT_EQ(header->AddRef(), 3u);
        header->Release();

        _CIQZBuffer_SP buffer;
        buffer = header;
        EXPECT_FALSE(buffer.IsValid());

        values = nullptr;
        EXPECT_FALSE(values.IsValid());
        EXPECT_EQ(header->AddRef(), 2u);
        header->Release();
        values = header;
    }
    EXPECT_EQ(header->Release(), 0u);
}

TEST(SmartPointersTest, PtrReferenceTakesANewReference)
{
    _CIQZBuffer_SP holder;
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    *holder.ptr_reference() = buffer;
    EXPECT_TRUE(holder.IsValid());
    EXPECT_EQ(holder->GetSize(), 0u);
    holder.Release();
    EXPECT_FALSE(holder.IsValid());
}

TEST(SmartPointersTest, UnknownHolderCopiesAndSelfAssigns)
{
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    IUnknown* unknown = static_cast<IQZBuffer*>(buffer);
    {
        _CIUnknown_WP a(unknown);
        _CIUnknown_WP b;
        EXPECT_EQ(b.wrapped_ptr(), nullptr);
        b = a;
        EXPECT_EQ(b.wrapped_ptr(), unknown);
        const _CIUnknown_WP& same = b;
        b = same;
        EXPECT_EQ(buffer->AddRef(), 4u);
        buffer->Release();
    }
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(checkMmxAvailablity(), 0);
}

} // namespace
