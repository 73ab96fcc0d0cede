/*
 * Tests the mode names and numbers, the summing of statistics, the options, the log and the timer.
 * The statistics tests run on a fake media platform whose registry holds one source and two
 * streams, since the entries live there. The timer test uses a recording scheduler and a clock
 * variable, so calls run only when the test says so and no real time passes. Within a test the
 * steps build on each other: values set early are expected to survive or change later.
 */
#include "framework/sources/net_source_stats.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "framework/runtime/qz_guids.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using engine_test::FakeMediaPlatform;

TEST(NetSourceStats, TransportAndBufferingModes)
{
    struct {
        int32_t lMode;
        bool rtsp, scalable;
        const char* name;
    } names[] = {
        {kTransportMulticast, true, false, "Multicast"},
        {kTransportMulticast, true, true, "Scalable Multicast"},
        {kTransportUDP, true, false, "UDP"},
        {kTransportTCP, false, false, "TCP"},
        {kTransportHTTPCloak, true, false, "RTSPvHTTP"},
        {kTransportHTTPCloak, false, false, "QJAvHTTP"},
        {kTransportNone, true, false, "Unknown"},
    };
    for (const auto& row : names)
        EXPECT_STREQ(NetTransportModeName(row.lMode, row.rtsp, row.scalable), row.name);

    // The first row sets every flag but Palomir and still gives 1, because without Palomir only
    // buffered play counts.
    struct {
        bool palomir, word4, reduced, buffered;
        int32_t mode;
    } modes[] = {
        {false, true, true, true, 1},   {false, false, false, false, 0}, {true, false, false, true, 2},
        {true, false, true, false, 4},  {true, true, false, false, 1},   {true, true, true, false, 3},
    };
    for (const auto& row : modes)
        EXPECT_EQ(NetBufferingMode(row.palomir, row.word4, row.reduced, row.buffered), row.mode);
}

// Gives each test a fresh platform with the registry components that the statistics sets are built
// on.
class NetSourceStatsRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_platform = FakeMediaPlatform::Make();
        IQZRegistry* registry = m_platform->Registry();
        registry->AddComp("Statistics");
        // Parents are added before their children, and the ids are kept because the statistics
        // sets are constructed from them.
        m_sourceId = registry->AddComp("Statistics.Source0");
        for (int i = 0; i < 2; ++i)
            m_streamIds[i] = registry->AddComp(("Statistics.Source0.Stream" + std::to_string(i)).c_str());
    }
    void TearDown() override
    {
        // Closed while the fixture still holds its reference, then released.
        m_platform->Close();
        m_platform->Release();
    }

    FakeMediaPlatform* m_platform = nullptr;
    uint32_t m_sourceId = 0;
    uint32_t m_streamIds[2] = {};
};

