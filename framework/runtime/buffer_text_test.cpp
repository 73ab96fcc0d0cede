#include "framework/runtime/buffer_text.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_list.h"

namespace {

class BufferTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pContext = new CQZMiniCCF;
        m_pContext->AddRef();
    }
    void TearDown() override { m_pContext->Release(); }

    std::string Text(IQZBuffer* buffer)
    {
        const std::string text(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
        EXPECT_EQ('\0', text.back());
        return text.substr(0, text.size() - 1);
    }

    CQZMiniCCF* m_pContext = nullptr;
};

TEST_F(BufferTextTest, CappedFileList)
{
    IQZBuffer* list = nullptr;
    ASSERT_EQ(QZR_OK, AddFileToFileListWithCap("a", 1, "/dir", list, m_pContext));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ("a,1", Text(list));
    AddFileToFileListWithCap("b", 2, "/dir", list, m_pContext);
    AddFileToFileListWithCap("c", 3, "/dir", list, m_pContext);
    EXPECT_EQ("c,3;b,2;a,1", Text(list));

    const uint8_t start[] = "a,1;b,2;c,3";
    ASSERT_EQ(QZR_OK, list->Set(start, sizeof start));
    ASSERT_EQ(QZR_OK, AddFileToFileListWithCap("d", 4, "/dir", list, m_pContext));
    EXPECT_EQ("d,4;a,1;b,2", Text(list));
    ASSERT_EQ(QZR_OK, AddFileToFileListWithCap("B", 5, "/dir", list, m_pContext));
    EXPECT_EQ("B,5;d,4;a,1", Text(list));
    ASSERT_EQ(QZR_OK, AddFileToFileListWithCap("a", 4294967295u, nullptr, list, m_pContext));
    EXPECT_EQ("a,4294967295;B,5;d,4", Text(list));
    list->Release();
}

TEST_F(BufferTextTest, SharedListBufferReportsTheRefusal)
{
    IQZBuffer* list = nullptr;
    ASSERT_EQ(QZR_OK, AddFileToFileListWithCap("a", 1, "/dir", list, m_pContext));
    list->AddRef();
    EXPECT_EQ(QZR_UNEXPECTED, AddFileToFileListWithCap("b", 2, "/dir", list, m_pContext));
    EXPECT_EQ("a,1", Text(list));
    list->Release();
    list->Release();
}

TEST_F(BufferTextTest, SaveStringToHeader)
{
    IQZValues* values = nullptr;
    ASSERT_EQ(QZR_OK, CreateValuesCCF(values, m_pContext));
    ASSERT_EQ(QZR_OK, SaveStringToHeader(values, "Title", "hello", m_pContext));
    IQZBuffer* stored = nullptr;
    ASSERT_EQ(QZR_OK, values->GetPropertyBuffer("Title", stored));
    EXPECT_EQ("hello", Text(stored));
    stored->Release();
    EXPECT_EQ(QZR_OK, SaveStringToHeader(nullptr, "Title", "x", m_pContext));
    values->Release();
}

TEST_F(BufferTextTest, ContextWithoutFactoryGivesTheFactoryFailure)
{
    IQZList* notAFactory = new CQZList(nullptr);
    notAFactory->AddRef();
    IQZBuffer* probe = nullptr;
    const QZRESULT expected = CreateBufferCCF(probe, notAFactory);
    ASSERT_TRUE(QZ_FAILED(expected));
    EXPECT_EQ(expected, SaveStringToHeader(nullptr, "Title", "x", notAFactory));
    IQZBuffer* list = nullptr;
    EXPECT_EQ(expected, AddFileToFileListWithCap("a", 1, "/dir", list, notAFactory));
    EXPECT_EQ(nullptr, list);
    notAFactory->Release();
}

} // namespace
