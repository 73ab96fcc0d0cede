#pragma once

// One cut point between segments: approximate (a position in seconds) until the first packet cut there
// is recorded into it, exact from then on. It also carries the recovery state the transmuxer saves at the
// end of the segment before it, without looking into it.

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

class KZFFmpegPacket;
class KZFFmpegTimingFilter;
class KZFFmpegOutputPacketQueueSnapshot;
class KZFFmpegH264FilterSnapshot;

class KZTimepoint {
public:
    static std::shared_ptr<KZTimepoint> initWithDTS(std::int64_t dts, int streamIndex);
    static std::shared_ptr<KZTimepoint> initWithDTSPositionSecs(double seconds, int streamIndex);
    static std::shared_ptr<KZTimepoint> initWithPacket(const AVPacket& packet, AVRational timeBase);

    void updateFromPacket(const AVPacket& packet, AVRational timeBase);
    bool isExact() const { return streamIndex >= 0 && dts != AV_NOPTS_VALUE; }
    // Same stream and same DTS.
    bool matchesPacket(const KZFFmpegPacket& packet) const;
    void discardRecoverySnapshots();
    std::string description() const;

    bool isKeyframe = false;
    int streamIndex = -1;
    std::int64_t dts = AV_NOPTS_VALUE;
    double dtsPositionSecs = 0;
    std::int64_t fileBytePos = -1;

    std::shared_ptr<KZFFmpegTimingFilter> savedTimingFilter;
    std::shared_ptr<KZFFmpegOutputPacketQueueSnapshot> savedOutputPacketQueueSnapshot;
    std::shared_ptr<KZFFmpegH264FilterSnapshot> savedH264Snapshot;
};

using KZTimepointPtr = std::shared_ptr<KZTimepoint>;
