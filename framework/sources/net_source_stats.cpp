/*
 * Sums stream counters into the source's entries, applies numbered options, keeps a size-limited
 * text log and runs a one-shot timer. One table of member pointers drives both the reading and the
 * writing of the summed counters, and two small helpers let missing entries pass. The log takes
 * entries only between Create and Free. The timer keeps the handle of its pending call, and a
 * handle of 0 means that nothing waits; after each call it must be scheduled again.
 */
#include "framework/sources/net_source_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ticks.h"

const char* NetTransportModeName(int32_t lMode, bool bRTSP, bool bScalableMulticast)
{
    switch (lMode) {
    case kTransportMulticast:
        return bScalableMulticast ? "Scalable Multicast" : "Multicast";
    case kTransportUDP:
        return "UDP";
    case kTransportTCP:
        return "TCP";
    case kTransportHTTPCloak:
        return bRTSP ? "RTSPvHTTP" : "QJAvHTTP";
    default:
        break;
    }
    return "Unknown";
}

// Buffered play counts only without Palomir, and the other two flags only with it. Palomir with a
// zero option word and reduced preroll gives 4; with a nonzero word it gives 3.
int32_t NetBufferingMode(bool bPalomir, bool bOptionWord4, bool bReducedPreroll, bool bBufferedPlay)
{
    if (!bPalomir)
        return bBufferedPlay ? 1 : 0;
    if (!bOptionWord4)
        return bReducedPreroll ? 4 : 2;
    return bReducedPreroll ? 3 : 1;
}

namespace {

int32_t NetStatInt(const CStatisticEntry* pEntry)
{
    return pEntry ? pEntry->GetInt() : 0;
}

// Sums are built in 64 bits and narrowed to the entry's 32 bits only here.
void NetStatSet(CStatisticEntry* pEntry, int64_t value)
{
    if (pEntry)
        pEntry->SetInt(static_cast<int32_t>(value));
}

// The counters that are summed over the streams, as members of the common statistics set.
constexpr CStatisticEntry* STATS::* kNetSummed[] = {
    &STATS::m_pNormal,         &STATS::m_pReceived,        &STATS::m_pLost,
    &STATS::m_pRecovered,      &STATS::m_pDuplicate,       &STATS::m_pOutOfOrder,
    &STATS::m_pFilledBufferSize, &STATS::m_pLate,          &STATS::m_pResendRequested,
    &STATS::m_pResendReceived, &STATS::m_pTotal,           &STATS::m_pTotal30,
    &STATS::m_pLost30,         &STATS::m_pAverageBandwidth, &STATS::m_pCurrentBandwidth,
    &STATS::m_pClipBandwidth,  &STATS::m_pAverageLatency,
};

} // namespace

void UpdateNetSourceStatistics(SOURCE_STATS* pSource, const std::vector<QZNetStreamStatistics>& streams,
                               const QZNetSourceFigures& figures)
{
    // The count comes from the table, so a counter added there is summed and written without
    // touching the loops.
    constexpr size_t kCount = sizeof kNetSummed / sizeof kNetSummed[0];
    int64_t sums[kCount] = {};
    int64_t high = 0;
    // The start value is also the result when no stream is valid, and the upper limit of what is
    // reported.
    int64_t low = 65535;
    // Finds a counter's place by its member pointer, so the table may be reordered. A member that
    // is not listed would give place 0, so ask only for listed ones.
    auto at = [](CStatisticEntry* STATS::* member) {
        for (size_t i = 0; i < kCount; ++i)
            if (kNetSummed[i] == member)
                return i;
        return size_t{0};
    };
    const size_t received = at(&STATS::m_pReceived), normal = at(&STATS::m_pNormal), lost = at(&STATS::m_pLost);
    for (const QZNetStreamStatistics& stream : streams) {
        STREAM_STATS* pStats = stream.pStats;
        if (!pStats || !pStats->m_bInitialized)
            continue;
        for (size_t i = 0; i < kCount; ++i)
            sums[i] += NetStatInt(pStats->*kNetSummed[i]);
        // Latencies are extremes and not sums, which is why they stay out of the table.
        high = std::max<int64_t>(high, NetStatInt(pStats->m_pHighLatency));
        low = std::min<int64_t>(low, NetStatInt(pStats->m_pLowLatency));
        if (figures.bLossCorrection && stream.ulCorrection) {
            sums[received] -= stream.ulCorrection;
            sums[normal] -= stream.ulCorrection;
            sums[lost] += stream.ulCorrection;
            NetStatSet(pStats->m_pReceived, sums[received]);
            NetStatSet(pStats->m_pNormal, sums[normal]);
            NetStatSet(pStats->m_pLost, sums[lost]);
        }
    }
    // Only the source's totals are cleared; the streams keep their own bandwidth entries.
    if (figures.bDone) {
        sums[at(&STATS::m_pAverageBandwidth)] = 0;
        sums[at(&STATS::m_pCurrentBandwidth)] = 0;
    }
    // Tested after the loop, so corrections reach the streams' entries even when there is no valid
    // source.
    if (!pSource || !pSource->m_bInitialized)
        return;
    for (size_t i = 0; i < kCount; ++i)
        NetStatSet(pSource->*kNetSummed[i], sums[i]);
    NetStatSet(pSource->m_pHighLatency, high);
    NetStatSet(pSource->m_pLowLatency, low);
    if (pSource->m_pTransportMode)
        pSource->m_pTransportMode->SetStr(
            NetTransportModeName(figures.transport, figures.bRTSP, figures.bScalableMulticast));
    NetStatSet(pSource->m_pBufferingMode, NetBufferingMode(figures.bPalomir, figures.bOptionWord4,
                                                           figures.bReducedPreroll, figures.bBufferedPlay));
}

