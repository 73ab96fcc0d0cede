/*
 * Copies the live counters into a ring of snapshots, derives rates from the newest and oldest of
 * them, and hands the results to a display object as registry entries. SyncStats fills a slot, has
 * the rates computed and then moves the ring on; ratesReady tells DisplayStats that there are new
 * rates to write. Equal ring indexes mean that no finished snapshot is held.
 */
#include "framework/video/video_statistics.h"

#include <new>

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/text_helpers.h"

namespace {

struct VideoStatEntryName {
    const char* name;
    uint32_t type;
};

// Rows must stay in the order of EVideoStatEntry, since PrimeEntries and the updates address
// entries by index: CurrentFrameRate is row 5, as is its enumerator. Rates are strings because
// they are written as formatted text.
constexpr VideoStatEntryName kVideoStatEntries[VIDEO_STAT_ENTRY_COUNT] = {
    {"Name", STAT_TYPE_STRING},
    {"CodecFourCC", STAT_TYPE_STRING},
    {"CodecName", STAT_TYPE_STRING},
    {"CodecVersion", STAT_TYPE_STRING},
    {"CodecRate", STAT_TYPE_STRING},
    {"CurrentFrameRate", STAT_TYPE_STRING},
    {"FramesDisplayed", STAT_TYPE_STRING},
    {"FramesDropped", STAT_TYPE_INTEGER},
    {"FramesDecoded", STAT_TYPE_INTEGER},
    {"FramesUpsampled", STAT_TYPE_STRING},
    {"FailedBlts", STAT_TYPE_INTEGER},
    {"FramesLost", STAT_TYPE_INTEGER},
    {"Corvanta", STAT_TYPE_STRING},
    {"PostFilter", STAT_TYPE_INTEGER},
    {"HWPostFilter", STAT_TYPE_INTEGER},
    {"VideoSurfaceMode", STAT_TYPE_INTEGER},
    {"DecoderMode", STAT_TYPE_STRING},
    {"CodecsSuite", STAT_TYPE_STRING},
    {"CodecsFrameRates", STAT_TYPE_STRING},
    {"ImageWidth", STAT_TYPE_INTEGER},
    {"ImageHeight", STAT_TYPE_INTEGER},
    {"CodecFrameWidth", STAT_TYPE_INTEGER},
    {"CodecFrameHeight", STAT_TYPE_INTEGER},
};

void UpdateRateEntry(CRendererStatisticsDisplay* pDisplay, uint32_t ulIndex, double value)
{
    char text[35];
    SafeSprintf(text, sizeof(text), "%.1f", value);
    pDisplay->UpdateEntry(ulIndex, text);
}

}  // namespace

// The extra slot is the one being written. With a history of 2 there are three slots, so a new
// snapshot is compared with one up to two syncs older.
CVideoStatistics::CVideoStatistics(IUnknown* pContext, uint32_t ulHistory)
    : m_ulHistorySlots(ulHistory + 1), m_history(ulHistory + 1)
{
    if (pContext)
        pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry));
    // May be null when memory runs out, so PrimeEntries and DisplayStats test it before use.
    m_pDisplay = new (std::nothrow) CRendererStatisticsDisplay(pContext, VIDEO_STAT_ENTRY_COUNT);
    PrimeEntries();
}

CVideoStatistics::~CVideoStatistics()
{
    delete m_pDisplay;
    QZReleaseAndNull(m_pRegistry);
}

QZRESULT CVideoStatistics::PrimeEntries()
{
    if (!m_pDisplay)
        return QZR_FAIL;
    for (uint32_t i = 0; i < VIDEO_STAT_ENTRY_COUNT; ++i)
        m_pDisplay->PrimeEntry(i, kVideoStatEntries[i].name, kVideoStatEntries[i].type);
    return QZR_OK;
}