// Runs three updates on the same entries: plain sums, then loss correction with the source done,
// then no valid stream. The stream values are set once, so the second update starts from what the
// first one left.
TEST_F(NetSourceStatsRegistry, SumsLatenciesLossCorrectionAndDone)
{
    SOURCE_STATS source(m_platform, m_sourceId);
    STREAM_STATS a(m_platform, m_streamIds[0]);
    STREAM_STATS b(m_platform, m_streamIds[1]);
    // A set that is not initialized would be skipped by the update, and its entry pointers are
    // used directly below, so the test stops here if one failed.
    ASSERT_TRUE(source.m_bInitialized && a.m_bInitialized && b.m_bInitialized);
    struct Values {
        int received, normal, lost, high, low, average, current;
    } values[] = {{100, 95, 2, 120, 20, 64000, 65000}, {50, 50, 0, 80, 40, 32000, 33000}};
    STREAM_STATS* stats[] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        stats[i]->m_pReceived->SetInt(values[i].received);
        stats[i]->m_pNormal->SetInt(values[i].normal);
        stats[i]->m_pLost->SetInt(values[i].lost);
        stats[i]->m_pHighLatency->SetInt(values[i].high);
        stats[i]->m_pLowLatency->SetInt(values[i].low);
        stats[i]->m_pAverageBandwidth->SetInt(values[i].average);
        stats[i]->m_pCurrentBandwidth->SetInt(values[i].current);
    }

    QZNetSourceFigures figures;
    figures.transport = kTransportTCP;
    UpdateNetSourceStatistics(&source, {{&a, 0}, {&b, 0}}, figures);
    // 100 + 50 received and 95 + 50 normal; the latencies are the larger of 120 and 80 and the
    // smaller of 20 and 40.
    EXPECT_EQ(source.m_pReceived->GetInt(), 150);
    EXPECT_EQ(source.m_pNormal->GetInt(), 145);
    EXPECT_EQ(source.m_pHighLatency->GetInt(), 120);
    EXPECT_EQ(source.m_pLowLatency->GetInt(), 20);
    EXPECT_EQ(source.m_pAverageBandwidth->GetInt(), 96000);
    EXPECT_EQ(source.m_pCurrentBandwidth->GetInt(), 98000);
    // GetStr hands over an array that the caller must delete, hence the owning pointer.
    std::unique_ptr<char[]> mode(source.m_pTransportMode->GetStr());
    EXPECT_STREQ(mode.get(), "TCP");
    // Neither Palomir nor buffered play is set, which gives mode 0.
    EXPECT_EQ(source.m_pBufferingMode->GetInt(), 0);

    // Loss correction on the second stream: its entries take the running sums.
    figures.bLossCorrection = true;
    figures.bDone = true;
    figures.bBufferedPlay = true;
    figures.transport = kTransportHTTPCloak;
    figures.bRTSP = false;
    UpdateNetSourceStatistics(&source, {{&a, 0}, {&b, 5}}, figures);
    // The 5 corrected packets move between the sums: 100 + 50 - 5 = 145 received, 95 + 50 - 5 =
    // 140 normal and 2 + 0 + 5 = 7 lost.
    EXPECT_EQ(source.m_pReceived->GetInt(), 145);
    EXPECT_EQ(source.m_pNormal->GetInt(), 140);
    EXPECT_EQ(source.m_pLost->GetInt(), 7);
    // The second stream now shows the sums over both streams, not 50 - 5 = 45.
    EXPECT_EQ(b.m_pReceived->GetInt(), 145);
    EXPECT_EQ(b.m_pNormal->GetInt(), 140);
    EXPECT_EQ(b.m_pLost->GetInt(), 7);
    // A stream whose correction is 0 is not written to.
    EXPECT_EQ(a.m_pReceived->GetInt(), 100);
    // Done: no bandwidth.
    EXPECT_EQ(source.m_pAverageBandwidth->GetInt(), 0);
    EXPECT_EQ(source.m_pCurrentBandwidth->GetInt(), 0);
    mode.reset(source.m_pTransportMode->GetStr());
    EXPECT_STREQ(mode.get(), "QJAvHTTP");
    EXPECT_EQ(source.m_pBufferingMode->GetInt(), 1);

    // No valid streams: the low latency is 65535.
    UpdateNetSourceStatistics(&source, {{nullptr, 0}}, QZNetSourceFigures{});
    EXPECT_EQ(source.m_pLowLatency->GetInt(), 65535);
    EXPECT_EQ(source.m_pHighLatency->GetInt(), 0);
    // The sums are written even when they are empty, so the earlier 145 does not linger.
    EXPECT_EQ(source.m_pReceived->GetInt(), 0);

    AdjustNetClipBandwidth({{&a, 0}, {&b, 0}}, {64000, 32000}, true);
    EXPECT_EQ(a.m_pClipBandwidth->GetInt(), 64000);
    EXPECT_EQ(b.m_pClipBandwidth->GetInt(), 32000);
    // Without the mark the value is written as 0, which clears the 64000 set just before.
    AdjustNetClipBandwidth({{&a, 0}, {&b, 0}}, {64000, 32000}, false);
    EXPECT_EQ(a.m_pClipBandwidth->GetInt(), 0);
}

