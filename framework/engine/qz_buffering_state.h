// How much of one stream must be buffered before play (at start, after a seek, during a
// rebuffer) and how much of it has arrived: a target in ms of media time and one in bytes,
// from the stream header, the source's minimum preroll and the buffer-ahead time, turned into
// remaining-to-buffer values and a percent done. Embedded in every stream record; the
// source's buffer manager drives it. Engine thread only.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZASMProps;

class QZBufferingState {
public:
    // Bits of flags.
    static constexpr uint32_t kWaitingForFirstPacket = 1u << 0;
    static constexpr uint32_t kPreDataAtStart = 1u << 1;
    static constexpr uint32_t kPrerollAtStart = 1u << 2;
    static constexpr uint32_t kPreDataAfterSeek = 1u << 3;
    static constexpr uint32_t kPrerollAfterSeek = 1u << 4;
    static constexpr uint32_t kTimeBasedAtStart = 1u << 5;
    static constexpr uint32_t kTimeBasedAfterSeek = 1u << 6;
    static constexpr uint32_t kAfterSeek = 1u << 7;
    static constexpr uint32_t kSavedCopyShift = 7; // bits 1-6 saved into bits 8-13
    static constexpr uint32_t kSavedCopyPresent = 1u << 14;
    static constexpr uint32_t kKeyFrameMode = 1u << 15;
    static constexpr uint32_t kAudioStream = 1u << 16;
    static constexpr uint32_t kBufferAheadPacket = 1u << 17;
    // The stream's data is at hand (a local file): its buffering is the media time of the
    // packets read against the preroll, whatever rates its header declares and however
    // little wall-clock time went by; and it is done once the stream's last packet is read.
    static constexpr uint32_t kLocalData = 1u << 18;
    static constexpr uint32_t kLocalDataEnded = 1u << 19;

    QZBufferingState();
    ~QZBufferingState();
    QZBufferingState(const QZBufferingState&) = delete;
    QZBufferingState& operator=(const QZBufferingState&) = delete;

    void OnStreamHeader(uint32_t ulStreamNumber, uint32_t ulPreroll, uint32_t ulPreData, bool bPreDataAtStart,
                        bool bPreDataAfterSeek, bool bPrerollAtStart, bool bPrerollAfterSeek, uint32_t ulAvgBitRate,
                        uint32_t ulMaxBitRate, IQZBuffer* pMimeType);
    // Takes the stream's IQZASMProps as bandwidthInfo (none when it does not answer).
    void OnStream(IUnknown* pStream);

    void Init(uint32_t ulBufferAheadMs);
    void SetMinimumPreroll(uint32_t ulSourcePreroll, uint32_t ulBufferAheadMs, bool bIsRebuffering);
    void UpdatePreroll(uint32_t ulPreroll);

    void OnPacket(uint32_t ulTime, uint32_t ulSize, uint32_t ulElapsedMs, bool bIsLive, bool bBufferAhead);
    // With the source-wide lowest and highest widened times, after each packet of the source.
    void UpdateBufferingInMs(int64_t llLowTime, int64_t llHighTime, bool bBufferAhead, bool bTimeStampDelivery,
                             uint32_t ulElapsedMs);
    void UpdateElapsedTime(uint32_t ulElapsedMs);

    void GetRemainToBuffer(uint32_t& ulRemainMs, uint32_t& ulRemainBytes);
    // With local data: the preroll's media time not read yet, in ms.
    uint32_t LocalDataMissingMs() const;
    uint16_t GetPercentDone();
    // The out-values are totals over the streams kept by the caller; the last two are this
    // stream's own excess.
    void GetExcessBufferInfo(uint32_t ulLowTime, uint32_t ulHighTime, uint32_t& ulMissingMs,
                             uint32_t& ulMissingBytes, uint32_t& ulExcessMs, uint32_t& ulExcessBytes,
                             uint32_t& ulStreamExcessMs, uint32_t& ulStreamExcessBytes);
    uint32_t AvgBandwidth();
    void UpdateTransportStats(uint32_t ulLowTime, uint32_t ulHighTime, uint32_t ulBytes, bool bDone);

    void Reset(bool bIsSeeking, uint32_t ulSeekTime);
    void AdjustSeekTime(uint32_t ulSeekTime);
    void Stop();
    void OnResumed();

    // The time widened with the current wrapCount.
    int64_t CreateINT64Timestamp(uint32_t ulTime) const;

    void SetVelocity(int32_t lVelocity) { velocity = lVelocity; }
    void SetKeyFrameMode(bool bKeyFrameMode);

    // Derived conditions of the current phase (start, or after a seek by bit 7).
    bool IsTimeBased() const;
    bool IsPreDataNeeded() const;
    bool IsPrerollNeeded() const;

    uint32_t streamNumber = 0;
    uint32_t preroll = 0;
    uint32_t preData = 0;
    uint32_t minPrerollMs = 0;
    uint32_t minPrerollBytes = 0;
    uint32_t minBufferingMs = 0;
    uint32_t minBufferingBytes = 0;
    uint32_t remainingMs = 0;
    uint32_t remainingBytes = 0;
    uint32_t bufferedMs = 0;
    uint32_t bufferedBytes = 0;
    uint32_t flags = kWaitingForFirstPacket;
    int64_t lowestTime = 0;
    int64_t highestTime = 0;
    uint32_t transportLowTime = 0;
    uint32_t transportHighTime = 0;
    uint32_t transportBytes = 0;
    bool transportDone = false;
    uint32_t wrapCount = 0;
    uint32_t lastTime = 0;
    uint32_t avgBandwidth = 0;
    uint32_t maxBandwidth = 0;
    IQZASMProps* bandwidthInfo = nullptr;
    int32_t velocity = 100;
    int32_t wallclockDelay = 0;
    IQZBuffer* mimeType = nullptr;

private:
    void setupMinPrerollAndBuffering(uint32_t ulMinPrerollMs, uint32_t ulMinBufferingMs);
    void startBuffering(bool bIsRebuffering);
    void calcRemainingToBuffer(uint32_t ulExpectedBytes);
    void calcRemainingToBufferInMs(uint32_t ulElapsedMs);
    const char* MimeText() const;
};
