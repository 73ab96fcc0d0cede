#include "framework/engine/error_sink_control.h"

#include <gtest/gtest.h>

#include "framework/engine/error_sinks_test_fakes.h"
#include "framework/runtime/registry_test_fakes.h"

namespace {

using registry_test::FakeContext;
using registry_test::FakeInterruptState;
using registry_test::FakeScheduler;

class ErrorSinkControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = new FakeContext;
        context->AddRef();
        scheduler = new FakeScheduler;
        scheduler->AddRef();
        interrupt = new FakeInterruptState;
        interrupt->AddRef();
        context->SetScheduler(scheduler);
        context->SetInterruptState(interrupt);
        control = new CQZErrorSinkControl;
        control->AddRef();
        control->Init(context);
        low = RecordingErrorSink::Make(log, "low");
        all = RecordingErrorSink::Make(log, "all");
        ASSERT_EQ(control->AddErrorSink(low, 0, 3), QZR_OK);
        ASSERT_EQ(control->AddErrorSink(all, 0, 255), QZR_OK);
    }
    void TearDown() override
    {
        control->Release();
        scheduler->RunAll();
        for (RecordingErrorSink* sink : {low, all}) {
            EXPECT_EQ(sink->m_lRefCount.load(), 1) << sink->m_name;
            sink->Release();
        }
        interrupt->Release();
        scheduler->Release();
        context->Release();
    }

    std::vector<RecordedError> log;
    FakeContext* context = nullptr;
    FakeScheduler* scheduler = nullptr;
    FakeInterruptState* interrupt = nullptr;
    CQZErrorSinkControl* control = nullptr;
    RecordingErrorSink* low = nullptr;
    RecordingErrorSink* all = nullptr;
};

TEST_F(ErrorSinkControlTest, SeverityRangesChooseTheSinks)
{
    struct Case {
        uint8_t severity;
        std::vector<std::string> sinks;
    };
    for (const Case& c : {Case{0, {"low", "all"}}, Case{3, {"low", "all"}}, Case{4, {"all"}}, Case{7, {"all"}}}) {
        SCOPED_TRACE(int(c.severity));
        log.clear();
        EXPECT_EQ(control->ErrorOccurred(c.severity, QZR_FAIL, 5, "text", "http://more"), QZR_OK);
        std::vector<std::string> reached;
        for (const RecordedError& error : log) {
            reached.push_back(error.sink);
            EXPECT_EQ(error, (RecordedError{error.sink, c.severity, static_cast<uint32_t>(QZR_FAIL), 5, "text", "http://more"}));
        }
        EXPECT_EQ(reached, c.sinks);
    }
}

TEST_F(ErrorSinkControlTest, ErrorsAtInterruptTimeWaitForTheSchedulerTurnWithEmptyTextsAsNull)
{
    interrupt->SetAtInterrupt(true);
    char text[] = "first";
    control->ErrorOccurred(4, 1, 11, text, "");
    text[0] = 'F';
    control->ErrorOccurred(4, 2, 22, nullptr, "url");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(scheduler->Waiting(), 1u);
    interrupt->SetAtInterrupt(false);
    EXPECT_EQ(scheduler->RunAll(), 1u);
    EXPECT_EQ(log, (std::vector<RecordedError>{{"all", 4, 1, 11, "first", "<null>"}, {"all", 4, 2, 22, "<null>", "url"}}));
}

TEST_F(ErrorSinkControlTest, QueuedErrorsGoOutBeforeANewerOneRaisedOutsideInterruptTime)
{
    interrupt->SetAtInterrupt(true);
    control->ErrorOccurred(4, 1, 0, "queued", nullptr);
    interrupt->SetAtInterrupt(false);
    control->ErrorOccurred(4, 2, 0, "direct", nullptr);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].userString, "queued");
    EXPECT_EQ(log[1].userString, "direct");
    EXPECT_EQ(scheduler->Waiting(), 0u) << "the pending delivery is cancelled";
    EXPECT_EQ(control->GetQueuedCount(), 0);
}

TEST_F(ErrorSinkControlTest, RemoveAndCloseDropSinksAndPendingErrors)
{
    RecordingErrorSink* stranger = RecordingErrorSink::Make(log, "stranger");
    EXPECT_EQ(control->RemoveErrorSink(stranger), QZR_FAIL);
    EXPECT_EQ(control->AddErrorSink(nullptr, 0, 9), QZR_OK);
    stranger->Release();

    EXPECT_EQ(control->RemoveErrorSink(low), QZR_OK);
    control->ErrorOccurred(1, 1, 0, "x", nullptr);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].sink, "all");

    log.clear();
    interrupt->SetAtInterrupt(true);
    control->ErrorOccurred(1, 1, 0, "pending", nullptr);
    control->Close();
    EXPECT_EQ(scheduler->Waiting(), 0u);
    EXPECT_TRUE(log.empty());
    // Only the test's and the context's references remain.
    EXPECT_EQ(interrupt->m_lRefCount.load(), 2);
    EXPECT_EQ(scheduler->m_lRefCount.load(), 2);
}

TEST_F(ErrorSinkControlTest, SinksChangedFromInsideADelivery)
{
    // all (second) is removed by low (first) and tells nothing; late starts with the next error.
    RecordingErrorSink* late = RecordingErrorSink::Make(log, "late");
    low->m_action = [&] {
        EXPECT_EQ(control->RemoveErrorSink(all), QZR_OK);
        EXPECT_EQ(control->AddErrorSink(late, 0, 9), QZR_OK);
        low->m_action = nullptr;
    };
    control->ErrorOccurred(1, 1, 0, "one", nullptr);
    control->ErrorOccurred(1, 2, 0, "two", nullptr);
    std::vector<std::string> reached;
    for (const RecordedError& error : log)
        reached.push_back(error.sink + ":" + error.userString);
    EXPECT_EQ(reached, (std::vector<std::string>{"low:one", "low:two", "late:two"}));
    ASSERT_EQ(control->AddErrorSink(all, 0, 255), QZR_OK);
    EXPECT_EQ(control->RemoveErrorSink(late), QZR_OK);
    EXPECT_EQ(late->m_lRefCount.load(), 1);
    late->Release();
}

TEST_F(ErrorSinkControlTest, ASinkReportingFromItsCallKeepsTheOrder)
{
    interrupt->SetAtInterrupt(true);
    control->ErrorOccurred(4, 1, 0, "a", nullptr);
    control->ErrorOccurred(4, 2, 0, "b", nullptr);
    interrupt->SetAtInterrupt(false);
    all->m_action = [&] {
        all->m_action = nullptr;
        control->ErrorOccurred(4, 3, 0, "from sink", nullptr);
    };
    scheduler->RunAll();
    std::vector<std::string> texts;
    for (const RecordedError& error : log)
        texts.push_back(error.userString);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "from sink"}));
}

} // namespace
