// The cache entry's header bytes: a round trip keeps the pairs in order, the exact bytes of a
// small set and of an empty one, and bytes that lie about their lengths are refused.
#include "framework/sources/httpfsys/http_cache_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/net/net_test_context.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

class HTTPCacheHeadersTest : public ::testing::Test {
protected:
    void SetUp() override { context->AddRef(); }
    void TearDown() override
    {
        context->Close();
        context->Release();
    }
    std::string Serialized(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        IQZValues* pValues = nullptr;
        EXPECT_EQ(CreateValuesCCF(pValues, context), QZR_OK);
        for (const auto& pair : pairs)
            SetCStringPropertyCCF(pValues, pair.first.c_str(), pair.second.c_str(), context);
        IQZBuffer* pBuffer = nullptr;
        EXPECT_EQ(CreateHTTPCacheHeaderBuffer(pValues, context, pBuffer), QZR_OK);
        pValues->Release();
        std::string bytes(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        pBuffer->Release();
        return bytes;
    }
    // The pairs read back, or {{"failed", ""}}.
    std::vector<std::pair<std::string, std::string>> ReadBack(const std::string& bytes)
    {
        IQZBuffer* pBuffer = nullptr;
        CreateAndSetBufferCCF(pBuffer, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()), context);
        IQZValues* pValues = nullptr;
        const QZRESULT res = CreateValuesFromHTTPCacheHeaders(pBuffer, context, pValues);
        pBuffer->Release();
        if (QZ_FAILED(res)) {
            EXPECT_EQ(pValues, nullptr);
            return {{"failed", ""}};
        }
        std::vector<std::pair<std::string, std::string>> pairs;
        const char* pszName = nullptr;
        IQZBuffer* pValue = nullptr;
        for (QZRESULT got = pValues->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(got) && pszName;
             got = pValues->GetNextPropertyCString(pszName, pValue)) {
            pairs.emplace_back(pszName, reinterpret_cast<const char*>(pValue->GetBuffer()));
            QZReleaseAndNull(pValue);
        }
        pValues->Release();
        return pairs;
    }

    net_test::NetTestContext* context = new net_test::NetTestContext;
};

TEST_F(HTTPCacheHeadersTest, PairsRoundTripAndTheBytesAreAsStored)
{
    const std::vector<std::pair<std::string, std::string>> pairs = {{"Content-Type", "text/plain"}, {"ETag", "x"}};
    const std::string bytes = Serialized(pairs);
    const std::string expected = std::string("\x03\x03\x03\x03", 4) + std::string("\0\0\0\x0c", 4) + "Content-Type" +
                                 std::string("\0\0\0\x0b", 4) + std::string("text/plain\0", 11) +
                                 std::string("\0\0\0\x04", 4) + "ETag" + std::string("\0\0\0\x02", 4) +
                                 std::string("x\0", 2) + std::string(16, '\0');
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ReadBack(bytes), pairs);
    EXPECT_EQ(Serialized({}), std::string("\x03\x03\x03\x03", 4) + std::string(16, '\0'));
    EXPECT_TRUE(ReadBack(Serialized({})).empty());
}

TEST_F(HTTPCacheHeadersTest, BytesThatLieAboutTheirLengthsAreRefused)
{
    const std::string mark("\x03\x03\x03\x03", 4);
    const std::string good = Serialized({{"ETag", "x"}});
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no mark", std::string("\x03\x03\x03\x04", 4) + std::string(16, '\0')},
        {"nothing after the mark", mark},
        {"a name past the end", mark + std::string("\0\0\0\x40", 4) + "ETag"},
        {"a value past the end", mark + std::string("\0\0\0\x04", 4) + "ETag" + std::string("\xff\xff\xff\xff", 4)},
        {"a value without its NUL", mark + std::string("\0\0\0\x04", 4) + "ETag" + std::string("\0\0\0\x01", 4) + "x"},
        {"an empty value", mark + std::string("\0\0\0\x04", 4) + "ETag" + std::string(4, '\0')},
        {"a NUL in the name", mark + std::string("\0\0\0\x02", 4) + std::string("E\0", 2) +
                                   std::string("\0\0\0\x02", 4) + std::string("x\0", 2) + std::string(16, '\0')},
    };
    for (const auto& [pszWhat, bytes] : cases)
        EXPECT_EQ(ReadBack(bytes), (std::vector<std::pair<std::string, std::string>>{{"failed", ""}})) << pszWhat;
    // The zero name length is the end: the rest of the end need not be there.
    EXPECT_EQ(ReadBack(good.substr(0, good.size() - 12)),
              (std::vector<std::pair<std::string, std::string>>{{"ETag", "x"}}));
}

}  // namespace

