#include "framework/runtime/hyper_navigate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_thread.h"
#include "framework/runtime/qz_ticks.h"

namespace {

uint64_t g_nowUs = 0;
uint64_t NavigateFakeClock() { return g_nowUs; }

class HyperNavigateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nowUs = 1'000'000'000;
        QZSetTickClock(NavigateFakeClock);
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

// What the observer saw of one handled request.
struct Outcome {
    std::string url;
    std::optional<std::string> target;
    QZRESULT result = QZR_OK;
    std::string lastURL;
    uint32_t lastTick = 0;
    uint32_t threadId = 0;
};

// Collects the outcomes of handled requests from any thread; can hold the handling thread in
// the observer, after the outcome is recorded, until released.
class OutcomeLog {
public:
    QZNavigationObserver Observer()
    {
        return [this](const QZHyperNavigate& navigator, const char* pURL, const char* pTarget, QZRESULT result) {
            std::unique_lock<std::mutex> lock(m_mutex);
            Outcome outcome{pURL ? pURL : "",
                            pTarget ? std::optional<std::string>(pTarget) : std::nullopt,
                            result,
                            navigator.LastURL(),
                            navigator.LastAcceptedTick(),
                            QZGetCurrentThreadID()};
            m_outcomes.push_back(outcome);
            m_changed.notify_all();
            m_changed.wait_for(lock, kDeadline, [this] { return !m_bHeld; });
        };
    }
    // False when the deadline passed first.
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] { return m_outcomes.size() >= count; });
    }
    std::vector<Outcome> Outcomes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcomes;
    }
    void Hold(bool bHeld)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHeld = bHeld;
        m_changed.notify_all();
    }

private:
    static constexpr std::chrono::seconds kDeadline{10};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Outcome> m_outcomes;
    bool m_bHeld = false;
};

// A platform context that offers no preferences.
class ContextWithoutPreferences final : public IUnknown {
public:
    ContextWithoutPreferences() { m_pInner->AddRef(); }
    ~ContextWithoutPreferences() { m_pInner->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZPreferences)) {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        if (IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = static_cast<IUnknown*>(this);
            return QZR_OK;
        }
        return m_pInner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

private:
    FakePlatformContext* m_pInner = new FakePlatformContext;
};

class ThreadedHyperNavigateTest : public ::testing::Test {
protected:
    void SetUp() override { m_pContext->AddRef(); }
    void TearDown() override { m_pContext->Release(); }

    QZThreadHyperNavigate* MakeNavigator(QZHyperNavigateMode mode)
    {
        auto* pNavigate = new QZThreadHyperNavigate(mode, m_log.Observer());
        pNavigate->AddRef();
        return pNavigate;
    }

    ManualClocks m_clocks;
    OutcomeLog m_log;
    FakePlatformContext* m_pContext = new FakePlatformContext;
};

