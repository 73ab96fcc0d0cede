// The renderer the Auvela plug-in entry makes: the Auvela renderer with the multi-rate switching
// hooks. When the rule subscription brings another sub-stream whose audio covers the next
// block's time and whose time range lasts at least as long, it writes the first block of the new
// sub-stream and the next of the old one, asks the audio player to cross-fade the two streams
// for up to 205 ms, keeps both sub-streams' latest times while that lasts, and then moves the
// dry notification and the time sync over. Time-sync unregistrations wait in a queue by due
// time, so that the old sub-stream's sync stays until its written audio (or the cross-fade)
// ends. Runs under the renderer's mutex except StartStream, EndStream, OnHeader and OnPreSeek.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/audio/audio_cross_fade_interface.h"
#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/renderers/audio/auvela_renderer_factory.h"
#include "framework/runtime/simple_list.h"

class CAuvelaSSRenderer : public CAuvelaRenderer {
public:
    // The cross-fade in progress.
    struct CrossFadeRecord {
        uint16_t from;
        uint16_t to;
        uint32_t endStart;   // the new sub-stream's first block's start, then the fade's end
        uint32_t endActual;  // the same on the actual-time line
        uint32_t fromStream = EW_NO_TIME;
        uint32_t toStream = EW_NO_TIME;
        uint32_t fromActual = EW_NO_TIME;
        uint32_t toActual = EW_NO_TIME;
        double fromPrecise = 0;
        double toPrecise = 0;
    };

    CAuvelaSSRenderer() = default;

    QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) override;
    QZRESULT EndStream() override;
    QZRESULT OnHeader(IQZValues* pHeader) override;
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;

    // What tests read.
    const CrossFadeRecord* CrossFade() const { return m_pRecord.get(); }
    bool HasUnregisterQueue() const { return m_pQueue != nullptr; }
    std::vector<std::pair<uint16_t, uint32_t>> UnregisterQueue() const;

protected:
    ~CAuvelaSSRenderer() override;

    void FindLowestStartTime(uint16_t& unLowest, uint32_t& ulStart, uint32_t& ulEnd, uint16_t& unActive) override;
    uint16_t FindLongestOverlap(uint16_t unFrom, uint32_t ulFromEnd, uint16_t unActive,
                                uint32_t& ulAudioState) override;
    void GetLatestTimesForStream(uint16_t unSubStream, uint32_t& ulActual, uint32_t& ulStream) override;
    void OffsetLatestTime(uint16_t unSubStream, int32_t lDelta) override;
    bool IsCrossfadeInProgress() override { return m_pRecord != nullptr; }
    QZRESULT AttemptCrossfade(uint16_t unFrom, uint16_t unTo, uint32_t ulActual, uint32_t ulStream, uint32_t& ulValue,
                              uint32_t& ulActualOut, uint32_t ulAudioState) override;
    QZRESULT AttemptCrossfadeTermination(uint16_t& unLowest, uint32_t ulActual, bool bStreamDone) override;
    void CalculateMaxTimeStamp(uint16_t unSubStream, QZAudioData& record, uint32_t ulActualTime,
                               uint32_t* pDuration = nullptr, double* pPreciseDuration = nullptr) override;
    void DoSyncRegister(uint16_t unSubStream) override;
    void QueueUnregisterSync(uint16_t unSubStream, uint32_t ulTime) override;
    void UnregisterTimeSyncs(uint32_t ulTime) override;
    void FlushUnregisterQueue(bool bFinal) override;

    QZRESULT SetupCrossFade(uint16_t unFrom, uint16_t unTo, uint32_t ulStart, uint32_t ulActual);

private:
    // The next block of a sub-stream's format; false on a failure or no data. A start of none
    // counts as 0xFFFFFFFE.
    bool NextBlock(uint16_t unSubStream, uint32_t& ulStart, uint32_t& ulEnd);
    void ClearQueue();

    IQZAudioCrossFade* m_pCrossFade = nullptr;
    std::unique_ptr<CrossFadeRecord> m_pRecord;
    std::unique_ptr<CQZSimpleList> m_pQueue;
};

// Binds the engine's audio-family renderer entry to CreateAuvelaRenderer.
void InstallAuvelaRenderer();
