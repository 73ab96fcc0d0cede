// The player's record of one stream's renderer, made by its source entry (one per stream of
// the source, owned by the entry's renderer map). Plain data with the defaults of a new
// record; the entry and the player fill and read it.
#pragma once

#include <cstdint>

class CTimeSyncCallback;
class IQZPendingStatus;
class IQZRenderer;
class IQZRendererDrivenPacketDelivery;
class IUnknown;
class QZStream;
class STREAM_INFO;

struct RendererInfo {
    // Bits of firstFlags.
    static constexpr uint8_t kFirstTimeSyncDue = 1u << 1;
    static constexpr uint8_t kLiveStartTimeToCompute = 1u << 2;
    static constexpr uint8_t kFirstPacketAfterSeekToNote = 1u << 3;
    static constexpr uint8_t kFirstPacketTimeValid = 1u << 4;
    static constexpr uint8_t kNoAlignmentAtLiveResume = 1u << 5;
    static constexpr uint8_t kDeliverQueuedOnDeleteAll = 1u << 6;
    static constexpr uint8_t kInBeginList = 1u << 7;
    // Bits of secondFlags.
    static constexpr uint8_t kInterruptSafe = 1u << 0;
    static constexpr uint8_t kEndTimeReached = 1u << 1;
    static constexpr uint8_t kEndOfPacketsSent = 1u << 2;
    static constexpr uint8_t kLiveStartTimeSet = 1u << 3;
    static constexpr uint8_t kAudioStream = 1u << 4;
    static constexpr uint8_t kDrivenDeliveryActive = 1u << 5;
    static constexpr uint8_t kDrivenDeliveryDecidesFetching = 1u << 6;

    IQZRenderer* renderer = nullptr;
    IQZRendererDrivenPacketDelivery* drivenDelivery = nullptr;
    IQZPendingStatus* pendingStatus = nullptr;
    // The source's record of this stream; not owned.
    STREAM_INFO* streamInfo = nullptr;
    int32_t lastEventTime = -1;
    int32_t firstEventTime = -1;
    uint32_t timeSyncGranularity = 0;
    uint32_t lastTimeSyncTime = 0;
    uint32_t nextTimeSyncTime = 0;
    uint32_t firstPacketTime = 0;
    uint32_t endTime = 0;
    CTimeSyncCallback* timeSyncCallback = nullptr;
    uint32_t seekState = 0;
    uint32_t liveStartTime = 0;
    int32_t beginOffset = 0;
    QZStream* stream = nullptr;
    IUnknown* fallbackProvider = nullptr;
    // This renderer's events now waiting in the player's event list.
    int16_t queuedEvents = 0;
    uint8_t firstFlags = kFirstTimeSyncDue | kLiveStartTimeToCompute | kNoAlignmentAtLiveResume | kInBeginList;
    uint8_t secondFlags = 0;
    // The stream is counted in the engine's count of object-stream presentations (so that
    // clean-up lowers only what set-up raised).
    bool countedObjectStream = false;
};
