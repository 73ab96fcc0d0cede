#include "framework/sources/httpfsys/http_chunked_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HTTPChunkedRun {
    QZRESULT result = QZR_OK;
    std::string body;
    bool bComplete = false;
};

// Feeds the pieces in order, stopping at the first failure.
HTTPChunkedRun DecodeHTTPChunks(const std::vector<std::string>& pieces, uint32_t ulMax = kHTTPDefaultMaxChunkSize)
{
    HTTPChunkedDecoder decoder(ulMax);
    HTTPChunkedRun run;
    for (const std::string& piece : pieces) {
        run.result = decoder.Decode(piece.data(), static_cast<uint32_t>(piece.size()),
                                    [&run](const char* pData, uint32_t ulLength) {
                                        run.body.append(pData, ulLength);
                                        return QZR_OK;
                                    });
        if (QZ_FAILED(run.result))
            break;
    }
    run.bComplete = decoder.IsComplete();
    return run;
}

TEST(HTTPChunkedDecoderTest, BodiesInAnySplit)
{
    const std::string body = "5\r\nhello\r\n1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: x\r\n\r\n";
    const HTTPChunkedRun whole = DecodeHTTPChunks({body});
    EXPECT_EQ(whole.result, QZR_OK);
    EXPECT_EQ(whole.body, "helloabcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(whole.bComplete);
    for (size_t split = 1; split < body.size(); ++split) {
        const HTTPChunkedRun run = DecodeHTTPChunks({body.substr(0, split), body.substr(split)});
        EXPECT_EQ(run.body, whole.body) << split;
        EXPECT_TRUE(run.bComplete) << split;
    }
    std::vector<std::string> bytes;
    for (const char ch : body)
        bytes.emplace_back(1, ch);
    EXPECT_EQ(DecodeHTTPChunks(bytes).body, whole.body);

    const HTTPChunkedRun unfinished = DecodeHTTPChunks({"5\r\nhello\r\n3\r\nab"});
    EXPECT_EQ(unfinished.body, "helloab");
    EXPECT_FALSE(unfinished.bComplete);
}

TEST(HTTPChunkedDecoderTest, MalformedAndOversizedChunksAreRefused)
{
    const std::string longLine(kHTTPMaxChunkSizeLine, '1');
    struct Case {
        std::string bytes;
        QZRESULT result;
    };
    const Case cases[] = {
        {"zz\r\n", QZR_UNEXPECTED},
        {"-5\r\nhello", QZR_UNEXPECTED},
        {longLine, QZR_UNEXPECTED},
        {std::string(kHTTPMaxChunkSizeLine - 1, '0') + "\r\n", QZR_OK},
        {"ffffffff\r\nabc", QZR_UNEXPECTED},
        {"ffffffffffffffffffff\r\n", QZR_UNEXPECTED},
        {"40001\r\n", QZR_UNEXPECTED},
        {"40000\r\nabc", QZR_OK},
        {"3\r\nabcX\r\n", QZR_UNEXPECTED},
    };
    for (const Case& test : cases)
        EXPECT_EQ(DecodeHTTPChunks({test.bytes}).result, test.result) << test.bytes.substr(0, 30);
    EXPECT_EQ(DecodeHTTPChunks({"11\r\n"}, 16).result, QZR_UNEXPECTED);
}

} // namespace
