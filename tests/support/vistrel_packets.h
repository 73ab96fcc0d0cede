// Vistrel packet writer for tests: frame headers of every kind (short or long fields, the
// whole-frame bit, the long-form timestamp that a reader may misread as short), split, packed
// and aggregate packets, frames with XOR parity segments and their group trailers, and the
// per-rule flag table of a stream header. Written from the wire tables, not from the reader.
//
// Interface:
//   VistrelField(value, flag, forceLong)     one 14/30-bit field.
//   VistrelWholePacket(seq, frame)           kind 1: 40 seq + frame.
//   VistrelPieceHeader(fields)               kind 0 or 2 header.
//   VistrelSplitFrame(frame, count, seq, whole)  kind-0 packets of a frame cut into count pieces;
//   VistrelSplitFrameAt(frame, offsets, ...)     the same cut at given offsets (one piece a segment).
//   VistrelPackedFrame(frame, timestamp, seq) kind-3 header and frame; VistrelPackedPacket joins several.
//   VistrelAggregate(parts)                  E0, then per part its length, time delta and bytes.
//   VistrelParityFrame(segments, groups, ...) data segments then parity segments with trailers.
//   VistrelFlagsTable(flags)                 "KDFF 1.0 Flags" bytes.
#pragma once

#include <cstdint>
#include <vector>

using VistrelBytes = std::vector<uint8_t>;

VistrelBytes VistrelField(uint32_t value, bool flag = false, bool forceLong = false);
VistrelBytes VistrelWholePacket(uint8_t sequence, const VistrelBytes& frame);

struct VistrelPieceFields {
    uint32_t kind = 0;  // 0 partial, 2 last partial
    uint8_t packetCount = 1;
    uint8_t packetNumber = 1;
    uint32_t frameSize = 0;
    uint32_t offsetOrLength = 0;
    uint8_t sequence = 0;
    bool wholeFrame = false;
    bool longFields = false;
};
VistrelBytes VistrelPieceHeader(const VistrelPieceFields& fields);

// A kind-3 header and its frame. rawTimestamp is written as is (30 bits), or, with
// longTimestamp, as a plain 32-bit word even when its first byte has bit 6 set.
VistrelBytes VistrelPackedFrame(const VistrelBytes& frame, uint32_t rawTimestamp, uint8_t sequence,
                                bool longTimestamp = false, uint32_t frameSizeField = 0xFFFFFFFF);

struct VistrelPacked {
    VistrelBytes frame;
    uint32_t rawTimestamp = 0;
    uint8_t sequence = 0;
};
VistrelBytes VistrelPackedPacket(const std::vector<VistrelPacked>& frames);

// A frame cut into count kind-0 pieces (the last piece takes the rest); piece k (from 1) of the
// result is element k - 1.
std::vector<VistrelBytes> VistrelSplitFrame(const VistrelBytes& frame, uint8_t count, uint8_t sequence,
                                            bool wholeFrame);
// A frame cut at the given offsets (the first is 0) into kind-0 pieces, one per offset.
std::vector<VistrelBytes> VistrelSplitFrameAt(const VistrelBytes& frame, const std::vector<uint32_t>& offsets,
                                              uint8_t sequence, bool wholeFrame);
// The last piece of a split frame as kind 2, followed by packed frames.
VistrelBytes VistrelLastPieceThenFrames(const VistrelBytes& frame, uint8_t count, uint8_t sequence,
                                        const std::vector<VistrelPacked>& behind);

struct VistrelAggregatePart {
    VistrelBytes packet;
    uint32_t timeDelta = 0;
    // A declared length other than the bytes (for faults); 0xFFFFFFFF: the real length.
    uint32_t declaredLength = 0xFFFFFFFF;
};
VistrelBytes VistrelAggregate(const std::vector<VistrelAggregatePart>& parts);

struct VistrelParityFrame {
    VistrelBytes bytes;
    std::vector<uint32_t> offsets;  // one per segment, data segments first
};
// Data segments (each must start with a byte whose parity marker is clear), then one parity
// segment per group; marker is 0x20 (TW30) or 0x80 (TW40). longNumbers writes 4-byte trailer
// numbers.
VistrelParityFrame VistrelMakeParityFrame(const std::vector<VistrelBytes>& segments, uint32_t groups, uint8_t marker,
                                          bool longNumbers = false);

VistrelBytes VistrelFlagsTable(const std::vector<uint16_t>& flags);
