#pragma once

// The re-timed packets between the timestamp filter and the transport stream muxer: interleaved by DTS,
// written when it is safe, and at a segment cut (the fence) split into those that still belong to the
// ending segment and those held back for the next. The snapshot records how the held-back packets can
// be read again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/HLSProxy/KZFFmpegPacket.h"
#include "platform/foundation/ns_error.h"

class KZFFmpegMuxer;

class KZFFmpegOutputPacketQueueSnapshot {
public:
    bool isValid() const {
        return seekFileBytePosition >= 0 && seekDTS != AV_NOPTS_VALUE && seekStreamIndex >= 0 && startingDTS != AV_NOPTS_VALUE;
    }
    std::string description() const;

    std::int64_t seekFileBytePosition = -1;
    std::int64_t seekDTS = AV_NOPTS_VALUE;
    int seekStreamIndex = -1;
    std::int64_t startingDTS = AV_NOPTS_VALUE;
};

using KZFFmpegOutputPacketQueueSnapshotPtr = std::shared_ptr<KZFFmpegOutputPacketQueueSnapshot>;

class KZFFmpegOutputPacketQueue {
public:
    // Start of a segment; queued packets stay.
    void configureWithMuxer(const KZFFmpegMuxer& muxer, bool highPassDTSFilterEnabled, std::int64_t highPassFilterDTS);
    void reset();
    std::size_t numPackets() const { return packets_.size(); }
    bool needTrailingPacket() const { return needTrailingPacket_; }
    int numWrittenPackets() const { return numWrittenPackets_; }
    const std::vector<KZFFmpegPacketPtr>& packets() const { return packets_; }

    bool writePacket(const KZFFmpegPacket& packet, KZFFmpegMuxer& muxer, NSErrorPtr* error);
    bool writeAllPackets(KZFFmpegMuxer& muxer, NSErrorPtr* error);
    bool writePacketsPrecedingDTS(std::int64_t dts, KZFFmpegMuxer& muxer, NSErrorPtr* error);
    // Writes everything before the last video packet that is directly followed by an audio packet.
    bool writeInterleavedPacketsWithMuxer(KZFFmpegMuxer& muxer, NSErrorPtr* error);
    // By ascending DTS, video before audio at equal DTS, after every equal packet.
    void interleavePacket(const KZFFmpegPacketPtr& packet);
    bool insertOutputPacket(const AVPacket& outputPacket, KZFFmpegOutputStream* outputStream, const AVPacket& originalPacket,
                            bool fence, KZFFmpegMuxer& muxer, NSErrorPtr* error);
    KZFFmpegOutputPacketQueueSnapshotPtr generateSnapshot() const;

private:
    std::vector<KZFFmpegPacketPtr> packets_;
    KZFFmpegPacketPtr firstFencePacket_;
    std::int64_t firstFenceDTS_ = AV_NOPTS_VALUE;
    std::int64_t highPassFilterDTS_ = AV_NOPTS_VALUE;
    bool highPassDTSFilterEnabled_ = false;
    bool needTrailingPacket_ = false;
    bool interleavingEnabled_ = false;
    int numWrittenPackets_ = 0;
};
