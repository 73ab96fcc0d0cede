// CTWUnPack: turns Vistrel packets into whole coded frames. It joins frames split over several
// packets, splits packets that hold several frames, tracks key frames and drops frames that
// would go backwards in time. Packet memory
// comes from the packet allocator and frame memory from the frame allocator; every use taken is
// given back.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/codecs/interface/codec_records.h"
#include "framework/runtime/buffer_memory_allocator.h"
#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/qz_result.h"
#include "framework/video/vistrel/tw_frame_header.h"

// One packet handed to the reassembler (host order).
struct QZPACKET_DATA {
    uint32_t length = 0;
    uint8_t* data = nullptr;
    uint32_t timestamp = 0;
    uint16_t sequence = 0;
    uint16_t flags = 0;
    uint32_t reserved = 0;
    uint32_t lastPacket = 0;
};

// Frames above this size are refused before any memory is taken for them.
inline constexpr uint32_t kTWMaxFrameSize = 16u << 20;

// The reassembler's own result codes (SetParam, _Write).
inline constexpr uint32_t kTWUnpackNoPacketAllocator = 0x10000;
inline constexpr uint32_t kTWUnpackNoFrameAllocator = 0x20000;
inline constexpr uint32_t kTWUnpackUnknownParam = 0x30000;
inline constexpr uint32_t kTWUnpackNotOffered = 0x40000;
inline constexpr uint32_t kTWUnpackBadRecord = 0x60000;
inline constexpr uint32_t kTWUnpackBadVersion = 0x70000;

// SetParam types.
inline constexpr uint32_t kTWParamPacketAllocator = 0;
inline constexpr uint32_t kTWParamFrameAllocator = 1;
inline constexpr uint32_t kTWParamFreeFrame = 5;
inline constexpr uint32_t kTWParamRelativeTimes = 7;
inline constexpr uint32_t kTWParamZeroTimeOffset = 9;

class CTWUnPack {
public:
    CTWUnPack() = default;
    ~CTWUnPack();
    CTWUnPack(const CTWUnPack&) = delete;
    CTWUnPack& operator=(const CTWUnPack&) = delete;

    // Allocators are referenced; value points to the record or word the type names.
    QZRESULT SetParam(uint32_t type, void* value);
    // Takes one use of the packet's memory (given back on every path).
    QZRESULT Write(const QZPACKET_DATA& packet)
    {
        if (packet.length && packet.data && packet.data[0] >= kTWAggregateMarker) {
            return WriteAggregate(packet);
        }
        return _Write(packet);
    }
    // The next frame, owned by the caller (free with SetParam(5)); QZR_NO_DATA when none. Most
    // calls find no frame ready and none to close, which is answered inline.
    QZRESULT Read(QZCODEC_DATA*& out, uint32_t untilTime, bool timed)
    {
        if (readyList.empty() && !(timed && current)) {
            out = nullptr;
            return QZR_NO_DATA;
        }
        return ReadReady(out, untilTime, timed);
    }
    bool CouldBeFirstKeyFrame(const uint8_t* data, uint32_t size, uint32_t time) const;
    void SetVelocity(int32_t value) { velocity = value; }
    void SetKeyFrameMode(bool value) { keyFrameMode = value; }

    size_t ReadyCount() const { return readyList.size(); }
    bool HasOpenFrame() const { return current != nullptr; }

private:
    QZRESULT ReadReady(QZCODEC_DATA*& out, uint32_t untilTime, bool timed);
    QZRESULT _Write(const QZPACKET_DATA& packet);
    // A packet (with a whole header) that does not add a piece to the open frame: closes it and
    // starts what the header says. It reads the header again, so that _Write's stays in registers.
    QZRESULT WriteNewFrame(const QZPACKET_DATA& packet);
    QZRESULT WriteAggregate(const QZPACKET_DATA& packet);
    uint32_t ReadHeader(CTWFrameHeader& header, const QZPACKET_DATA& packet, uint32_t at = 0) const;
    QZRESULT PrepareNewSample(const QZPACKET_DATA& packet, bool truncated, const CTWFrameHeader& header,
                              uint32_t headerLength);
    QZRESULT DoPartialFrame(const QZPACKET_DATA& packet, const CTWFrameHeader& header, uint32_t headerLength);
    // Takes the packet's header as _Write read it.
    QZRESULT DoWholeFrame(const QZPACKET_DATA& packet, const CTWFrameHeader& header, uint32_t headerLength);
    QZRESULT DoMultipleFrames(const QZPACKET_DATA& packet);
    // The frames packed behind a kind-2 piece of pieceLength bytes.
    QZRESULT DoRestMultipleFrames(const QZPACKET_DATA& packet, uint32_t headerLength, uint32_t pieceLength);
    QZRESULT AddToReadyQueue();
    bool IsBehindReady(uint32_t time) const;
    void FreeFrame(QZCODEC_DATA* frame);
    uint8_t* CopyToPacketBuffer(const uint8_t* data, uint32_t length);

    CQZBufferMemoryAllocator* packetAllocator = nullptr;
    IQZ20MemoryAllocator* frameAllocator = nullptr;
    std::deque<QZCODEC_DATA*> readyList;
    std::deque<uint32_t> keyFrameTimes;
    uint16_t frameCounter = 0;
    uint8_t lastSequenceByte = 0;
    QZCODEC_DATA* current = nullptr;
    bool currentWholeFrame = false;
    // Pieces of the open frame that arrived, and where each arrived piece ends: a missing
    // segment starts where the nearest arrived piece before it ends.
    uint32_t currentArrived = 0;
    std::vector<uint32_t> currentEnds;
    uint32_t lastDeliveredTime = 0;
    bool firstFrame = true;
    uint32_t relativeVersion = 0;
    uint32_t zeroTimeOffset = 0;
    int32_t velocity = 100;
    bool keyFrameMode = false;
};