// Works mostly on one options object, so settings add up until ClearForReSetup. A second object
// tests option 4 from a state where Palomir support is still off.
TEST(NetSourceStats, Options)
{
    QZNetSourceOptions options;
    QZNetSourceOptions::Effects effects;
    // 31 is above the largest mask and must come back as 15, while 7 passes unchanged.
    uint32_t value = 31;
    EXPECT_EQ(options.SetOption(2, &value, effects), QZR_OK);
    EXPECT_EQ(options.ulStatsMask, 15u);
    value = 7;
    options.SetOption(2, &value, effects);
    EXPECT_EQ(options.ulStatsMask, 7u);

    uint8_t flag = 0;
    options.SetOption(0, &flag, effects);
    EXPECT_FALSE(options.bPalomirSupported);
    // Bit 0 is set in 3, and the other bit must not matter.
    flag = 3;
    options.SetOption(0, &flag, effects);
    EXPECT_TRUE(options.bPalomirSupported);
    flag = 0; // never cleared
    options.SetOption(0, &flag, effects);
    EXPECT_TRUE(options.bPalomirSupported);

    value = 30000;
    options.SetOption(10, &value, effects);
    EXPECT_TRUE(effects.bIntervalChanged);
    EXPECT_EQ(options.ulStatsInterval, 30000u);
    // The same interval again is no change, so a running timer would not be restarted.
    options.SetOption(10, &value, effects);
    EXPECT_FALSE(effects.bIntervalChanged);

    QZNetSourceOptions forced;
    value = 0;
    // A zero word is stored but forces nothing.
    forced.SetOption(4, &value, effects);
    EXPECT_FALSE(effects.bForcePalomir);
    EXPECT_FALSE(forced.OptionWord4());
    value = 1;
    forced.SetOption(4, &value, effects);
    EXPECT_TRUE(effects.bForcePalomir);
    EXPECT_TRUE(forced.bPalomirSupported);
    EXPECT_TRUE(forced.OptionWord4());

    value = 0;
    // A zero limit is read as a refusal of fast start; the nonzero one below is stored as the
    // limit.
    options.SetOption(11, &value, effects);
    EXPECT_EQ(options.ulFastStartPermission, 2u);
    value = 500000;
    options.SetOption(11, &value, effects);
    EXPECT_EQ(options.ulServerBandwidthLimit, 500000u);
    value = 1;
    options.SetOption(12, &value, effects);
    EXPECT_EQ(options.ulFastStartPermission, 1u);
    value = 0;
    options.SetOption(12, &value, effects);
    EXPECT_EQ(options.ulFastStartPermission, 2u);

    for (uint16_t option : {3, 5, 7, 8, 9}) {
        // The option number goes into the lowest byte, which makes each stored word different. For
        // option 9 the value is 0x01020309, and on a little-endian machine its first byte in
        // memory is 9.
        value = 0x01020300u + option;
        EXPECT_EQ(options.SetOption(option, &value, effects), QZR_OK);
    }
    EXPECT_EQ(options.words[9][0], 9);
    // Options 1 and 6 carry no value, so null is accepted for them, unlike for option 2 below.
    EXPECT_EQ(options.SetOption(1, nullptr, effects), QZR_OK);
    EXPECT_EQ(options.SetOption(6, nullptr, effects), QZR_OK);
    // 12 is the highest known option, so 13 is the first one refused.
    EXPECT_EQ(options.SetOption(13, &value, effects), QZR_INVALID_PARAMETER);
    EXPECT_EQ(options.SetOption(2, nullptr, effects), QZR_POINTER);

    options.ClearForReSetup();
    EXPECT_EQ(options.ulStatsMask, 0u);
    EXPECT_EQ(options.ulStatsInterval, 0u);
    // The word of option 3 is not among those forgotten, so it still holds its 3.
    EXPECT_EQ(options.words[3][0], 3);
    for (int option : {5, 7, 8, 9})
        EXPECT_EQ(options.words[option][0], 0) << option;
}

