#include "framework/runtime/key_value_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"

namespace {

class KeyValueListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pContext = new CQZMiniCCF;
        m_pContext->AddRef();
        m_pList = new CKeyValueList;
        m_pList->AddRef();
    }
    void TearDown() override
    {
        for (IQZBuffer* b : m_buffers)
            b->Release();
        EXPECT_EQ(0u, m_pList->Release());
        m_pContext->Release();
    }

    IQZBuffer* Text(const char* text)
    {
        IQZBuffer* buffer = nullptr;
        EXPECT_EQ(QZR_OK, CreateStringBufferCCF(buffer, text, m_pContext));
        m_buffers.push_back(buffer);
        return buffer;
    }

    static std::string Of(IQZBuffer* buffer)
    {
        std::string text = reinterpret_cast<const char*>(buffer->GetBuffer());
        buffer->Release();
        return text;
    }

    std::vector<std::string> Pairs(IQZKeyValueList* list)
    {
        std::vector<std::string> pairs;
        IQZKeyValueListIter* iter = nullptr;
        EXPECT_EQ(QZR_OK, list->GetIter(iter));
        const char* key = nullptr;
        IQZBuffer* value = nullptr;
        while (QZ_SUCCEEDED(iter->GetNextPair(key, value)))
            pairs.push_back(std::string(key) + "=" + Of(value));
        iter->Release();
        return pairs;
    }

    CQZMiniCCF* m_pContext = nullptr;
    CKeyValueList* m_pList = nullptr;
    std::vector<IQZBuffer*> m_buffers;
};

TEST_F(KeyValueListTest, RepeatedKeysKeepTheirOrder)
{
    m_pList->AddKeyValue("Accept", Text("a"));
    m_pList->AddKeyValue("Host", Text("h"));
    m_pList->AddKeyValue("Accept", Text("b"));
    m_pList->AddKeyValue("accept", Text("c"));
    EXPECT_EQ((std::vector<std::string>{"Accept=a", "Host=h", "Accept=b", "accept=c"}), Pairs(m_pList));

    IQZKeyValueListIterOneKey* one = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->GetIterOneKey("ACCEPT", one));
    IQZBuffer* value = nullptr;
    std::vector<std::string> values;
    while (QZ_SUCCEEDED(one->GetNextString(value)))
        values.push_back(Of(value));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), values);
    EXPECT_EQ(QZR_FAIL, one->GetNextString(value));
    m_pList->AddKeyValue("Accept", Text("d"));
    EXPECT_EQ(QZR_FAIL, one->GetNextString(value));
    one->Release();

    ASSERT_EQ(QZR_OK, m_pList->GetPropertyCString("accept", value));
    EXPECT_EQ("a", Of(value));
    EXPECT_TRUE(m_pList->KeyExists("HOST"));
    EXPECT_FALSE(m_pList->KeyExists("Missing"));
}

TEST_F(KeyValueListTest, SetPropertyCStringReplacesTheFirstValueOnly)
{
    for (const char* v : {"1", "2", "3"})
        m_pList->AddKeyValue("Set-Cookie", Text(v));
    ASSERT_EQ(QZR_OK, m_pList->SetPropertyCString("set-cookie", Text("x")));
    EXPECT_EQ((std::vector<std::string>{"Set-Cookie=x", "Set-Cookie=2", "Set-Cookie=3"}), Pairs(m_pList));
    ASSERT_EQ(QZR_OK, m_pList->SetPropertyCString("New", Text("n")));
    EXPECT_EQ(4u, Pairs(m_pList).size());
    EXPECT_EQ(QZR_FAIL, m_pList->SetPropertyCString("New", nullptr));
    EXPECT_EQ(QZR_FAIL, m_pList->SetPropertyBuffer("New", nullptr));
}

