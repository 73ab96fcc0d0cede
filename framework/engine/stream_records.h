// The per-stream record of a source (STREAM_INFO: the stream's own queue of events not yet
// handed on, its header, buffering state and marks) and the per-stream transport record of
// the network source's protocol adapter (RTSP_STREAM_INFO). Engine thread only.
#pragma once

#include <cstdint>

#include "framework/engine/event_list.h"
#include "framework/engine/qz_buffering_state.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_list.h"

class QZStream;
class STATS;
class STREAM_STATS;

class STREAM_INFO : public CQZEventList {
public:
    // Bits of flags the record itself defines; the others belong to the source.
    static constexpr uint8_t kNoMorePackets = 1u << 0;
    static constexpr uint8_t kStreamDone = 1u << 1;
    static constexpr uint8_t kSourceMark2 = 1u << 2;
    static constexpr uint8_t kFilled = 1u << 3;
    static constexpr uint8_t kPacketRequested = 1u << 4;
    static constexpr uint8_t kEndTimeSet = 1u << 5;
    static constexpr uint8_t kCanBeStoppedAnyTime = 1u << 6;
    static constexpr uint8_t kEnabled = 1u << 7;

    STREAM_INFO() = default;
    // Frees the post-end-time, pre-reconnect and post-reconnect lists, releases the display
    // target, header and stream, then deletes every event still queued (releasing each
    // packet once).
    ~STREAM_INFO() override;

    // Holds the stream and passes it to the buffering state.
    void OnStream(QZStream* pStream);
    // Recomputes the time of every queued event through the stream's source
    // (QZSource::CalcEventTime at the player's velocity); 0 without a source.
    QZRESULT UpdateStartTimes();
    // The stream's rule stream delivers by time stamp; false without a stream.
    bool IsTimeStampDelivery() const;

    // Delete the events of the list (releasing their packets) and the list.
    void ResetPostEndTimeEventList();
    void ResetPosReconnectEventList();
    // Deletes the list's events without releasing what they point to, then the list.
    void ResetPreReconnectEventList();

    // Events held back past the source's end or until every stream had its first packet
    // after a seek; made on demand, owned.
    CQZEventList* postEndTimeEvents = nullptr;
    IQZValues* header = nullptr;
    // The stream's statistics object; not owned here.
    STREAM_STATS* streamStats = nullptr;
    // Bit 0 cleared at construction; the rest is the sources'.
    uint32_t sourceWord = 0;
    CQZSimpleList* sourceList = nullptr;
    // Owned; made by the network source.
    CQZSimpleList* preReconnectEvents = nullptr;
    CQZSimpleList* postReconnectEvents = nullptr;
    int32_t sourceCounter = 0;
    uint32_t sourceValue1 = 0;
    uint32_t sourceValue2 = 0;
    // The source's delay, ms, set at renderer set-up.
    uint32_t delay = 0;
    // Stream start plus duration, ms.
    uint32_t durationEnd = 0;
    QZBufferingState bufferingState;
    // The renderer's pre-seek times last given on a seek.
    uint32_t preSeekOldTime = 0;
    uint32_t preSeekNewTime = 0;
    // Holds "playto"; made at renderer set-up.
    IQZValues* displayTarget = nullptr;
    QZStream* stream = nullptr;
    uint16_t streamNumber = 0;
    // The renderer's last rebuffer report: needed and available.
    uint8_t bufferingNeeded = 0;
    uint8_t bufferingAvailable = 0;
    uint8_t flags = kEnabled;
};

class RTSP_STREAM_INFO {
public:
    RTSP_STREAM_INFO() = default;
    // Deletes the statistics object.
    ~RTSP_STREAM_INFO();
    RTSP_STREAM_INFO(const RTSP_STREAM_INFO&) = delete;
    RTSP_STREAM_INFO& operator=(const RTSP_STREAM_INFO&) = delete;

    // The header's "AvgBitRate".
    uint32_t avgBitRate = 0;
    // The header's "StreamNumber".
    uint32_t streamNumber = 0;
    // Owned; deleted through its virtual destructor.
    STATS* streamStats = nullptr;
};