TEST(NetSourceStats, InformationLog)
{
    QZNetInfoLog log;
    // Nothing can be logged before Create.
    EXPECT_EQ(log.Log("PAUSE", nullptr, 0, 0), QZR_UNEXPECTED);
    log.Create(1000);
    // The name is tested first, and a refused entry adds nothing, so two entries are counted
    // below.
    EXPECT_EQ(log.Log(nullptr, "x", 1000, 0), QZR_FAIL);
    EXPECT_EQ(log.Log("PAUSE", nullptr, 1250, 40), QZR_OK);
    EXPECT_EQ(log.Log("SEEK", "to 4000", 1300, 50), QZR_OK);
    ASSERT_EQ(log.Entries().size(), 2u);
    // Times are relative to the start tick: 1250 - 1000 = 250. Without a text the brackets are
    // left out, but the bar before them stays.
    EXPECT_EQ(log.Entries()[0], "250|40|PAUSE|;");
    EXPECT_EQ(log.Entries()[1], "300|50|SEEK|(to 4000);");
    // The size is the length of both entries, separators included.
    EXPECT_EQ(log.Size(), 14u + 22u);

    // Filling it: one "..." entry after the size passes 2048, then nothing more.
    const std::string text(100, 'a');
    // Each entry here is 117 bytes long. From 36, seventeen of them reach 2025, so the eighteenth,
    // ending at 2142, crosses the limit and brings the marker.
    while (log.Size() <= 2048)
        ASSERT_EQ(log.Log("Resume", text.c_str(), 1400, 60), QZR_OK);
    const size_t entries = log.Entries().size();
    EXPECT_EQ(log.Entries().back(), "...");
    // A full log still reports success, so only the unchanged entry count shows that the text was
    // dropped.
    EXPECT_EQ(log.Log("STOP", nullptr, 1500, 70), QZR_OK);
    EXPECT_EQ(log.Entries().size(), entries);

    log.Free();
    EXPECT_FALSE(log.Exists());
    EXPECT_EQ(log.Log("STOP", nullptr, 1500, 70), QZR_UNEXPECTED);
}

// A scheduler that records its entries and runs them when told.
class NetRecordingScheduler final : public IQZScheduler {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return ++m_refs; }
    // Only counts and never deletes, because the test keeps the scheduler on the stack.
    uint32_t Release() override { return --m_refs; }
    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override
    {
        // A waiting entry owns a reference to its callback, given back by Remove or after the run.
        pCallback->AddRef();
        // Handles start at 1, since the timer takes 0 to mean that no call is pending.
        m_entries[++m_next] = {pCallback, ulMs};
        return m_next;
    }
    QZRESULT Remove(uint32_t ulHandle) override
    {
        auto it = m_entries.find(ulHandle);
        if (it != m_entries.end()) {
            it->second.first->Release();
            m_entries.erase(it);
        }
        return QZR_OK;
    }
    QZTimeval GetCurrentSchedulerTime() override { return {}; }
    uint32_t AbsoluteEnter(IQZCallback*, QZTimeval) override { return 0; }

    // Runs every waiting entry once.
    void RunAll()
    {
        // The entries are moved out first, so a callback that schedules again lands in the emptied
        // map and waits for the next run.
        auto entries = std::move(m_entries);
        m_entries.clear();
        for (auto& [handle, entry] : entries) {
            entry.first->Func();
            entry.first->Release();
        }
    }
    // Handles only grow, so the last map element is the latest call still waiting.
    uint32_t LastDelay() const { return m_entries.empty() ? 0 : m_entries.rbegin()->second.second; }
    size_t Waiting() const { return m_entries.size(); }

    uint32_t m_refs = 0;
    uint32_t m_next = 0;
    std::map<uint32_t, std::pair<IQZCallback*, uint32_t>> m_entries;
};

