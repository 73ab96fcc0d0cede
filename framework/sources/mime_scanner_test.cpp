#include "framework/sources/mime_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/sources/mime_header.h"

namespace {

using MimeTokens = std::vector<std::pair<std::string, int>>;

// Each step scans with its delimiter set (null: word mode).
MimeTokens ScanMime(const std::string& text, const std::vector<const char*>& sets)
{
    MIMEInputStream stream(text.data(), static_cast<uint32_t>(text.size()));
    MIMEScanner scanner(stream);
    MimeTokens tokens;
    for (const char* pszSet : sets) {
        MIMEToken token = scanner.nextToken(pszSet);
        tokens.emplace_back(token.text, token.lastChar);
    }
    return tokens;
}

TEST(MimeScannerTest, DelimitedTokensJoinFoldedLines)
{
    // A folded line continues a token already begun.
    EXPECT_EQ(ScanMime("Content-Type: text/\r\n html;x", {":", ";", ";"}),
              (MimeTokens{{"Content-Type", ':'}, {"text/html", ';'}, {"x", -1}}));
    // After a delimiter the two-character line end followed by a blank ends the empty token
    // (as the blank line ending a header block does); the next token is the continuation.
    EXPECT_EQ(ScanMime("Content-Type: text/html;\r\n charset=x", {":", ";", ";", ";"}),
              (MimeTokens{{"Content-Type", ':'}, {"text/html", ';'}, {"", '\n'}, {"charset=x", -1}}));
    // A header block ending in CR LF CR LF: the blank line is an empty token ending at 10.
    EXPECT_EQ(ScanMime("A: b\r\n\r\nbody", {":", ":", ":", ":"}),
              (MimeTokens{{"A", ':'}, {"b", '\n'}, {"", '\n'}, {"body", -1}}));
    // A lone line feed followed by a tab folds even before anything was read.
    EXPECT_EQ(ScanMime("\n\tvalue:", {":"}), (MimeTokens{{"value", ':'}}));
    // A zero byte is always a delimiter; 0xFF ends the input.
    EXPECT_EQ(ScanMime(std::string("ab\0cd\xFF" "ef", 8), {":", ":", ":"}),
              (MimeTokens{{"ab", 0}, {"cd", -1}, {"", -1}}));
    EXPECT_EQ(ScanMime("a\r\n", {":"}), (MimeTokens{{"a", '\n'}}));
}

TEST(MimeScannerTest, WordModeReadsWordsAndQuotedStrings)
{
    EXPECT_EQ(ScanMime("HTTP/1.0 200 OK\r\n", {nullptr, nullptr, nullptr, nullptr, nullptr}),
              (MimeTokens{{"HTTP/1.0", ' '}, {"200", ' '}, {"OK", '\r'}, {"", '\n'}, {"", -1}}));
    EXPECT_EQ(ScanMime("no-cache", {nullptr}), (MimeTokens{{"no", '-'}}));
    EXPECT_EQ(ScanMime("\"say \\\"hi\\\" \\n\";x", {nullptr}), (MimeTokens{{"say \"hi\" \\n", ';'}}));
    EXPECT_EQ(ScanMime("\"open", {nullptr}), (MimeTokens{{"open", -1}}));
    EXPECT_EQ(ScanMime("\"done\"", {nullptr}), (MimeTokens{{"done", -1}}));
    EXPECT_EQ(ScanMime("ab\xFF" "cd", {nullptr, nullptr}), (MimeTokens{{"ab", -1}, {"", -1}}));
    EXPECT_EQ(ScanMime("\n\rx", {nullptr, nullptr}), (MimeTokens{{"", '\n'}, {"x", -1}}));
}

TEST(MimeHeaderTest, PrintsValuesAndParameters)
{
    MIMEHeader header("Accept");
    header.addHeaderValue("a");
    auto pValue = std::make_unique<MIMEHeaderValue>();
    pValue->addParameter("b");
    pValue->addParameter("q", "1");
    header.addHeaderValue(std::move(pValue));
    std::string text = "Accept: ";
    header.asString(text);
    EXPECT_EQ(text, "Accept: a,b;q=1\r\n");

    MIMEHeaderValue* pSecond = header.getFirstHeaderValue();
    ASSERT_NE(pSecond, nullptr);
    pSecond = header.getNextHeaderValue();
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->value(), "b;q=1");
    EXPECT_EQ(header.getNextHeaderValue(), nullptr);
    std::string kept = "kept";
    pSecond->clearParameterList();
    pSecond->asString(kept);
    EXPECT_EQ(kept, "kept");
}

TEST(MimeHeaderTest, HexStringToBinary)
{
    struct Case {
        const char* text;
        uint32_t room;
        QZRESULT result;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0aFF", 4, QZR_OK, {0x0A, 0xFF}},
        {"0g", 4, QZR_FAIL, {}},
        {"abc", 4, QZR_OK, {0xAB, 0xC0}},
        {"01zz", 4, QZR_FAIL, {0x01}},
        {"", 0, QZR_OK, {}},
        // Never past the room given.
        {"010203", 2, QZR_FAIL, {0x01, 0x02}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> output(c.room + 1, 0xEE);
        EXPECT_EQ(HexStringToBinary(output.data(), c.room, c.text), c.result) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + c.bytes.size()), c.bytes) << c.text;
        EXPECT_EQ(output[c.room], 0xEE) << c.text;
    }
}

} // namespace
