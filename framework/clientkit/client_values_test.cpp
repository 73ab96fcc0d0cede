// The client kit's value objects: buffers, flat arrays, requests, the HTML check and URL
// unescaping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/clientkit/client_buffer.h"
#include "framework/clientkit/client_request.h"
#include "framework/clientkit/flat_array.h"
#include "framework/clientkit/html_file_validator.h"
#include "framework/clientkit/unescape_url.h"
#include "framework/runtime/common_class_factory.h"

namespace {

std::string BufferText(IQZBuffer* pBuffer)
{
    return std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
}

TEST(ClientBufferTest, SetSizeKeepsLeadingBytesAndAddAppends)
{
    auto* buffer = new CQZClientBuffer;
    buffer->AddRef();
    EXPECT_EQ(buffer->Set(reinterpret_cast<const uint8_t*>("abcdef"), 6), QZR_OK);
    // Cuts the six bytes to "abc"; the Add below must then write at offset 3, giving "abcXY" with
    // nothing left of "def".
    EXPECT_EQ(buffer->SetSize(3), QZR_OK);
    EXPECT_EQ(BufferText(buffer), "abc");
    EXPECT_EQ(buffer->Add(reinterpret_cast<const uint8_t*>("XY"), 2), QZR_OK);
    EXPECT_EQ(BufferText(buffer), "abcXY");
    // Null is accepted as long as the size is 0; a size of 1 with no bytes is refused by Add and
    // Set alike.
    EXPECT_EQ(buffer->Add(nullptr, 0), QZR_OK);
    EXPECT_EQ(buffer->Add(nullptr, 1), QZR_INVALID_PARAMETER);
    EXPECT_EQ(buffer->Set(nullptr, 1), QZR_INVALID_PARAMETER);
    // Size 0 empties the buffer even though the pointer is valid, and GetBuffer then gives null.
    EXPECT_EQ(buffer->Set(reinterpret_cast<const uint8_t*>("z"), 0), QZR_OK);
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_EQ(buffer->GetBuffer(), nullptr);
    EXPECT_EQ(buffer->Release(), 0u);
}

// A new buffer holds no reference, so releasing it without AddRef must end the process with a
// message containing the header's name. GoogleTest runs the statement in a child process.
TEST(ClientBufferDeathTest, ReleaseWithoutReferenceStopsNamingTheFile)
{
    EXPECT_DEATH(
        {
            auto* buffer = new CQZClientBuffer;
            buffer->Release();
        },
        "client_buffer.h");
}

TEST(FlatArrayTest, PushRemoveGetPopAndSetAt)
{
    CQZFlatArray array(sizeof(uint32_t));
    for (uint32_t value : {10u, 20u, 30u})
        ASSERT_TRUE(array.Push(&value));
    // Removing the 20 moves 30 down from index 2 to 1, leaving two records, so index 2 is out of
    // range for GetAt and Remove.
    EXPECT_TRUE(array.Remove(1));
    uint32_t got = 0;
    EXPECT_TRUE(array.GetAt(1, &got));
    EXPECT_EQ(got, 30u);
    EXPECT_FALSE(array.GetAt(2, &got));
    EXPECT_FALSE(array.Remove(2));
    EXPECT_TRUE(array.Pop(&got));
    EXPECT_EQ(got, 30u);
    // Null discards the record: the 10 goes, and the next Pop finds the array empty.
    EXPECT_TRUE(array.Pop(nullptr));
    EXPECT_FALSE(array.Pop(&got));

    const uint32_t marker = 7;
    // Writing at index 5 of an empty array grows it to six records, and the five skipped ones must
    // read as zero.
    ASSERT_TRUE(array.SetAt(5, &marker));
    ASSERT_EQ(array.GetCount(), 6u);
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(array.GetAt(i, &got));
        EXPECT_EQ(got, 0u) << i;
    }
    uint32_t index = 0;
    EXPECT_TRUE(array.FindRecord(
        &marker, [](const void* r, const void* k) { return std::memcmp(r, k, sizeof(uint32_t)) == 0; }, 0, &index,
        &got));
    EXPECT_EQ(index, 5u);

    CQZFlatArray empty(0);
    EXPECT_FALSE(empty.SetAt(0, nullptr));
    EXPECT_FALSE(empty.Pop(nullptr));
}

// Gives each test a class factory for its requests. The member initializer at the end runs before
// the constructor body, so AddRef finds the factory already made.
class ClientRequestTest : public ::testing::Test {
protected:
    ClientRequestTest() { factory->AddRef(); }
    ~ClientRequestTest() override
    {
        factory->Close();
        factory->Release();
    }
    CQZClientRequest* Make(const char* url, const char* mime)
    {
        auto* request = new CQZClientRequest(factory, url, mime);
        request->AddRef();
        return request;
    }
    QZCommonClassFactory* factory = new QZCommonClassFactory(nullptr);
};

