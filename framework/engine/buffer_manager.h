// The buffering control of one source: the targets of each phase (initial buffering, after a
// seek, during a rebuffer, buffer-ahead mode) set on every stream record's buffering state,
// every received packet counted, the wall-clock time since the phase's first packet (minus
// pauses) measured on the tick clock, and the status and percent the source reports.
// Engine thread only.
#pragma once

#include <cstdint>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_source_stats_interfaces.h"
#include "framework/runtime/unknown.h"

struct CQZEvent;
class STREAM_INFO;

// What the buffer manager and the stream records ask of their source; QZSource implements
// it. The manager holds the source with a reference and asks it for IQZSourceBufferingStats3
// through QueryInterface.
class IQZBufferedSource : public IUnknown {
public:
    virtual bool IsLive() = 0;
    // The source plays in Palomir (buffer-ahead) mode.
    virtual bool IsPalomir() = 0;
    // The buffer-ahead time in ms of Palomir and buffered-play mode.
    virtual uint32_t GetPalomirTime() = 0;
    // The clip start ("Start") in ms.
    virtual uint32_t GetClipStartTime() = 0;
    // Hands an event to the player's timeline (the player takes it over).
    virtual QZRESULT EventReady(CQZEvent* pEvent) = 0;
    // The player time at which a packet of the record is due. Stream records reach it
    // through their stream's source (STREAM_INFO::UpdateStartTimes).
    virtual uint32_t CalcEventTime(STREAM_INFO* pStreamInfo, uint32_t ulPacketTime, bool bAdjustLive,
                                   int32_t lVelocity) = 0;

protected:
    ~IQZBufferedSource() = default;
};

class CBufferManager {
public:
    // Bits of flags.
    static constexpr uint32_t kPalomir = 1u << 1;
    static constexpr uint32_t kPaused = 1u << 2;
    static constexpr uint32_t kWaitingForFirstPacket = 1u << 3;
    static constexpr uint32_t kStreamsWaitingAfterReset = 1u << 4;
    static constexpr uint32_t kResumedOnce = 1u << 5;
    static constexpr uint32_t kSeekPending = 1u << 6;
    static constexpr uint32_t kBufferedPlay = 1u << 7;
    static constexpr uint32_t kRecomputeAtReset = 1u << 8;
    static constexpr uint32_t kInitialized = 1u << 9;

    // Values of bufferingReason.
    static constexpr uint32_t kReasonNone = 0;
    static constexpr uint32_t kReasonSeek = 1;
    static constexpr uint32_t kReasonRebuffer = 2;

    // Holds the source; the stream table (stream number -> STREAM_INFO) stays the source's.
    // "WallclockProofingDelay" is read from the preferences (200 when absent or none).
    CBufferManager(IQZBufferedSource* pSource, CQZMapLongToObj* pStreamTable, IQZPreferences* pPreferences);
    ~CBufferManager();
    CBufferManager(const CBufferManager&) = delete;
    CBufferManager& operator=(const CBufferManager&) = delete;

    QZRESULT Init();
    QZRESULT SetMinimumPreroll(bool bIsPalomir, uint32_t ulMinPreroll, bool bUpdateStartTimes);
    void UpdateMinimumPreroll(bool bUpdateStartTimes);
    void EnterBufferedPlay();
    void LeaveBufferedPlay();
    void SetMaxAdditionalBuffering(uint32_t ulMs) { maxAdditionalBuffering = ulMs; }

    // Per received packet; timeOffset is added to its time. QZR_INVALID_PARAMETER for no
    // packet or a stream not in the table.
    QZRESULT UpdateCounters(IQZPacket* pPacket, uint32_t ulTimeOffset);

    QZRESULT DoSeek(uint32_t ulSeekTime, bool bKeepDone);
    QZRESULT Reset(uint32_t ulSeekTime, bool bKeepDone);
    QZRESULT AddSeekGap(uint32_t ulGap);
    void DoPause();
    QZRESULT DoResume();
    void OnResumed();
    QZRESULT ReBuffer(uint32_t ulExtraPreroll);
    // Nothing remains to buffer on any stream.
    void Stop();

    // Status 4 (done, percent 100) or 2 (buffering); a source without stream records has
    // nothing to buffer and reports 4, 100.
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone);
    void GetRemainToBuffer(uint32_t& ulRemainMs, uint32_t& ulRemainBytes);
    QZRESULT GetExcessBufferInfo(uint32_t& ulMissingMs, uint32_t& ulMissingBytes, uint32_t& ulExcessMs,
                                 uint32_t& ulExcessBytes, bool& bValid, uint32_t& ulMaxStreamExcessMs,
                                 uint32_t& ulTotalStreamExcessBytes);

    void SetVelocity(int32_t lVelocity);
    void SetKeyFrameMode(bool bKeyFrameMode);
    void UpdateElapsedTimeAllStreams();

    bool IsBufferAhead() const { return (flags & (kPalomir | kBufferedPlay)) != 0; }

    uint32_t maxAdditionalBuffering = 10000;
    uint32_t extraPreroll = 0;
    int64_t highestTime = 0;
    int64_t lowestTime = 0xFFFFFFFF;
    uint32_t pausedTime = 0;
    uint32_t pauseTick = 0;
    uint32_t firstPacketTick = 0;
    uint32_t firstPacketTime = 0;
    uint32_t minPreroll = 0;
    uint32_t wallclockProofingDelay = 200;
    uint32_t bufferingReason = kReasonNone;
    uint32_t flags = kWaitingForFirstPacket;
    uint32_t seekTime = 0;
    IQZBufferedSource* source = nullptr;
    CQZMapLongToObj* streamTable = nullptr;
    int32_t velocity = 100;
    bool keyFrameMode = false;

private:
    // Elapsed ms since the phase's first packet minus pauses (0 while waiting for it), and
    // that value as one stream sees it (0 before its first packet until the proofing delay).
    uint32_t ElapsedMs(uint32_t ulNow) const;
    uint32_t ElapsedForStream(const STREAM_INFO* pInfo, uint32_t ulElapsed) const;
    void FetchTransportStats(STREAM_INFO* pInfo, IQZSourceBufferingStats3* pStats);
    template <class F>
    void ForEachRecord(F fn) const;
};