// The two lists are matched by index; a stream past the end of averageBandwidths gets 0.
void AdjustNetClipBandwidth(const std::vector<QZNetStreamStatistics>& streams,
                            const std::vector<uint32_t>& averageBandwidths, bool bMark)
{
    for (size_t i = 0; i < streams.size(); ++i) {
        STREAM_STATS* pStats = streams[i].pStats;
        if (!pStats || !pStats->m_bInitialized)
            continue;
        NetStatSet(pStats->m_pClipBandwidth, bMark && i < averageBandwidths.size() ? averageBandwidths[i] : 0);
    }
}

QZRESULT QZNetSourceOptions::SetOption(uint16_t unOption, const void* pValue, Effects& effects)
{
    // Cleared before any return, so a refused option cannot leave the effects of an earlier call.
    effects = Effects();
    if (unOption > 12)
        return QZR_INVALID_PARAMETER;
    // These two are accepted and ignored, even without a value, so they come before the null test.
    if (unOption == 1 || unOption == 6)
        return QZR_OK;
    if (!pValue)
        return QZR_POINTER;
    uint32_t ulValue = 0;
    // Option 0 is read as a single byte below; the others need four readable bytes, which are
    // copied so that pValue need not be aligned.
    if (unOption != 0)
        std::memcpy(&ulValue, pValue, sizeof ulValue);
    switch (unOption) {
    case 0:
        // Only the lowest bit counts, and it can only switch support on: 3 sets it, 2 or 0 changes
        // nothing.
        if (*static_cast<const uint8_t*>(pValue) & 1)
            bPalomirSupported = true;
        break;
    case 2:
        // A limit, not a bit mask: 31 and 16 both become 15.
        ulStatsMask = std::min<uint32_t>(ulValue, 15);
        break;
    case 4:
        std::memcpy(words[4], pValue, 4);
        if (OptionWord4()) {
            bPalomirSupported = true;
            effects.bForcePalomir = true;
        }
        break;
    case 10:
        // Compared before the new interval is stored, since afterwards the two would always be
        // equal.
        effects.bIntervalChanged = ulValue != ulStatsInterval;
        ulStatsInterval = ulValue;
        break;
    case 11:
        // Zero is not stored as a limit: the earlier limit stays and fast start is refused
        // instead.
        if (ulValue)
            ulServerBandwidthLimit = ulValue;
        else
            ulFastStartPermission = 2;
        break;
    case 12:
        ulFastStartPermission = ulValue ? 1 : 2;
        break;
    default: // 3, 5, 7, 8, 9
        // The array has ten rows, so any option from 10 up needs its own case above.
        std::memcpy(words[unOption], pValue, 4);
        break;
    }
    return QZR_OK;
}

bool QZNetSourceOptions::OptionWord4() const
{
    return words[4][0] || words[4][1] || words[4][2] || words[4][3];
}

// Option words 3 and 4, Palomir support, the bandwidth limit and the fast-start permission
// survive.
void QZNetSourceOptions::ClearForReSetup()
{
    for (int option : {5, 7, 8, 9})
        std::memset(words[option], 0, 4);
    ulStatsMask = 0;
    ulStatsInterval = 0;
}

namespace {
constexpr uint32_t kNetInfoLogLimit = 2048;
}

void QZNetInfoLog::Create(uint32_t ulStartTick)
{
    m_bExists = true;
    m_ulStart = ulStartTick;
    m_ulSize = 0;
    m_entries.clear();
}