TEST_F(ThreadedHyperNavigateTest, ThreadedModeHandlesRequestsInOrderWithTheResultsOfDirectMode)
{
    const struct {
        uint32_t advanceMs;
        const char* url;
        const char* target;
        QZRESULT result;
        const char* lastURL;
        uint32_t lastTick;
    } steps[] = {
        {0, "rtsp://a.example/x", nullptr, QZR_OK, "rtsp://a.example/x", 0},
        {1999, "rtsp://a.example/x", nullptr, QZR_OK, "rtsp://a.example/x", 0},
        {0, "COMMAND:pause", nullptr, QZR_NOTIMPL, "rtsp://a.example/x", 0},
        {0, "http://a.example/", "_PLAYER", QZR_NOTIMPL, "rtsp://a.example/x", 0},
        {1, "rtsp://a.example/x", "_blank", QZR_OK, "rtsp://a.example/x", 2000},
        {5, "http://a.example/my file.html", nullptr, QZR_OK, "http://a.example/my%20file.html", 2005},
        {0, "rtsp://b.example/y", nullptr, QZR_OK, "rtsp://b.example/y", 2005},
    };
    const QZHyperNavigateMode modes[] = {QZHyperNavigateMode::Direct, QZHyperNavigateMode::Threaded};
    std::vector<Outcome> seen;
    for (QZHyperNavigateMode mode : modes) {
        const bool threaded = mode == QZHyperNavigateMode::Threaded;
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        QZThreadHyperNavigate* pNavigate = MakeNavigator(mode);
        ASSERT_EQ(pNavigate->Init(m_pContext), QZR_OK);
        const size_t before = m_log.Outcomes().size();
        const uint32_t first = GetTickCount();
        for (size_t i = 0; i < std::size(steps); ++i) {
            m_clocks.Advance(steps[i].advanceMs);
            EXPECT_EQ(pNavigate->GoToURL(steps[i].url, steps[i].target), threaded ? QZR_OK : steps[i].result);
            // The next step's clock must not move before this one is handled.
            ASSERT_TRUE(m_log.WaitForCount(before + i + 1));
        }
        pNavigate->Release();
        seen = m_log.Outcomes();
        ASSERT_EQ(seen.size(), before + std::size(steps));
        for (size_t i = 0; i < std::size(steps); ++i) {
            const Outcome& outcome = seen[before + i];
            SCOPED_TRACE(steps[i].url);
            EXPECT_EQ(outcome.url, steps[i].url);
            EXPECT_EQ(outcome.target, steps[i].target ? std::optional<std::string>(steps[i].target) : std::nullopt);
            EXPECT_EQ(outcome.result, steps[i].result);
            EXPECT_EQ(outcome.lastURL, steps[i].lastURL);
            EXPECT_EQ(outcome.lastTick, first + steps[i].lastTick);
            if (threaded) {
                EXPECT_NE(outcome.threadId, QZGetCurrentThreadID());
                EXPECT_EQ(outcome.threadId, seen[before].threadId);
            } else {
                EXPECT_EQ(outcome.threadId, QZGetCurrentThreadID());
            }
        }
    }
}

TEST_F(ThreadedHyperNavigateTest, CallerNeverWaitsAndRequestsCarryPrivateCopies)
{
    QZThreadHyperNavigate* pNavigate = MakeNavigator(QZHyperNavigateMode::Threaded);
    ASSERT_EQ(pNavigate->Init(m_pContext), QZR_OK);
    EXPECT_EQ(pNavigate->Inner(), nullptr);
    m_log.Hold(true);
    ASSERT_EQ(pNavigate->GoToURL("rtsp://a.example/1", nullptr), QZR_OK);
    // The navigation thread now sits in the observer until released.
    ASSERT_TRUE(m_log.WaitForCount(1));
    char url[32] = "rtsp://a.example/2";
    char target[16] = "_blank";
    EXPECT_EQ(pNavigate->GoToURL(url, target), QZR_OK);
    std::strcpy(url, "rtsp://changed/");
    std::strcpy(target, "_changed");
    EXPECT_EQ(pNavigate->Execute("rtsp://a.example/3", "_top", "app", "region", nullptr), QZR_OK);
    EXPECT_EQ(m_log.Outcomes().size(), 1u);
    m_log.Hold(false);
    ASSERT_TRUE(m_log.WaitForCount(3));
    std::vector<Outcome> seen = m_log.Outcomes();
    EXPECT_EQ(seen[0].url, "rtsp://a.example/1");
    EXPECT_EQ(seen[1].url, "rtsp://a.example/2");
    EXPECT_EQ(seen[1].target, "_blank");
    EXPECT_EQ(seen[2].url, "rtsp://a.example/3");
    EXPECT_EQ(seen[2].target, "_top");
    pNavigate->Release();
}

