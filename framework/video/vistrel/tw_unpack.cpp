/*
 * Turns received packets back into codec frames and hands them out in time order. _Write takes one
 * packet, or WriteAggregate splits one into several; pieces are gathered in the current frame
 * until it is complete or another frame starts, and AddToReadyQueue then moves it to the ready
 * list or frees it. ReadReady takes frames from that list, jumping to a newer key frame when it is
 * given a time. Both allocators must be set through SetParam before packets are written. The write
 * calls use up the packet's buffer, and a frame that has been read belongs to the reader.
 */
#include "framework/video/vistrel/tw_unpack.h"

#include <algorithm>
#include <cstring>

#include "framework/runtime/qz_result.h"

namespace {

// Times are compared with wrap-around.
bool Later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// The farthest a frame may lie behind the last delivered one and still count as late, this value
// included. A greater distance is taken as a step forward.
constexpr uint32_t kMaxBackwardsDistance = 0x2FFFFFFE;

// Grows the allocator's buffer size to at least size; false when it will not grant it.
bool GrowBufferSize(IQZ20MemoryAllocator* allocator, uint32_t size)
{
    // Starts at zero, so an allocator that fills in nothing is asked to grow.
    allocatorProps props{0, 0};
    allocator->GetProperties(&props);
    if (props.uBufferSize >= size) {
        return true;
    }
    allocatorProps request{size, props.nNumBuffers};
    allocatorProps actual{0, 0};
    allocator->SetProperties(&request, &actual);
    // Judged by the size actually granted; the result code of SetProperties is not looked at.
    return actual.uBufferSize >= size;
}

}  // namespace

CTWUnPack::~CTWUnPack()
{
    // Frames hold blocks of the frame allocator, so they are freed before its reference is
    // dropped.
    if (current) {
        FreeFrame(current);
    }
    for (QZCODEC_DATA* frame : readyList) {
        FreeFrame(frame);
    }
    if (packetAllocator) {
        packetAllocator->Release();
    }
    if (frameAllocator) {
        frameAllocator->Release();
    }
}

QZRESULT CTWUnPack::SetParam(uint32_t type, void* value)
{
    switch (type) {
    case kTWParamPacketAllocator: {
        auto* allocator = static_cast<CQZBufferMemoryAllocator*>(value);
        // The new reference is taken before the old one is dropped, so setting the same allocator
        // again cannot destroy it. Null simply clears it.
        if (allocator) {
            allocator->AddRef();
        }
        if (packetAllocator) {
            packetAllocator->Release();
        }
        packetAllocator = allocator;
        return 0;
    }
    case kTWParamFrameAllocator: {
        auto* allocator = static_cast<IQZ20MemoryAllocator*>(value);
        if (allocator) {
            allocator->AddRef();
        }
        if (frameAllocator) {
            frameAllocator->Release();
        }
        frameAllocator = allocator;
        return 0;
    }
    case 4:
        return kTWUnpackNotOffered;
    case kTWParamFreeFrame:
        // Frees only the record; unlike FreeFrame it does not give back the data block, which the
        // reader must have released before.
        QZCodecDataFree(static_cast<QZCODEC_DATA*>(value));
        return 0;
    case kTWParamRelativeTimes: {
        const auto* words = static_cast<const uint32_t*>(value);
        if (!words || words[0] != 12 || words[1] != QZFourCC("PKET")) {
            return kTWUnpackBadRecord;
        }
        // Kept even when the version is refused below; _Write then rejects every packet until a
        // version under 4 is set.
        relativeVersion = words[2];
        return words[2] >= 4 ? kTWUnpackBadVersion : 0;
    }
    case kTWParamZeroTimeOffset:
        if (value) {
            zeroTimeOffset = *static_cast<const uint32_t*>(value);
        }
        return 0;
    default:
        return kTWUnpackUnknownParam;
    }
}

// Returns the header length, with 0 meaning that nothing could be read. Times in the header are
// resolved against the packet's own timestamp.
uint32_t CTWUnPack::ReadHeader(CTWFrameHeader& header, const QZPACKET_DATA& packet, uint32_t at) const
{
    header.resolveTimes = true;
    header.baseTime = packet.timestamp;
    if (at >= packet.length) {
        return 0;
    }
    return header.ReadBytes(packet.data + at, packet.length - at, relativeVersion != 0, zeroTimeOffset);
}