TEST_F(ClientRequestTest, MimeTypeLivesInTheResponseHeaders)
{
    CQZClientRequest* bare = Make("", "");
    IQZBuffer* mime = nullptr;
    // An empty type on a request without headers succeeds but creates none, so the type and the
    // headers are still reported missing.
    EXPECT_EQ(bare->SetMimeType(""), QZR_OK);
    EXPECT_EQ(bare->GetMimeType(&mime), QZR_FAIL);
    IQZValues* headers = nullptr;
    EXPECT_EQ(bare->GetResponseHeaders(headers), QZR_FAIL);
    const char* url = nullptr;
    EXPECT_EQ(bare->GetURL(url), QZR_FAIL);
    EXPECT_EQ(bare->SetURL(""), QZR_INVALID_PARAMETER);
    EXPECT_EQ(bare->GetMimeType(nullptr), QZR_INVALID_PARAMETER);
    bare->Release();

    CQZClientRequest* typed = Make("http://host/a", "video/x-kaldor");
    ASSERT_EQ(typed->GetMimeType(&mime), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(mime->GetBuffer()), "video/x-kaldor");
    QZReleaseAndNull(mime);
    // Here headers exist, so null clears the type to an empty buffer, and GetMimeType still
    // succeeds instead of failing as it does for the bare request.
    EXPECT_EQ(typed->SetMimeType(nullptr), QZR_OK);
    ASSERT_EQ(typed->GetMimeType(&mime), QZR_OK);
    EXPECT_EQ(mime->GetSize(), 0u);
    QZReleaseAndNull(mime);
    EXPECT_EQ(typed->GetURL(url), QZR_OK);
    EXPECT_STREQ(url, "http://host/a");
    typed->Release();
}

TEST_F(ClientRequestTest, HeldObjectsAndInterfaces)
{
    CQZClientRequest* request = Make("mem://x", nullptr);
    EXPECT_EQ(request->SetRequester(nullptr), QZR_INVALID_PARAMETER);
    IUnknown* got = nullptr;
    EXPECT_EQ(request->GetRequester(got), QZR_FAIL);
    EXPECT_EQ(request->SetRequester(factory), QZR_OK);
    EXPECT_EQ(request->SetRequester(factory), QZR_OK);
    ASSERT_EQ(request->GetRequester(got), QZR_OK);
    EXPECT_EQ(got, factory);
    // GetRequester and QueryInterface hand out references of their own; giving back the one on the
    // request is what lets the last Release return 0.
    got->Release();
    IQZRequestContext* context = nullptr;
    EXPECT_EQ(request->QueryInterface(IID_IQZRequestContext, reinterpret_cast<void**>(&context)), QZR_OK);
    context->Release();
    EXPECT_EQ(request->QueryInterface(IID_IQZBuffer, reinterpret_cast<void**>(&context)), QZR_NOINTERFACE);
    EXPECT_EQ(request->QueryInterface(IID_IQZRequest, nullptr), QZR_POINTER);
    EXPECT_EQ(request->Release(), 0u);
}

TEST(HTMLFileValidatorTest, Cases)
{
    struct Case {
        std::string bytes;
        bool html;
    };
    // The tag takes 6 characters, so the texts are 65537 and 65536 bytes long: one byte over the
    // limit fails although the tag comes first, and exactly 65536 passes.
    std::string large = "<HTML>" + std::string(65537 - 6, ' ');
    std::string largest = "<HTML>" + std::string(65536 - 6, ' ');
    // A tag inside a comment doesn't count, but one after the comment does, in mixed case too; a
    // space after the bracket or a tag name cut short disqualifies.
    const Case cases[] = {
        {"<!DOCTYPE html>\n<html><body></body></html>", true},
        {"<!-- <html> -->", false},
        {"<!-- <html> --><HtMl>", true},
        {"<!-- never closed <html>", false},
        {"< HTML>", false},
        {"<htm", false},
        {"plain <", false},
        {large, false},
        {largest, true},
        {"", false},
    };
    for (const Case& c : cases) {
        auto* buffer = new CQZClientBuffer;
        buffer->AddRef();
        buffer->Set(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(CQZHTMLFileValidator::IsHTMLBuffer(buffer), c.html) << c.bytes.substr(0, 30);
        buffer->Release();
    }
    EXPECT_FALSE(CQZHTMLFileValidator::IsHTMLBuffer(nullptr));
}

TEST(UnescapeURLTest, DecodesUpToTheQueryAndStopsAtTheTerminator)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // In the first case the %20 after the question mark stays as it is. Escapes cut short by the
    // end, as in "abc%" and "%4", are dropped.
    const Case cases[] = {
        {"a%20b?c%20d", "a b?c%20d"}, {"%41%6a", "Aj"}, {"abc%", "abc"}, {"%4", ""}, {"plain", "plain"},
    };
    for (const Case& c : cases) {
        // Exactly as long as the text, so that a read past the terminator shows under ASan.
        std::vector<char> text(c.in, c.in + std::strlen(c.in) + 1);
        UnescapeURLInPlace(text.data());
        EXPECT_STREQ(text.data(), c.out) << c.in;
    }
}

}  // namespace