TEST_F(ThreadedHyperNavigateTest, StopAndLastReleaseEndTheThreadAfterWhatWasQueued)
{
    for (bool bStopFirst : {true, false}) {
        SCOPED_TRACE(bStopFirst ? "Stop, then Release" : "last Release");
        const size_t before = m_log.Outcomes().size();
        QZThreadHyperNavigate* pNavigate = MakeNavigator(QZHyperNavigateMode::Threaded);
        ASSERT_EQ(pNavigate->Init(m_pContext), QZR_OK);
        m_log.Hold(true);
        ASSERT_EQ(pNavigate->GoToURL("rtsp://a.example/1", nullptr), QZR_OK);
        ASSERT_TRUE(m_log.WaitForCount(before + 1));
        ASSERT_EQ(pNavigate->GoToURL("rtsp://a.example/2", nullptr), QZR_OK);
        m_log.Hold(false);
        if (bStopFirst) {
            pNavigate->Stop();
            EXPECT_EQ(m_log.Outcomes().size(), before + 2);
            EXPECT_EQ(pNavigate->GoToURL("rtsp://a.example/3", nullptr), QZR_NOT_INITIALIZED);
            pNavigate->Stop();
            // A new thread after Stop.
            ASSERT_EQ(pNavigate->Init(m_pContext), QZR_OK);
            ASSERT_EQ(pNavigate->GoToURL("rtsp://a.example/4", nullptr), QZR_OK);
            ASSERT_TRUE(m_log.WaitForCount(before + 3));
            EXPECT_EQ(m_log.Outcomes().back().result, QZR_OK);
        }
        pNavigate->Release();
        EXPECT_EQ(m_log.Outcomes().size(), before + (bStopFirst ? 3 : 2));
        // Navigator, inner navigator and queued initialise requests gave their references back.
        EXPECT_EQ(m_pContext->m_lRefCount.load(), 1);
    }
}

TEST_F(ThreadedHyperNavigateTest, ThreadedInitNeedsAFactoryMakingThreadAndEvent)
{
    auto* pNoFactory = new FakePreferencesContext;
    pNoFactory->AddRef();
    pNoFactory->m_bOffersFactory = false;
    auto* pNoEvents = new FakePlatformContext;
    pNoEvents->AddRef();
    pNoEvents->Factory().m_bMakesEvents = false;
    const struct {
        const char* name;
        IUnknown* context;
        const std::atomic<int32_t>& refCount;
    } failing[] = {{"no class factory", pNoFactory, pNoFactory->m_lRefCount},
                   {"no events", pNoEvents, pNoEvents->m_lRefCount}};
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        QZThreadHyperNavigate* pNavigate = MakeNavigator(QZHyperNavigateMode::Threaded);
        EXPECT_TRUE(QZ_FAILED(pNavigate->Init(c.context)));
        EXPECT_EQ(pNavigate->GoToURL("rtsp://a.example/1", nullptr), QZR_NOT_INITIALIZED);
        pNavigate->Release();
        EXPECT_EQ(c.refCount.load(), 1);
    }
    EXPECT_TRUE(m_log.Outcomes().empty());
    pNoEvents->Release();
    pNoFactory->Release();
}

TEST_F(ThreadedHyperNavigateTest, ThreadedInitResultReachesRequestsOnTheThread)
{
    QZThreadHyperNavigate* pNavigate = MakeNavigator(QZHyperNavigateMode::Threaded);
    EXPECT_EQ(pNavigate->Init(nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(pNavigate->GoToURL("rtsp://a.example/1", nullptr), QZR_NOT_INITIALIZED);
    auto* pNoPreferences = new ContextWithoutPreferences;
    pNoPreferences->AddRef();
    // The thread starts, but its navigator stays uninitialised until a context with preferences.
    ASSERT_EQ(pNavigate->Init(pNoPreferences), QZR_OK);
    EXPECT_EQ(pNavigate->GoToURL(nullptr, nullptr), QZR_UNEXPECTED);
    ASSERT_EQ(pNavigate->GoToURL("rtsp://a.example/1", nullptr), QZR_OK);
    ASSERT_EQ(pNavigate->Init(m_pContext), QZR_OK);
    ASSERT_EQ(pNavigate->GoToURL("rtsp://a.example/2", nullptr), QZR_OK);
    ASSERT_TRUE(m_log.WaitForCount(2));
    std::vector<Outcome> seen = m_log.Outcomes();
    EXPECT_EQ(seen[0].result, QZR_NOT_INITIALIZED);
    EXPECT_EQ(seen[1].result, QZR_OK);
    EXPECT_EQ(seen[1].lastURL, "rtsp://a.example/2");
    pNavigate->Release();
    EXPECT_EQ(pNoPreferences->Release(), 0u);
}

}  // namespace