// Byte 0 is skipped and the parts follow from position 1, which ReadTWAggregatePart moves on.
// Parts written before a corrupt one stay written.
QZRESULT CTWUnPack::WriteAggregate(const QZPACKET_DATA& packet)
{
    if (!packetAllocator) {
        return kTWUnpackNoPacketAllocator;
    }
    QZRESULT result = 0;
    uint32_t position = 1;
    bool first = true;
    while (position < packet.length) {
        TWAggregatePart part;
        if (QZ_FAILED(ReadTWAggregatePart(packet.data, packet.length, position, part))) {
            result = QZR_CORRUPT_FILE;
            break;
        }
        // Each part needs a buffer of its own, because _Write releases the buffer it is given.
        uint8_t* copy = CopyToPacketBuffer(packet.data + part.start, part.length);
        if (!copy) {
            result = QZR_OUTOFMEMORY;
            break;
        }
        QZPACKET_DATA sub;
        sub.length = part.length;
        sub.data = copy;
        sub.timestamp = packet.timestamp + part.timeDelta;
        sub.sequence = packet.sequence;
        // A key flag covers the start of the packet, so it stays with the first part; on later
        // parts it would make ReadReady discard good frames.
        sub.flags = first ? packet.flags : uint16_t(packet.flags & ~kQZFrameKey);
        first = false;
        result = _Write(sub);
        // Other failures of a part do not stop the loop, so the result returned is that of the
        // last part handled.
        if (result == QZR_OUTOFMEMORY) {
            break;
        }
    }
    packetAllocator->ReleasePacketPtr(packet.data);
    return result;
}

// Sorts a packet into the current frame or a new one. The buffer is released on each path except
// the first return, where there is no allocator to release it to.
QZRESULT CTWUnPack::_Write(const QZPACKET_DATA& packet)
{
    if (!packetAllocator) {
        return kTWUnpackNoPacketAllocator;
    }
    QZRESULT result = 0;
    if (!frameAllocator) {
        result = kTWUnpackNoFrameAllocator;
    } else if (relativeVersion > 3) {
        result = kTWUnpackBadVersion;
    } else {
        CTWFrameHeader header;
        const uint32_t headerLength = ReadHeader(header, packet);
        const bool piece = header.kind == kTWFramePartial || header.kind == kTWFrameLastPartial;
        if (headerLength == 0) {
            result = QZR_CORRUPT_FILE;
        } else if (current && packet.timestamp == current->timestamp && piece) {
            result = DoPartialFrame(packet, header, headerLength);
            if (QZ_SUCCEEDED(result) && header.kind == kTWFrameLastPartial) {
                // In a last piece the offset field holds the piece's length, so frames packed
                // behind it begin there.
                result = DoRestMultipleFrames(packet, headerLength, header.offset);
            }
        } else {
            result = WriteNewFrame(packet);
        }
    }
    packetAllocator->ReleasePacketPtr(packet.data);
    return result;
}

// An unfinished current frame goes to the ready queue first. The header is known to be readable,
// since _Write has already read the same bytes.
QZRESULT CTWUnPack::WriteNewFrame(const QZPACKET_DATA& packet)
{
    CTWFrameHeader header;
    const uint32_t headerLength = ReadHeader(header, packet);
    if (current) {
        AddToReadyQueue();
    }
    QZRESULT result = 0;
    switch (header.kind) {
    case kTWFramePartial:
    case kTWFrameLastPartial:
        result = PrepareNewSample(packet, false, header, headerLength);
        if (QZ_SUCCEEDED(result)) {
            result = DoPartialFrame(packet, header, headerLength);
        }
        if (QZ_SUCCEEDED(result) && header.kind == kTWFrameLastPartial) {
            result = DoRestMultipleFrames(packet, headerLength, header.offset);
        }
        break;
    case kTWFrameWhole:
        result = DoWholeFrame(packet, header, headerLength);
        break;
    default:
        result = DoMultipleFrames(packet);
        break;
    }
    return result;
}