void QZNetInfoLog::Free()
{
    m_bExists = false;
    m_ulSize = 0;
    m_entries.clear();
}

QZRESULT QZNetInfoLog::Log(const char* pszName, const char* pszText, uint32_t ulNowTick, uint32_t ulPlayerTime)
{
    if (!pszName)
        return QZR_FAIL;
    if (!m_bExists)
        return QZR_UNEXPECTED;
    // A size of exactly 2048 still admits one more entry, which is kept whole however long it is.
    if (m_ulSize > kNetInfoLogLimit)
        return QZR_OK;
    // Two numbers of up to ten digits, two bars and the terminator need 23 bytes at most.
    char head[32];
    std::snprintf(head, sizeof head, "%u|%u|", ulNowTick - m_ulStart, ulPlayerTime);
    std::string entry = head;
    entry += pszName;
    entry += '|';
    if (pszText) {
        entry += '(';
        entry += pszText;
        entry += ')';
    }
    entry += ';';
    m_ulSize += static_cast<uint32_t>(entry.size());
    m_entries.push_back(std::move(entry));
    // Reached once per log, by the entry that crosses the limit; later calls return at the size
    // test above.
    if (m_ulSize > kNetInfoLogLimit) {
        m_entries.emplace_back("...");
        m_ulSize += 4;
    }
    return QZR_OK;
}

QZNetSourceTimer* QZNetSourceTimer::Make(IQZNetTimerTarget* pTarget, IQZScheduler* pScheduler, bool bStatistics,
                                         std::function<uint32_t()> ticks)
{
    auto* pTimer = new QZNetSourceTimer(pTarget, pScheduler, bStatistics, std::move(ticks));
    pTimer->AddRef();
    return pTimer;
}

QZNetSourceTimer::QZNetSourceTimer(IQZNetTimerTarget* pTarget, IQZScheduler* pScheduler, bool bStatistics,
                                   std::function<uint32_t()> ticks)
    : m_pTarget(pTarget), m_pScheduler(pScheduler), m_bStatistics(bStatistics), m_ticks(std::move(ticks))
{
    // The clock can be passed in, so elapsed time can be controlled without waiting.
    if (!m_ticks)
        m_ticks = [] { return GetTickCount(); };
    // The scheduler is held by reference until the destructor, but the target is a plain pointer
    // that must outlive any pending call.
    if (m_pScheduler)
        m_pScheduler->AddRef();
}

QZNetSourceTimer::~QZNetSourceTimer()
{
    if (m_pScheduler)
        m_pScheduler->Release();
}

QZRESULT QZNetSourceTimer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZCallback),
        QZ_QI_ENTRY(IQZCallback),
    };
    return QIFind(entries, iid, out);
}

QZRESULT QZNetSourceTimer::Func()
{
    // Cleared before the target runs, so that a call it schedules from inside keeps its new
    // handle.
    m_ulHandle = 0;
    if (!m_pTarget)
        return QZR_OK;
    // The target may cancel or release this timer while it runs.
    AddRef();
    if (m_bStatistics)
        m_pTarget->ReportStats();
    else
        m_pTarget->StartReconnect();
    // This may drop the last reference, so no member may be touched after it.
    Release();
    return QZR_OK;
}

void QZNetSourceTimer::RemovePending()
{
    if (m_ulHandle && m_pScheduler)
        m_pScheduler->Remove(m_ulHandle);
    m_ulHandle = 0;
}

void QZNetSourceTimer::Schedule(uint32_t ulDelayMs)
{
    // The old call must go before its handle is overwritten, or it could no longer be removed and
    // would fire as well.
    RemovePending();
    m_bSuspended = false;
    m_ulScheduledAt = m_ticks();
    m_ulDelay = ulDelayMs;
    if (m_pScheduler)
        m_ulHandle = m_pScheduler->RelativeEnter(this, ulDelayMs);
}

void QZNetSourceTimer::Suspend()
{
    // Only a pending call has time left to keep: suspending twice keeps the first remainder.
    if (!m_ulHandle)
        return;
    RemovePending();
    // Unsigned subtraction stays right when the tick counter wraps. With a 30000 ms delay set at
    // 10000 and a pause at 22000, 12000 have passed and 18000 remain; an overdue call keeps 0.
    const uint32_t ulElapsed = m_ticks() - m_ulScheduledAt;
    m_ulDelay = ulElapsed < m_ulDelay ? m_ulDelay - ulElapsed : 0;
    m_bSuspended = true;
}

void QZNetSourceTimer::Cancel()
{
    // The delay is left alone, so Delay() still answers with the last value.
    m_bSuspended = false;
    RemovePending();
}