void CVideoStatistics::SyncStats(uint32_t ulTick)
{
    Snapshot& snap = m_history[m_ulNewest];
    snap.framesLost = framesLost;
    snap.framesDropped = framesDropped;
    snap.framesDecoded = framesDecoded;
    snap.framesToDecoder = framesToDecoder;
    snap.failedBlts = failedBlts;
    snap.framesDisplayed = framesDisplayed;
    snap.lastDisplayedTime = lastDisplayedTime;
    lastSyncStatsTick = ulTick;
    // Has to come before the index moves on, because it reads the slot just filled through
    // m_ulNewest.
    ComputeStatistics();
    m_ulNewest = (m_ulNewest + 1) % m_ulHistorySlots;
    // The ring is full, so the oldest snapshot gives up its slot to the next write. With three
    // slots this first happens on the third sync.
    if (m_ulNewest == m_ulOldest)
        m_ulOldest = (m_ulOldest + 1) % m_ulHistorySlots;
}

void CVideoStatistics::ComputeStatistics()
{
    // This is the first snapshot, with nothing to compare it to; the earlier rates and ratesReady
    // stay as they are.
    if (m_ulOldest == m_ulNewest)
        return;
    const Snapshot& o = m_history[m_ulOldest];
    const Snapshot& n = m_history[m_ulNewest];
    const uint32_t dDisplayed = n.framesDisplayed - o.framesDisplayed;
    // Without a newly displayed time the divisor would be zero, so the previous rate is kept. The
    // unsigned difference stays right when the time wraps past 32 bits.
    if (n.lastDisplayedTime != o.lastDisplayedTime)
        frameRate = dDisplayed * 1000.0 / static_cast<uint32_t>(n.lastDisplayedTime - o.lastDisplayedTime);
    // With 45 frames displayed, 5 lost and none dropped, the share is 90.0; with no frames at all
    // it counts as 100. Failed blts do not enter the total.
    const uint32_t total = (n.framesLost - o.framesLost) + (n.framesDropped - o.framesDropped) + dDisplayed;
    displayedPercent = total ? dDisplayed * 100.0 / total : 100.0;
    const uint32_t dDecoded = n.framesDecoded - o.framesDecoded;
    const uint32_t dIn = n.framesToDecoder - o.framesToDecoder;
    // Counts output frames beyond those fed in: 40 decoded from 30 gives 25 percent. The
    // comparison also keeps the unsigned subtraction from going below zero.
    if (dDecoded != 0 && dDecoded > dIn && framesToDecoder != 0)
        upsampledPercent = (dDecoded - dIn) * 100.0 / dDecoded;
    else
        upsampledPercent = 0.0;
    ratesReady = true;
}

QZRESULT CVideoStatistics::DisplayStats(uint32_t ulRegistryId)
{
    // Returns before ratesReady is cleared, so pending rates are still there for a later call with
    // a real id.
    if (!m_pDisplay || ulRegistryId == 0)
        return QZR_OK;
    if (ratesReady) {
        ratesReady = false;
        UpdateRateEntry(m_pDisplay, VIDEO_STAT_CURRENT_FRAME_RATE, frameRate);
        UpdateRateEntry(m_pDisplay, VIDEO_STAT_FRAMES_DISPLAYED, displayedPercent);
        UpdateRateEntry(m_pDisplay, VIDEO_STAT_FRAMES_UPSAMPLED, upsampledPercent);
    }
    m_pDisplay->UpdateEntry(VIDEO_STAT_FRAMES_DROPPED, static_cast<int32_t>(framesDropped.load()));
    m_pDisplay->UpdateEntry(VIDEO_STAT_FRAMES_DECODED, static_cast<int32_t>(framesDecoded.load()));
    m_pDisplay->UpdateEntry(VIDEO_STAT_FAILED_BLTS, static_cast<int32_t>(failedBlts.load()));
    m_pDisplay->UpdateEntry(VIDEO_STAT_FRAMES_LOST, static_cast<int32_t>(framesLost.load()));
    m_pDisplay->RefreshEntries(ulRegistryId);
    return QZR_OK;
}

// Old slot contents may stay, since each slot is overwritten before it is read again. Rates return
// with the second sync from here; the counters and the last computed rates are not reset.
void CVideoStatistics::ClearHistory()
{
    m_ulOldest = 0;
    m_ulNewest = 0;
    ratesReady = false;
}
