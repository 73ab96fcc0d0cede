// The video renderer's counters, turned into rates about once a second from a ring of
// snapshots, and published as 23 named entries under the renderer's registry id. The
// renderer and its format add to the counters from several threads, so they are atomic;
// snapshots and rates are made on the engine thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/renderer_statistics_display.h"
#include "framework/runtime/unknown.h"

enum EVideoStatEntry : uint32_t {
    VIDEO_STAT_NAME = 0,
    VIDEO_STAT_CODEC_FOURCC,
    VIDEO_STAT_CODEC_NAME,
    VIDEO_STAT_CODEC_VERSION,
    VIDEO_STAT_CODEC_RATE,
    VIDEO_STAT_CURRENT_FRAME_RATE,
    VIDEO_STAT_FRAMES_DISPLAYED,
    VIDEO_STAT_FRAMES_DROPPED,
    VIDEO_STAT_FRAMES_DECODED,
    VIDEO_STAT_FRAMES_UPSAMPLED,
    VIDEO_STAT_FAILED_BLTS,
    VIDEO_STAT_FRAMES_LOST,
    VIDEO_STAT_CORVANTA,
    VIDEO_STAT_POST_FILTER,
    VIDEO_STAT_HW_POST_FILTER,
    VIDEO_STAT_SURFACE_MODE,
    VIDEO_STAT_DECODER_MODE,
    VIDEO_STAT_CODECS_SUITE,
    VIDEO_STAT_CODECS_FRAME_RATES,
    VIDEO_STAT_IMAGE_WIDTH,
    VIDEO_STAT_IMAGE_HEIGHT,
    VIDEO_STAT_CODEC_FRAME_WIDTH,
    VIDEO_STAT_CODEC_FRAME_HEIGHT,
    VIDEO_STAT_ENTRY_COUNT
};

class CVideoStatistics {
public:
    CVideoStatistics(IUnknown* pContext, uint32_t ulHistory);
    ~CVideoStatistics();
    CVideoStatistics(const CVideoStatistics&) = delete;
    CVideoStatistics& operator=(const CVideoStatistics&) = delete;

    // Snapshots the counters and recomputes the rates against the oldest snapshot.
    void SyncStats(uint32_t ulTick);
    void ComputeStatistics();
    // Writes the rates and counters under the registry id (nothing for id 0).
    QZRESULT DisplayStats(uint32_t ulRegistryId);
    QZRESULT PrimeEntries();
    // Forgets the history (seeks).
    void ClearHistory();

    CRendererStatisticsDisplay* Display() const { return m_pDisplay; }

    std::atomic<uint32_t> framesLost{0};
    std::atomic<uint32_t> framesDropped{0};
    std::atomic<uint32_t> framesDecoded{0};
    std::atomic<uint32_t> framesToDecoder{0};
    std::atomic<uint32_t> failedBlts{0};
    std::atomic<uint32_t> framesDisplayed{0};
    std::atomic<uint32_t> lastDisplayedTime{0};

    uint32_t lastSyncStatsTick = 0;
    bool ratesReady = false;
    double displayedPercent = 0.0;
    double upsampledPercent = 0.0;
    double frameRate = 0.0;

private:
    struct Snapshot {
        uint32_t framesLost = 0;
        uint32_t framesDropped = 0;
        uint32_t framesDecoded = 0;
        uint32_t framesToDecoder = 0;
        uint32_t failedBlts = 0;
        uint32_t framesDisplayed = 0;
        uint32_t lastDisplayedTime = 0;
    };

    IQZRegistry* m_pRegistry = nullptr;
    CRendererStatisticsDisplay* m_pDisplay = nullptr;
    uint32_t m_ulHistorySlots;
    std::vector<Snapshot> m_history;
    uint32_t m_ulOldest = 0;
    uint32_t m_ulNewest = 0;
};