TEST_F(KeyValueListTest, KeyExistsIgnoresTheMaps)
{
    m_pList->SetPropertyULONG32("Count", 5);
    m_pList->SetPropertyBuffer("Blob", Text("b"));
    EXPECT_FALSE(m_pList->KeyExists("Count"));
    EXPECT_FALSE(m_pList->KeyExists("Blob"));

    uint32_t number = 0;
    ASSERT_EQ(QZR_OK, m_pList->GetPropertyULONG32("COUNT", number));
    EXPECT_EQ(5u, number);
    m_pList->SetPropertyULONG32("count", 6);
    m_pList->SetPropertyULONG32("Other", 7);
    const char* name = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->GetFirstPropertyULONG32(name, number));
    EXPECT_STREQ("Count", name);
    EXPECT_EQ(6u, number);
    ASSERT_EQ(QZR_OK, m_pList->GetNextPropertyULONG32(name, number));
    EXPECT_STREQ("Other", name);
    EXPECT_EQ(QZR_FAIL, m_pList->GetNextPropertyULONG32(name, number));
    EXPECT_EQ(QZR_FAIL, m_pList->GetNextPropertyULONG32(name, number));
    EXPECT_EQ(QZR_FAIL, m_pList->GetPropertyULONG32("none", number));

    IQZBuffer* value = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->GetFirstPropertyBuffer(name, value));
    EXPECT_EQ("b", Of(value));
    EXPECT_EQ(QZR_FAIL, m_pList->GetNextPropertyBuffer(name, value));
    EXPECT_EQ(QZR_FAIL, m_pList->GetPropertyBuffer("none", value));
}

TEST_F(KeyValueListTest, StringWalkStates)
{
    const char* name = nullptr;
    IQZBuffer* value = nullptr;
    EXPECT_EQ(QZR_UNEXPECTED, m_pList->GetNextPropertyCString(name, value));
    EXPECT_EQ(QZR_FAIL, m_pList->GetFirstPropertyCString(name, value));
    m_pList->AddKeyValue("A", Text("1"));
    m_pList->AddKeyValue("A", Text("2"));
    ASSERT_EQ(QZR_OK, m_pList->GetFirstPropertyCString(name, value));
    EXPECT_EQ("1", Of(value));
    ASSERT_EQ(QZR_OK, m_pList->GetNextPropertyCString(name, value));
    EXPECT_EQ("2", Of(value));
    EXPECT_EQ(QZR_FAIL, m_pList->GetNextPropertyCString(name, value));
    EXPECT_EQ(QZR_UNEXPECTED, m_pList->GetNextPropertyCString(name, value));
}

TEST_F(KeyValueListTest, PairIteratorRestartsAndReplaces)
{
    m_pList->AddKeyValue("K", Text("1"));
    m_pList->AddKeyValue("L", Text("2"));
    IQZKeyValueListIter* iter = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->GetIter(iter));
    EXPECT_EQ(QZR_UNEXPECTED, iter->ReplaceCurr(Text("x")));
    const char* key = nullptr;
    IQZBuffer* value = nullptr;
    ASSERT_EQ(QZR_OK, iter->GetNextPair(key, value));
    value->Release();
    ASSERT_EQ(QZR_OK, iter->ReplaceCurr(Text("one")));
    ASSERT_EQ(QZR_OK, iter->GetNextPair(key, value));
    value->Release();
    EXPECT_EQ(QZR_FAIL, iter->GetNextPair(key, value));
    ASSERT_EQ(QZR_OK, iter->GetNextPair(key, value));
    EXPECT_STREQ("K", key);
    EXPECT_EQ("one", Of(value));
    iter->Release();
    EXPECT_EQ((std::vector<std::string>{"K=one", "L=2"}), Pairs(m_pList));

    IQZKeyValueListIterOneKey* one = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->GetIterOneKey("l", one));
    EXPECT_EQ(QZR_UNEXPECTED, one->ReplaceCurr(Text("y")));
    ASSERT_EQ(QZR_OK, one->GetNextString(value));
    value->Release();
    ASSERT_EQ(QZR_OK, one->ReplaceCurr(Text("two")));
    one->Release();
    EXPECT_EQ((std::vector<std::string>{"K=one", "L=two"}), Pairs(m_pList));
}

