// The player's progressive-download status (its one observer, the time-surplus estimate)
// and its presentation status combined from the sources' own.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/source_info.h"
#include "tests/support/engine/fake_client_services.h"

namespace {

using engine_test::FakeDownloadObserver;
using engine_test::PlayerRoadTest;

constexpr int32_t kNoEstimate = 0x7FFFFFFF;
constexpr int32_t kReachedEnd = 0x7FFFFFF0;
constexpr int32_t kStalled = static_cast<int32_t>(0x80000010u);

class DownloadStatusTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        observer = new FakeDownloadObserver;
        observer->AddRef();
    }
    void TearDown() override
    {
        PlayerRoadTest::TearDown();
        observer->Release();
    }
    // A report of the downloaded duration after the tick clock moved by the ms.
    int32_t Progress(uint32_t ulAfterMs, uint32_t ulDownloaded, int32_t lSourceSurplus = kNoEstimate)
    {
        Pump(ulAfterMs);
        player->OnDownloadProgress(nullptr, ulDownloaded, ulDownloaded * 10, lSourceSurplus);
        return observer->surpluses.back();
    }

    FakeDownloadObserver* observer = nullptr;
};

uint32_t StatusRefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TEST_F(DownloadStatusTest, ThePlayerTakesOneObserverUntilItsClose)
{
    EXPECT_EQ(player->RemoveObserver(observer), QZR_FAIL);
    EXPECT_EQ(player->AddObserver(nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(player->AddObserver(observer), QZR_OK);
    EXPECT_EQ(player->AddObserver(observer), QZR_INVALID_PARAMETER);
    EXPECT_EQ(StatusRefCount(observer), 2u);
    EXPECT_EQ(player->RemoveObserver(nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(player->RemoveObserver(observer), QZR_OK);
    EXPECT_EQ(StatusRefCount(observer), 1u);
    EXPECT_EQ(player->RemoveObserver(observer), QZR_OK);
    // Also after the removal.
    EXPECT_EQ(player->AddObserver(observer), QZR_INVALID_PARAMETER);
    // Without a file source's status manager the granularity goes nowhere.
    EXPECT_EQ(player->SetStatusUpdateGranularityMsec(500), QZR_FAIL);
}

TEST_F(DownloadStatusTest, TheObserverHearsWhatTheSourceTells)
{
    player->AddObserver(observer);
    player->OnTotalDurChanged(nullptr, 5000);
    player->OnDownloadComplete(nullptr);
    player->SrcClaimsSeekSupport(nullptr, true);
    player->OnDownloadPause(nullptr);
    player->OnDownloadResume(nullptr);
    EXPECT_EQ(observer->log, (std::vector<std::string>{"Total 5000", "Complete", "Seek 1", "Pause", "Resume"}));
}

TEST_F(DownloadStatusTest, TheSurplusIsHowFarPlaybackStaysAheadOfTheDownloadAtItsRate)
{
    player->AddObserver(observer);
    // No total duration yet, and then no earlier sample to measure from.
    EXPECT_EQ(Progress(0, 5000), kNoEstimate);
    player->OnTotalDurChanged(nullptr, 100000);
    audio->clockMs = 10000;
    EXPECT_EQ(Progress(1000, 20000), kNoEstimate);
    // 20000 ms of media in 20000 ms: rate 1; (100000 - 10000) - 60000 / 1.
    EXPECT_EQ(Progress(20000, 40000), 30000);
    // A source's own estimate is not passed on.
    EXPECT_EQ(Progress(0, 40000, 1234), kNoEstimate);
    // Almost nothing more downloaded in a long while.
    EXPECT_EQ(Progress(59000, 40001), kStalled);
    EXPECT_EQ(Progress(10, 100000), kReachedEnd);
    EXPECT_EQ(observer->log.back(), "Progress 100000 1000000");
}

TEST_F(DownloadStatusTest, AFarShortfallStaysNegative)
{
    player->AddObserver(observer);
    player->OnTotalDurChanged(nullptr, 3600000);
    Progress(0, 1000);
    // 1001 ms of media in 1000000 ms, just above a stall: the rest of the hour takes about
    // 3.6e9 ms, more than 32 bits hold.
    EXPECT_EQ(Progress(1000000, 2001), std::numeric_limits<int32_t>::min());
}

TEST_F(DownloadStatusTest, OldSamplesLeaveTheHistorySoTheRateIsRecent)
{
    player->AddObserver(observer);
    player->OnTotalDurChanged(nullptr, 1000000);
    Progress(0, 1000);
    // A slow start, then 1 ms of media per ms.
    Progress(60000, 2000);
    Progress(30000, 32000);
    // The first sample is at least 60001 ms older and the second one 30001: the second
    // is the reference, so the rate is (62001 - 2000) / 30001.
    const int32_t lSurplus = Progress(1, 62001);
    const float fRate = 60001.0f / 30001.0f;
    EXPECT_EQ(lSurplus, static_cast<int32_t>(1000000 - static_cast<int32_t>((1000000 - 62001) / fRate)));
}

class PresentationStatusTest : public PlayerRoadTest {
protected:
    // A pending status answering a fixed status, percent and text (a new buffer each time).
    class FixedStatus final : public IQZPendingStatus {
    public:
        FixedStatus(uint16_t unStatus, uint16_t unPercent, IQZBuffer* pText)
            : m_unStatus(unStatus), m_unPercent(unPercent), m_pText(pText)
        {
        }
        virtual ~FixedStatus() { QZReleaseAndNull(m_pText); }
        QZRESULT QueryInterface(const GUID& iid, void** out) override
        {
            QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPendingStatus), QZ_QI_UNKNOWN_ENTRY(IQZPendingStatus)};
            return QIFind(entries, iid, out);
        }
        QZ_REFCOUNT_IMPL
        QZRESULT GetStatus(uint16_t& unStatus, IQZBuffer*& pText, uint16_t& unPercent) override
        {
            unStatus = m_unStatus;
            unPercent = m_unPercent;
            pText = m_pText;
            if (pText)
                pText->AddRef();
            return QZR_OK;
        }
        IQZBuffer* Text() const { return m_pText; }

    private:
        uint16_t m_unStatus;
        uint16_t m_unPercent;
        IQZBuffer* m_pText;
    };

    // One entry per status given (a track each), each answering its status; a status of 0
    // leaves its entry without a pending status.
    void Statuses(const std::vector<std::pair<uint16_t, uint16_t>>& statuses, const char* pszText = nullptr)
    {
        ASSERT_EQ(player->OpenURL("file:///media/t0.qzm"), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
        for (size_t i = 1; i < statuses.size(); ++i)
            AddTrack(0, ("file:///media/t" + std::to_string(i) + ".qzm").c_str());
        for (uint16_t i = 0; i < statuses.size(); ++i) {
            SourceInfo* entry = player->GetSourceInfo(0, i);
            ASSERT_NE(entry, nullptr);
            QZReleaseAndNull(entry->m_pPendingStatus);
            if (!statuses[i].first)
                continue;
            IQZBuffer* text = nullptr;
            if (pszText)
                CreateStringBufferCCF(text, (std::string(pszText) + std::to_string(i)).c_str(), platform);
            auto* status = new FixedStatus(statuses[i].first, statuses[i].second, text);
            // One reference for the entry, one for the test.
            status->AddRef();
            status->AddRef();
            entry->m_pPendingStatus = status;
            fixed.push_back(status);
        }
    }
    void TearDown() override
    {
        for (FixedStatus* status : fixed)
            status->Release();
        PlayerRoadTest::TearDown();
    }
    std::vector<FixedStatus*> fixed;
};

TEST_F(PresentationStatusTest, BufferingSourcesAverageTheirPercentOverEveryEntry)
{
    Statuses({{2, 40}, {4, 0}, {0, 0}});
    uint16_t unStatus = 0;
    uint16_t unPercent = 0;
    IQZBuffer* text = reinterpret_cast<IQZBuffer*>(1);
    EXPECT_EQ(player->GetStatus(unStatus, text, unPercent), QZR_OK);
    EXPECT_EQ(unStatus, 2);
    EXPECT_EQ(unPercent, 46);
    EXPECT_EQ(text, nullptr);
}

TEST_F(PresentationStatusTest, TwoSourcesBufferingAndReadyMake70)
{
    Statuses({{2, 40}, {4, 0}});
    uint16_t unStatus = 0;
    uint16_t unPercent = 0;
    IQZBuffer* text = nullptr;
    player->GetStatus(unStatus, text, unPercent);
    EXPECT_EQ(unStatus, 2);
    EXPECT_EQ(unPercent, 70);
}

TEST_F(PresentationStatusTest, AContactingSourceEndsTheWalkWithItsTextAndEarlierTextsAreReleased)
{
    Statuses({{4, 0}, {3, 0}}, "text");
    uint16_t unStatus = 0;
    uint16_t unPercent = 7;
    IQZBuffer* text = nullptr;
    player->GetStatus(unStatus, text, unPercent);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(unStatus, 3);
    EXPECT_EQ(unPercent, 0);
    // The walk goes in map order: the text is the contacting source's, and the ready
    // source's, handed out before it, was released again.
    const FixedStatus* contacting = fixed[0]->Text() == text ? fixed[0] : fixed[1];
    EXPECT_EQ(contacting->Text(), text);
    text->Release();
    for (FixedStatus* status : fixed)
        EXPECT_EQ(StatusRefCount(reinterpret_cast<IUnknown*>(status->Text())), 1u);
}

TEST_F(PresentationStatusTest, ReadySourcesAndAPresentationWithoutSourcesAreReady)
{
    uint16_t unStatus = 0;
    uint16_t unPercent = 9;
    IQZBuffer* text = nullptr;
    player->GetStatus(unStatus, text, unPercent);
    EXPECT_EQ(unStatus, 4);
    EXPECT_EQ(unPercent, 0);
    Statuses({{4, 0}, {1, 0}});
    player->GetStatus(unStatus, text, unPercent);
    EXPECT_EQ(unStatus, 1);
}

} // namespace