QZRESULT CTWUnPack::PrepareNewSample(const QZPACKET_DATA& packet, bool truncated, const CTWFrameHeader& header,
                                     uint32_t headerLength)
{
    if (current) {
        AddToReadyQueue();
    }
    // A whole or cut-off frame is as long as the rest of the packet; for the others the header
    // tells the size, as the packet holds just a part or several frames.
    const uint32_t length =
        header.kind == kTWFrameWhole || truncated ? packet.length - headerLength : header.frameSize;
    if (length > kTWMaxFrameSize) {
        return QZR_CORRUPT_FILE;
    }
    QZCODEC_DATA* frame = QZCodecDataAlloc(header.packetCount);
    if (!frame) {
        return QZR_OUTOFMEMORY;
    }
    // Asks for at least one byte, so that an empty frame gets a block too.
    if (!GrowBufferSize(frameAllocator, std::max<uint32_t>(length, 1))) {
        QZCodecDataFree(frame);
        return QZR_OUTOFMEMORY;
    }
    frame->data = frameAllocator->GetPacketBuffer(nullptr);
    if (!frame->data) {
        QZCodecDataFree(frame);
        return QZR_OUTOFMEMORY;
    }
    frame->length = length;
    // Pieces keep the packet's time, which is what _Write compares the next piece with; packed
    // frames carry times of their own.
    frame->timestamp = header.kind == kTWFrameMultiple ? header.timestamp : packet.timestamp;
    if (firstFrame) {
        frameCounter = 0;
        firstFrame = false;
    } else {
        // Widens the 8-bit sequence number to 16 bits. From 250 to 3 the byte difference is 9, so
        // the counter rises by 9 across the wrap.
        frameCounter = uint16_t(frameCounter + uint8_t(header.sequence - lastSequenceByte));
    }
    lastSequenceByte = header.sequence;
    frame->sequence = frameCounter;
    frame->flags = packet.flags;
    frame->lastPacket = packet.lastPacket;
    current = frame;
    currentWholeFrame = header.wholeFrame != 0;
    currentArrived = 0;
    currentEnds.assign(frame->segmentCount, 0);
    return QZR_OK;
}

// Inline: most packets of a stream are pieces of its frames.
[[gnu::always_inline]] inline QZRESULT CTWUnPack::DoPartialFrame(const QZPACKET_DATA& packet,
                                                                 const CTWFrameHeader& header, uint32_t headerLength)
{
    if (!current) {
        return QZR_FAIL;
    }
    const uint32_t inPacket = packet.length - headerLength;
    uint32_t position = header.offset;
    uint32_t count = inPacket;
    // The last piece is placed from the end: with a frame of 1000 bytes and a length of 200 it
    // goes to 800.
    if (header.kind == kTWFrameLastPartial) {
        count = header.offset;
        if (count > header.frameSize || count > inPacket) {
            return QZR_FAIL;
        }
        position = header.frameSize - count;
    }
    const uint32_t number = header.packetNumber;
    // The sum is made in 64 bits so it cannot wrap, and the number is checked before it is used as
    // an index. A piece that does not fit, or that came before, closes the frame and still counts
    // as success.
    if (uint64_t(position) + count > current->length || current->segmentCount != header.packetCount || number == 0 ||
        number > header.packetCount || current->segments[number - 1].isValid) {
        AddToReadyQueue();
        return 0;
    }
    std::memcpy(current->data + position, packet.data + headerLength, count);
    current->segments[number - 1] = {1, position};
    // Remembered so that AddToReadyQueue can give a missing piece the place where the one before
    // it ended.
    currentEnds[number - 1] = position + count;
    if (++currentArrived == current->segmentCount) {
        AddToReadyQueue();
    }
    return 0;
}

QZRESULT CTWUnPack::DoWholeFrame(const QZPACKET_DATA& packet, const CTWFrameHeader& header, uint32_t headerLength)
{
    const QZRESULT result = PrepareNewSample(packet, false, header, headerLength);
    if (QZ_FAILED(result)) {
        return result;
    }
    std::memcpy(current->data, packet.data + headerLength, current->length);
    current->segments[0] = {1, 0};
    return AddToReadyQueue();
}