// Counts the two calls apart, so a timer running in the wrong mode would show.
struct NetTimerTarget final : IQZNetTimerTarget {
    void ReportStats() override { ++reports; }
    void StartReconnect() override { ++reconnects; }
    int reports = 0;
    int reconnects = 0;
};

// Follows one statistics timer through replacing, pausing, resuming, running late, firing and
// cancelling, then fires a reconnect timer once. The clock is moved by hand between the steps.
TEST(NetSourceStats, TimerSchedulesSuspendsAndCancels)
{
    NetRecordingScheduler scheduler;
    NetTimerTarget target;
    uint32_t now = 10000;
    // The clock is captured by reference, so adding to now is what lets time pass for the timer.
    QZNetSourceTimer* timer = QZNetSourceTimer::Make(&target, &scheduler, true, [&] { return now; });
    // The timer takes its reference on construction, before anything is scheduled.
    EXPECT_EQ(scheduler.m_refs, 1u);

    timer->Schedule(30000);
    EXPECT_TRUE(timer->IsPending());
    EXPECT_EQ(scheduler.LastDelay(), 30000u);
    // Scheduling again replaces the waiting call.
    timer->Schedule(30000);
    EXPECT_EQ(scheduler.Waiting(), 1u);

    // Paused 12 s in: 18 s remain, kept across a second pause.
    now += 12000;
    timer->Suspend();
    EXPECT_FALSE(timer->IsPending());
    EXPECT_TRUE(timer->IsSuspended());
    EXPECT_EQ(timer->Delay(), 18000u);
    EXPECT_EQ(scheduler.Waiting(), 0u);
    now += 5000;
    timer->Suspend();
    // The extra 5 seconds do not count, because nothing was pending any more when the second pause
    // came.
    EXPECT_EQ(timer->Delay(), 18000u);
    // Resuming means scheduling the remainder, which also clears the suspended mark.
    timer->Schedule(timer->Delay());
    EXPECT_FALSE(timer->IsSuspended());
    EXPECT_EQ(scheduler.LastDelay(), 18000u);

    // Suspended after its time has passed: nothing remains.
    now += 20000;
    timer->Suspend();
    // 20000 ms have passed on a delay of 18000, and the remainder stops at 0 instead of wrapping
    // to a huge value.
    EXPECT_EQ(timer->Delay(), 0u);

    timer->Schedule(100);
    scheduler.RunAll();
    EXPECT_EQ(target.reports, 1);
    EXPECT_EQ(target.reconnects, 0);
    // Firing clears the handle: the timer runs once and does not repeat by itself.
    EXPECT_FALSE(timer->IsPending());

    timer->Schedule(100);
    timer->Cancel();
    EXPECT_EQ(scheduler.Waiting(), 0u);
    // Running the scheduler after the cancel proves that no call was left behind.
    scheduler.RunAll();
    EXPECT_EQ(target.reports, 1);

    QZNetSourceTimer* reconnect = QZNetSourceTimer::Make(&target, &scheduler, false, [&] { return now; });
    // Even with no delay the call goes through the scheduler, so it waits until RunAll.
    reconnect->Schedule(0);
    scheduler.RunAll();
    EXPECT_EQ(target.reconnects, 1);

    IQZCallback* asked = nullptr;
    EXPECT_EQ(timer->QueryInterface(IID_IQZCallback, reinterpret_cast<void**>(&asked)), QZR_OK);
    EXPECT_EQ(asked, static_cast<IQZCallback*>(timer));
    // Gives back the reference that came with the answer, so that the next line can drop the
    // timer's last one.
    asked->Release();
    timer->Release();
    reconnect->Release();
    // The scheduler is let go of with the timers.
    EXPECT_EQ(scheduler.m_refs, 0u);
}

} // namespace
