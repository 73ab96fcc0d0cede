/*
 * Builds cut points from a bare DTS, a position in seconds or a real packet, and lets a later
 * packet overwrite the estimate. A point built from seconds alone keeps dts at AV_NOPTS_VALUE, so
 * it is not exact and matches no packet that carries a DTS.
 */
#include "app/HLSProxy/KZTimepoint.h"

#include <cstdio>

#include "app/HLSProxy/KZFFmpegPacket.h"
#include "app/MediaSupport/KZFFmpegUtils.h"

// dtsPositionSecs stays 0 here even though such a point can be exact; the position is known only
// after updateFromPacket.
std::shared_ptr<KZTimepoint> KZTimepoint::initWithDTS(std::int64_t dts, int streamIndex) {
    auto point = std::make_shared<KZTimepoint>();
    point->dts = dts;
    point->streamIndex = streamIndex;
    return point;
}

std::shared_ptr<KZTimepoint> KZTimepoint::initWithDTSPositionSecs(double seconds, int streamIndex) {
    auto point = std::make_shared<KZTimepoint>();
    point->dtsPositionSecs = seconds;
    point->streamIndex = streamIndex;
    return point;
}

std::shared_ptr<KZTimepoint> KZTimepoint::initWithPacket(const AVPacket& packet, AVRational timeBase) {
    auto point = std::make_shared<KZTimepoint>();
    point->updateFromPacket(packet, timeBase);
    return point;
}

// Replaces the packet fields only; saved snapshots survive the update.
void KZTimepoint::updateFromPacket(const AVPacket& packet, AVRational timeBase) {
    isKeyframe = (packet.flags & AV_PKT_FLAG_KEY) != 0;
    streamIndex = packet.stream_index;
    dts = packet.dts;
    dtsPositionSecs = KZFFmpegUtils::secsFromTimestamp(packet.dts, timeBase);
    fileBytePos = packet.pos;
}

bool KZTimepoint::matchesPacket(const KZFFmpegPacket& packet) const {
    return packet.avPacket()->stream_index == streamIndex && packet.avPacket()->dts == dts;
}

void KZTimepoint::discardRecoverySnapshots() {
    savedTimingFilter.reset();
    savedOutputPacketQueueSnapshot.reset();
    savedH264Snapshot.reset();
}

std::string KZTimepoint::description() const {
    char text[200];
    // snprintf cuts text beyond 199 characters and still terminates it.
    std::snprintf(text, sizeof text, "<KZTimepoint %p: isKeyframe=%d, streamIndex=%d, dtsPositionSecs=%f, dts=%lld, fileBytePos=%lld>",
                  static_cast<const void*>(this), isKeyframe ? 1 : 0, streamIndex, dtsPositionSecs,
                  static_cast<long long>(dts), static_cast<long long>(fileBytePos));
    return text;
}