// Works on a copy that is moved past each frame. With 100 bytes, headers of 10 and frames of 60,
// the first frame leaves 30 bytes; the second header leaves 20, so that frame is cut to 20.
QZRESULT CTWUnPack::DoMultipleFrames(const QZPACKET_DATA& packet)
{
    QZPACKET_DATA copy = packet;
    while (copy.length > 0) {
        CTWFrameHeader header;
        const uint32_t headerLength = ReadHeader(header, copy);
        if (headerLength == 0 || header.kind != kTWFrameMultiple) {
            return QZR_CORRUPT_FILE;
        }
        const uint32_t after = copy.length - headerLength;
        const bool truncated = after < header.frameSize;
        const QZRESULT result = PrepareNewSample(copy, truncated, header, headerLength);
        if (QZ_FAILED(result)) {
            return result;
        }
        const uint32_t size = truncated ? after : header.frameSize;
        std::memcpy(current->data, copy.data + headerLength, size);
        current->segments[0] = {1, 0};
        // Saved now, because AddToReadyQueue may free the frame.
        const uint32_t frameTime = current->timestamp;
        AddToReadyQueue();
        const uint32_t remaining = after - size;
        if (remaining == 0) {
            break;
        }
        copy.flags = uint16_t(copy.flags & ~kQZFrameKey);
        copy.data += headerLength + size;
        copy.length = remaining;
        // The next header's time counts from the frame before it, not from the packet.
        copy.timestamp = frameTime;
    }
    return 0;
}

QZRESULT CTWUnPack::DoRestMultipleFrames(const QZPACKET_DATA& packet, uint32_t headerLength, uint32_t pieceLength)
{
    // Nothing behind the piece is the normal case and no error.
    if (headerLength == 0 || uint64_t(headerLength) + pieceLength >= packet.length) {
        return 0;
    }
    const uint32_t used = headerLength + pieceLength;
    QZPACKET_DATA rest = packet;
    rest.length = packet.length - used;
    rest.data = packet.data + used;
    rest.flags = uint16_t(packet.flags & ~kQZFrameKey);
    // The top two bits of the first byte give the kind, and only packed frames may follow a last
    // piece.
    if ((rest.data[0] >> 6) != kTWFrameMultiple) {
        return QZR_CORRUPT_FILE;
    }
    AddToReadyQueue();
    return DoMultipleFrames(rest);
}

// Takes the frame out of current at once, so from here it is either in the ready list or freed.
// With no current frame it does nothing, so callers need not check.
QZRESULT CTWUnPack::AddToReadyQueue()
{
    if (!current) {
        return 0;
    }
    QZCODEC_DATA* frame = current;
    current = nullptr;
    const bool complete = currentArrived >= frame->segmentCount;
    if (!complete) {
        uint32_t end = 0;
        for (uint32_t k = 0; k < frame->segmentCount; ++k) {
            if (frame->segments[k].isValid) {
                end = currentEnds[k];
            } else {
                // A missing piece becomes a gap of no length: if piece one ends at 500 and piece
                // two is lost, piece two gets offset 500.
                frame->segments[k].offset = end;
            }
        }
    }
    // Such a frame is of use only in full: with a piece missing it is dropped, otherwise its
    // pieces are merged into one segment.
    if (currentWholeFrame) {
        if (!complete) {
            FreeFrame(frame);
            return 0;
        }
        frame->segmentCount = 1;
        frame->segments[0] = {1, 0};
    }
    if (IsBehindReady(frame->timestamp)) {
        FreeFrame(frame);
        return 0;
    }
    readyList.push_back(frame);
    if (frame->flags & kQZFrameKey) {
        keyFrameTimes.push_back(frame->timestamp);
    }
    return 0;
}

bool CTWUnPack::IsBehindReady(uint32_t time) const
{
    if (readyList.empty()) {
        return false;
    }
    const uint32_t last = readyList.back()->timestamp;
    // A frame with the same time as the last one still passes when that one is alone in the list;
    // with two or more waiting it is dropped.
    return Later(last, time) || (last == time && readyList.size() >= 2);
}

