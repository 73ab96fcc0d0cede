#include "framework/runtime/hyper_navigate.h"

#include <gtest/gtest.h>

#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_ticks.h"

namespace {

uint64_t g_nowUs = 0;
uint64_t FakeClock() { return g_nowUs; }

class HyperNavigateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nowUs = 1'000'000'000;
        QZSetTickClock(FakeClock);
        m_pContext = new FakePreferencesContext;
        m_pContext->AddRef();
        m_pNavigate = new QZHyperNavigate;
        m_pNavigate->AddRef();
        ASSERT_EQ(m_pNavigate->Init(m_pContext), QZR_OK);
    }
    void TearDown() override
    {
        m_pNavigate->Release();
        m_pContext->Release();
        QZSetTickClock(nullptr);
    }
    static void AdvanceMs(uint64_t ms) { g_nowUs += ms * 1000; }

    FakePreferencesContext* m_pContext = nullptr;
    QZHyperNavigate* m_pNavigate = nullptr;
};

TEST_F(HyperNavigateTest, RepeatedURLIsAbsorbedFor2000Ms)
{
    ASSERT_EQ(m_pNavigate->GoToURL("rtsp://b.example/y", nullptr), QZR_OK);
    uint32_t accepted = m_pNavigate->LastAcceptedTick();
    AdvanceMs(1999);
    ASSERT_EQ(m_pNavigate->GoToURL("rtsp://b.example/y", nullptr), QZR_OK);
    EXPECT_EQ(m_pNavigate->LastAcceptedTick(), accepted);
    AdvanceMs(1);
    ASSERT_EQ(m_pNavigate->GoToURL("rtsp://b.example/y", nullptr), QZR_OK);
    EXPECT_EQ(m_pNavigate->LastAcceptedTick(), accepted + 2000);
}

TEST_F(HyperNavigateTest, DifferentURLsInQuickSuccessionAreBothAccepted)
{
    ASSERT_EQ(m_pNavigate->GoToURL("rtsp://a.example/x", nullptr), QZR_OK);
    AdvanceMs(5);
    ASSERT_EQ(m_pNavigate->GoToURL("rtsp://b.example/y", nullptr), QZR_OK);
    EXPECT_EQ(m_pNavigate->LastURL(), "rtsp://b.example/y");
    EXPECT_EQ(m_pNavigate->LastAcceptedTick(), GetTickCount());
}

TEST_F(HyperNavigateTest, PlayerTargetAndCommandURLsAreRefusedAndNotRemembered)
{
    const struct {
        const char* url;
        const char* target;
    } refused[] = {{"COMMAND:seek(10)", nullptr}, {"command:pause", "_blank"}, {"http://a.example/", "_PLAYER"},
                   {"http://a.example/", "_player"}, {nullptr, nullptr}};
    for (const auto& c : refused)
        EXPECT_EQ(m_pNavigate->GoToURL(c.url, c.target), QZR_NOTIMPL) << (c.url ? c.url : "(null)");
    EXPECT_EQ(m_pNavigate->LastURL(), "");
}

TEST_F(HyperNavigateTest, HttpURLsAreRecordedEscaped)
{
    ASSERT_EQ(m_pNavigate->GoToURL("http://a.example/my file.html", nullptr), QZR_OK);
    EXPECT_EQ(m_pNavigate->LastURL(), "http://a.example/my%20file.html");
    ASSERT_EQ(m_pNavigate->Execute("mailto:x y", "_blank", "app", "region", nullptr), QZR_OK);
    EXPECT_EQ(m_pNavigate->LastURL(), "mailto:x y");
}

TEST(HyperNavigateInitTest, NeedsAContextWithPreferences)
{
    auto* pNavigate = new QZHyperNavigate;
    pNavigate->AddRef();
    EXPECT_EQ(pNavigate->GoToURL("http://a.example/", nullptr), QZR_NOT_INITIALIZED);
    EXPECT_EQ(pNavigate->Init(nullptr), QZR_UNEXPECTED);
    auto* pContext = new FakePreferencesContext;
    pContext->AddRef();
    pContext->m_bOffersPreferences = false;
    EXPECT_EQ(pNavigate->Init(pContext), QZR_UNEXPECTED);
    EXPECT_EQ(pNavigate->GoToURL("http://a.example/", nullptr), QZR_NOT_INITIALIZED);
    pContext->m_bOffersPreferences = true;
    EXPECT_EQ(pNavigate->Init(pContext), QZR_OK);
    EXPECT_EQ(pNavigate->GoToURL("http://a.example/", nullptr), QZR_OK);
    pNavigate->Release();
    pContext->Release();
}

TEST(ThreadHyperNavigateTest, DirectModePassesRequestsToTheInnerNavigator)
{
    auto* pThreaded = new QZThreadHyperNavigate;
    pThreaded->AddRef();
    EXPECT_EQ(pThreaded->GoToURL(nullptr, nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(pThreaded->GoToURL("http://a.example/", nullptr), QZR_NOT_INITIALIZED);
    EXPECT_EQ(pThreaded->Init(nullptr), QZR_UNEXPECTED);
    auto* pContext = new FakePreferencesContext;
    pContext->AddRef();
    ASSERT_EQ(pThreaded->Init(pContext), QZR_OK);
    EXPECT_EQ(pThreaded->Execute("http://a.example/b c", nullptr, nullptr, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(pThreaded->Inner()->LastURL(), "http://a.example/b%20c");
    EXPECT_EQ(pThreaded->GoToURL("http://a.example/", "_Player"), QZR_NOTIMPL);
    void* pOut = nullptr;
    ASSERT_EQ(pThreaded->QueryInterface(IID_IQZHyperNavigate2, &pOut), QZR_OK);
    static_cast<IQZHyperNavigate2*>(pOut)->Release();
    pThreaded->Stop();
    EXPECT_EQ(pThreaded->Inner(), nullptr);
    pThreaded->Release();
    pContext->Release();
}

}  // namespace