TEST_F(KeyValueListTest, IteratorOutlivesTheList)
{
    CKeyValueList* list = new CKeyValueList;
    list->AddRef();
    list->AddKeyValue("Via", Text("proxy"));
    IQZKeyValueListIter* iter = nullptr;
    list->GetIter(iter);
    IQZKeyValueListIterOneKey* one = nullptr;
    list->GetIterOneKey("via", one);
    EXPECT_EQ(0u, list->Release());
    const char* key = nullptr;
    IQZBuffer* value = nullptr;
    ASSERT_EQ(QZR_OK, iter->GetNextPair(key, value));
    EXPECT_STREQ("Via", key);
    EXPECT_EQ("proxy", Of(value));
    ASSERT_EQ(QZR_OK, one->GetNextString(value));
    EXPECT_EQ("proxy", Of(value));
    iter->Release();
    one->Release();
}

TEST_F(KeyValueListTest, AppendingOntoItselfAddsOneCopy)
{
    m_pList->AddKeyValue("A", Text("1"));
    m_pList->AddKeyValue("B", Text("2"));
    ASSERT_EQ(QZR_OK, m_pList->AppendAllListItems(m_pList));
    EXPECT_EQ((std::vector<std::string>{"A=1", "B=2", "A=1", "B=2"}), Pairs(m_pList));

    IQZKeyValueList* other = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->CreateObject(other));
    EXPECT_EQ(0u, Pairs(other).size());
    other->AddKeyValue("C", Text("3"));
    ASSERT_EQ(QZR_OK, m_pList->AppendAllListItems(other));
    EXPECT_EQ("C=3", Pairs(m_pList).back());
    other->Release();
}

TEST_F(KeyValueListTest, ImportValues)
{
    IQZValues* values = nullptr;
    ASSERT_EQ(QZR_OK, CreateValuesCCF(values, m_pContext));
    values->SetPropertyCString("Content-Type", Text("text/plain"));
    values->SetPropertyULONG32("Length", 12);
    values->SetPropertyBuffer("Body", Text("data"));
    m_pList->AddKeyValue("content-type", Text("old"));
    m_pList->SetPropertyULONG32("length", 1);
    ASSERT_EQ(QZR_OK, m_pList->ImportValues(values));
    values->Release();

    EXPECT_EQ((std::vector<std::string>{"content-type=old", "Content-Type=text/plain"}), Pairs(m_pList));
    uint32_t number = 0;
    ASSERT_EQ(QZR_OK, m_pList->GetPropertyULONG32("Length", number));
    EXPECT_EQ(12u, number);
    IQZBuffer* body = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->GetPropertyBuffer("body", body));
    EXPECT_EQ("data", Of(body));

    // Its own view imports a snapshot once.
    void* view = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->QueryInterface(IID_IQZValues, &view));
    ASSERT_EQ(QZR_OK, m_pList->ImportValues(static_cast<IQZValues*>(view)));
    static_cast<IQZValues*>(view)->Release();
    EXPECT_EQ(4u, Pairs(m_pList).size());
}

TEST_F(KeyValueListTest, AnswersBothInterfacesOnOneCount)
{
    void* values = nullptr;
    ASSERT_EQ(QZR_OK, m_pList->QueryInterface(IID_IQZValues, &values));
    void* unknown = nullptr;
    ASSERT_EQ(QZR_OK, static_cast<IQZValues*>(values)->QueryInterface(IID_IUnknown, &unknown));
    EXPECT_EQ(static_cast<void*>(static_cast<IQZKeyValueList*>(m_pList)), unknown);
    EXPECT_EQ(4u, m_pList->AddRef());
    m_pList->Release();
    static_cast<IUnknown*>(unknown)->Release();
    static_cast<IQZValues*>(values)->Release();
    EXPECT_EQ(QZR_NOINTERFACE, m_pList->QueryInterface(IID_IQZValues2, &values));
}

} // namespace