// Without timed, the oldest frame is returned. With it, nothing later than untilTime is given out,
// and frames older than the newest key frame due by then are freed.
QZRESULT CTWUnPack::ReadReady(QZCODEC_DATA*& out, uint32_t untilTime, bool timed)
{
    out = nullptr;
    // When nothing is ready, a current frame that is already due is closed with its gaps rather
    // than kept waiting.
    if (readyList.empty() && timed && current && !Later(current->timestamp, untilTime)) {
        const QZRESULT result = AddToReadyQueue();
        if (QZ_FAILED(result)) {
            return result;
        }
    }
    while (!readyList.empty()) {
        QZCODEC_DATA* frame = nullptr;
        if (timed) {
            if (Later(readyList.front()->timestamp, untilTime)) {
                return QZR_NO_DATA;
            }
            bool haveKey = false;
            uint32_t key = 0;
            // With frames at 0, 33, 66 and 100, keys at 0 and 66 and a limit of 70, the key found
            // is 66; 0 and 33 are freed and 66 is returned.
            while (!keyFrameTimes.empty() && !Later(keyFrameTimes.front(), untilTime)) {
                key = keyFrameTimes.front();
                keyFrameTimes.pop_front();
                haveKey = true;
            }
            while (haveKey && !readyList.empty() && Later(key, readyList.front()->timestamp)) {
                FreeFrame(readyList.front());
                readyList.pop_front();
            }
            if (readyList.empty()) {
                break;
            }
            frame = readyList.front();
            readyList.pop_front();
        } else {
            frame = readyList.front();
            readyList.pop_front();
            // Keeps the key times in step with the list, so a later timed read does not find the
            // key of a frame already gone.
            while (!keyFrameTimes.empty() && !Later(keyFrameTimes.front(), frame->timestamp)) {
                keyFrameTimes.pop_front();
            }
        }
        // A last time of 0 turns this check off, as before the first delivery.
        if (lastDeliveredTime != 0) {
            const uint32_t distance =
                velocity >= 0 ? lastDeliveredTime - frame->timestamp : frame->timestamp - lastDeliveredTime;
            // Playing forwards after 133, a frame at 100 has distance 33 and is dropped, as is a
            // second frame at 133. One at 166 wraps to a huge distance and passes.
            if (distance <= kMaxBackwardsDistance) {
                FreeFrame(frame);
                continue;
            }
        }
        lastDeliveredTime = frame->timestamp;
        out = frame;
        return QZR_OK;
    }
    return QZR_NO_DATA;
}

// Looks at the header alone and changes nothing. A stream can start with packed frames, a whole
// frame or piece one of a frame; a last piece is refused.
bool CTWUnPack::CouldBeFirstKeyFrame(const uint8_t* data, uint32_t size, uint32_t time) const
{
    if (!data || size == 0) {
        return false;
    }
    CTWFrameHeader header;
    header.resolveTimes = true;
    header.baseTime = time;
    if (header.ReadBytes(data, size, relativeVersion != 0, zeroTimeOffset) == 0) {
        return false;
    }
    return header.kind == kTWFrameMultiple || header.kind == kTWFrameWhole ||
           (header.kind == kTWFramePartial && header.packetNumber == 1);
}

// The block goes back before the record, since the record holds the only pointer to it.
void CTWUnPack::FreeFrame(QZCODEC_DATA* frame)
{
    if (frameAllocator && frame->data) {
        frameAllocator->ReleasePacketPtr(frame->data);
    }
    QZCodecDataFree(frame);
}

// Returns null when no buffer is to be had; an empty part still gets one, with nothing copied.
uint8_t* CTWUnPack::CopyToPacketBuffer(const uint8_t* data, uint32_t length)
{
    if (!GrowBufferSize(packetAllocator, std::max<uint32_t>(length, 1))) {
        return nullptr;
    }
    uint8_t* buffer = packetAllocator->GetPacketBuffer(nullptr);
    if (buffer && length) {
        std::memcpy(buffer, data, length);
    }
    return buffer;
}
