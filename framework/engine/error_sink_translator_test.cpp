#include "framework/engine/error_sink_translator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/qz_log.h"
#include "tests/support/engine/recording_log_writer.h"

namespace {

using engine_test::LogLine;

// The category code of four characters, first character in the high byte.
uint32_t FourCC(const char* code)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(code[i]);
    return value;
}

class ErrorSinkTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        translator = new CQZErrorSinkTranslator;
        translator->AddRef();
    }
    void TearDown() override { translator->Release(); }
    engine_test::ScopedLogCapture capture;
    engine_test::RecordingLogWriter* writer = capture.writer;
    CQZErrorSinkTranslator* translator = nullptr;
};

TEST_F(ErrorSinkTranslatorTest, DebugReportsBecomeLogLinesOfTheirCodesCategoryAndLevel)
{
    struct Case {
        uint32_t userCode;
        const char* category;
        uint32_t level;
    };
    for (const Case& c : {Case{18, "ZINT", QZLOG_LEVEL3}, Case{19, "ZINT", QZLOG_LEVEL4}, Case{0, "GENE", QZLOG_LEVEL3},
                          Case{29, "BUFF", QZLOG_LEVEL3}, Case{28, "EVEN", QZLOG_LEVEL4}}) {
        SCOPED_TRACE(c.userCode);
        writer->lines.clear();
        EXPECT_EQ(translator->ErrorOccurred(7, QZR_FAIL, c.userCode, "100% said", "ignored"), QZR_OK);
        EXPECT_EQ(writer->lines, (std::vector<LogLine>{{c.level, FourCC(c.category), "100% said"}}));
    }
}

TEST_F(ErrorSinkTranslatorTest, ReportsItDoesNotHandleAreRefusedWithoutLogging)
{
    struct Case {
        const char* name;
        uint8_t severity;
        uint32_t userCode;
        const char* text;
    };
    for (const Case& c : {Case{"code 30", 7, 30, "x"}, Case{"null text", 7, 0, nullptr}, Case{"severity 6", 6, 18, "x"},
                          Case{"huge code", 7, 0xFFFFFFFF, "x"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translator->ErrorOccurred(c.severity, 0, c.userCode, c.text, nullptr), QZR_FAIL);
    }
    EXPECT_TRUE(writer->lines.empty());
}

TEST_F(ErrorSinkTranslatorTest, AnswersOnlyItsSinkInterface)
{
    IUnknown* unknown = nullptr;
    EXPECT_EQ(translator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), QZR_OK);
    unknown->Release();
    IQZErrorSink* sink = nullptr;
    EXPECT_EQ(translator->QueryInterface(IID_IQZErrorSink, reinterpret_cast<void**>(&sink)), QZR_OK);
    EXPECT_EQ(sink, static_cast<IQZErrorSink*>(translator));
    sink->Release();
    void* other = nullptr;
    EXPECT_EQ(translator->QueryInterface(IID_IQZErrorSinkControl, &other), QZR_NOINTERFACE);
}

} // namespace
