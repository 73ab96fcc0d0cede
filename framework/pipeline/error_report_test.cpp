#include "framework/pipeline/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/pipeline/pipeline_test_fakes.h"

namespace {

using pipeline_test::RecordingErrors;
using pipeline_test::TestContext;

TEST(ReportErrorTest, SendsTheFormattedTextWithSeverityThreeToTheContextsSink)
{
    auto* pContext = new TestContext;
    pContext->AddRef();
    auto* pErrors = new RecordingErrors;
    pContext->SetErrors(pErrors);

    EXPECT_EQ(ReportError(pContext, QZR_INVALID_FILE, "cannot open %s (%d)", "clip.kds", 7), QZR_OK);

    ASSERT_EQ(pErrors->m_reports.size(), 1u);
    const pipeline_test::ErrorReport& report = pErrors->m_reports[0];
    EXPECT_EQ(report.severity, 3);
    EXPECT_EQ(report.code, QZR_INVALID_FILE);
    EXPECT_EQ(report.userCode, 0u);
    EXPECT_EQ(report.text, "cannot open clip.kds (7)");
    EXPECT_FALSE(report.hasMoreInfo);
    pContext->Release();
}

TEST(ReportErrorTest, CutsALongMessageTo1023Characters)
{
    auto* pContext = new TestContext;
    pContext->AddRef();
    auto* pErrors = new RecordingErrors;
    pContext->SetErrors(pErrors);

    const std::string longText(1500, 'x');
    ReportError(pContext, QZR_FAIL, "%s!", longText.c_str());

    ASSERT_EQ(pErrors->m_reports.size(), 1u);
    EXPECT_EQ(pErrors->m_reports[0].text, std::string(1023, 'x'));
    pContext->Release();
}

TEST(ReportErrorTest, WithoutAnErrorSinkOrContextNothingIsReportedAndTheAnswerIsOk)
{
    auto* pContext = new TestContext;
    pContext->AddRef();
    EXPECT_EQ(ReportError(pContext, QZR_FAIL, "lost %d", 1), QZR_OK);
    EXPECT_EQ(ReportError(nullptr, QZR_FAIL, "lost %d", 1), QZR_OK);
    pContext->Release();
}

}  // namespace
