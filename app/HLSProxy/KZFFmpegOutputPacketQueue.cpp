/*
 * Orders re-timed packets by DTS and passes them to the muxer once no earlier packet can be
 * expected. With two streams, packets wait until both have moved on; with one, they are written at
 * once. During a cut, packets arrive marked as fence and are held back for the next segment, and
 * the snapshot describes where in the source to resume for them.
 */
#include "app/HLSProxy/KZFFmpegOutputPacketQueue.h"

#include <algorithm>
#include <cstdio>

#include "app/HLSProxy/KZFFmpegMuxer.h"

namespace {

// Strict order of the queue: DTS, then video before audio.
bool sortsBefore(const KZFFmpegPacket& a, const KZFFmpegPacket& b) {
    if (a.avPacket()->dts != b.avPacket()->dts) return a.avPacket()->dts < b.avPacket()->dts;
    // Two packets of the same kind and DTS are equal in this order, which is what lets
    // interleavePacket keep them in arrival order.
    return a.isVideo() && !b.isVideo();
}

}  // namespace

std::string KZFFmpegOutputPacketQueueSnapshot::description() const {
    char text[200];
    std::snprintf(text, sizeof text, "<KZFFmpegOutputPacketQueueSnapshot %p: seekFileBytePosition=%lld, seekDTS=%lld, seekStreamIndex=%d, startingDTS=%lld>",
                  static_cast<const void*>(this), static_cast<long long>(seekFileBytePosition),
                  static_cast<long long>(seekDTS), seekStreamIndex, static_cast<long long>(startingDTS));
    return text;
}

void KZFFmpegOutputPacketQueue::configureWithMuxer(const KZFFmpegMuxer& muxer, bool highPassDTSFilterEnabled,
                                                   std::int64_t highPassFilterDTS) {
    // The fence of the previous cut must not carry over, or the first video fence packet of the
    // next cut would not set a new limit.
    firstFencePacket_.reset();
    firstFenceDTS_ = AV_NOPTS_VALUE;
    highPassDTSFilterEnabled_ = highPassDTSFilterEnabled;
    highPassFilterDTS_ = highPassFilterDTS;
    needTrailingPacket_ = false;
    interleavingEnabled_ = muxer.videoStream() && muxer.audioStream();
    numWrittenPackets_ = 0;
}

void KZFFmpegOutputPacketQueue::reset() {
    packets_.clear();
    firstFencePacket_.reset();
    firstFenceDTS_ = AV_NOPTS_VALUE;
    highPassFilterDTS_ = AV_NOPTS_VALUE;
    highPassDTSFilterEnabled_ = needTrailingPacket_ = interleavingEnabled_ = false;
    numWrittenPackets_ = 0;
}

bool KZFFmpegOutputPacketQueue::writePacket(const KZFFmpegPacket& packet, KZFFmpegMuxer& muxer, NSErrorPtr* error) {
    if (!muxer.writePacket(*packet.avPacket(), error)) return false;
    // Counts packets the muxer accepted; a failed one is left out.
    ++numWrittenPackets_;
    return true;
}

bool KZFFmpegOutputPacketQueue::writeAllPackets(KZFFmpegMuxer& muxer, NSErrorPtr* error) {
    bool result = true;
    for (const auto& packet : packets_) {
        result = writePacket(*packet, muxer, error);
        if (!result) break;
    }
    // The queue is emptied even after a failure, so unwritten packets are dropped, not retried.
    packets_.clear();
    firstFencePacket_.reset();
    return result;
}

bool KZFFmpegOutputPacketQueue::writePacketsPrecedingDTS(std::int64_t dts, KZFFmpegMuxer& muxer, NSErrorPtr* error) {
    std::vector<KZFFmpegPacketPtr> kept;
    bool result = true;
    std::size_t examined = 0;
    for (; examined < packets_.size(); ++examined) {
        const auto& packet = packets_[examined];
        // The limit itself is excluded: with DTS 3000, 6000 and 9000 and a limit of 6000, just
        // 3000 is written. Kept packets stay in order.
        if (packet->avPacket()->dts < dts) {
            result = writePacket(*packet, muxer, error);
            if (!result) {
                ++examined;
                break;
            }
        } else {
            kept.push_back(packet);
        }
    }
    if (!result) {
        // After a failure only the packets examined before it are kept.
        packets_ = std::move(kept);
        return false;
    }
    packets_ = std::move(kept);
    return true;
}

bool KZFFmpegOutputPacketQueue::writeInterleavedPacketsWithMuxer(KZFFmpegMuxer& muxer, NSErrorPtr* error) {
    std::size_t safe = 0;
    bool found = false;
    // Searches from the back for the last video packet followed by audio. For V0 A0 V3000 A3000
    // that is V3000, so V0 and A0 are written and the last two stay. If each stream arrives in
    // ascending DTS, nothing can still sort before that pair. With fewer than two packets the loop
    // does not run.
    for (std::size_t i = packets_.size(); i-- > 1;) {
        if (packets_[i - 1]->isVideo() && packets_[i]->isAudio()) {
            safe = i - 1;
            found = true;
            break;
        }
    }
    if (!found) return true;
    bool result = true;
    for (std::size_t i = 0; i < safe && result; ++i) result = writePacket(*packets_[i], muxer, error);
    // Everything before the safe point leaves the queue, written or not: after a failure the segment
    // fails and those packets are not offered to the muxer again.
    packets_.erase(packets_.begin(), packets_.begin() + static_cast<std::ptrdiff_t>(safe));
    return result;
}

void KZFFmpegOutputPacketQueue::interleavePacket(const KZFFmpegPacketPtr& packet) {
    // Needs a queue already sorted by the same order. upper_bound places the packet behind its
    // equals.
    auto position = std::upper_bound(packets_.begin(), packets_.end(), packet,
                                     [](const KZFFmpegPacketPtr& a, const KZFFmpegPacketPtr& b) { return sortsBefore(*a, *b); });
    packets_.insert(position, packet);
}

bool KZFFmpegOutputPacketQueue::insertOutputPacket(const AVPacket& outputPacket, KZFFmpegOutputStream* outputStream,
                                                   const AVPacket& originalPacket, bool fence, KZFFmpegMuxer& muxer,
                                                   NSErrorPtr* error) {
    // Compares the source DTS, not the re-timed one. A packet below the limit counts as handled
    // and returns true; one exactly at the limit passes.
    if (highPassDTSFilterEnabled_ && highPassFilterDTS_ != AV_NOPTS_VALUE && originalPacket.dts < highPassFilterDTS_)
        return true;
    auto packet = KZFFmpegPacket::initWithAVPacket(outputPacket, outputStream);
    if (!packet) return false;
    packet->originalDTS = originalPacket.dts;
    packet->originalStreamIndex = originalPacket.stream_index;
    packet->originalFileBytePosition = originalPacket.pos;
    const std::int64_t dts = packet->avPacket()->dts;
    if (interleavingEnabled_) {
        // Each insertion asks for more packets again; the request ends when fence audio reaches
        // the video cut.
        needTrailingPacket_ = true;
        interleavePacket(packet);
        if (fence && packet->isVideo()) {
            // The first fence video packet fixes the cut, and later ones do not move it.
            if (!firstFencePacket_) {
                firstFencePacket_ = packet;
                firstFenceDTS_ = dts;
            }
            return true;
        }
        if (fence) {
            // Audio has now reached the cut, so the ending segment is complete. With the cut at
            // 90000, fence audio at 88000 is queued and waits; audio at 90080 triggers the write,
            // which sends 88000 and keeps the video at 90000 and the audio at 90080.
            if (firstFencePacket_ && dts >= firstFenceDTS_) {
                needTrailingPacket_ = false;
                return writePacketsPrecedingDTS(firstFenceDTS_, muxer, error);
            }
            return true;
        }
        // A packet without the fence mark ends the cut, so the next fence video sets a new one.
        firstFencePacket_.reset();
        return writeInterleavedPacketsWithMuxer(muxer, error);
    }
    if (fence) {
        bool result = true;
        if (!firstFencePacket_) {
            // With a single stream the first fence packet flushes what came before it. It is
            // remembered after the flush because writeAllPackets clears the fence, and queued
            // afterwards so that it is held back.
            result = writeAllPackets(muxer, error);
            firstFencePacket_ = packet;
        }
        packets_.push_back(packet);
        return result;
    }
    firstFencePacket_.reset();
    // Packets held back at the last cut are in front of this one and go out first.
    packets_.push_back(packet);
    return writeAllPackets(muxer, error);
}

KZFFmpegOutputPacketQueueSnapshotPtr KZFFmpegOutputPacketQueue::generateSnapshot() const {
    auto snapshot = std::make_shared<KZFFmpegOutputPacketQueueSnapshot>();
    const KZFFmpegPacket* first = nullptr;
    for (const auto& packet : packets_) {
        // The seek point is the queued packet lowest in the file, while startingDTS is the lowest
        // source DTS and may belong to another packet. For position 5000 with DTS 9000 and
        // position 4000 with DTS 12000, the seek is 4000 and 12000, and startingDTS is 9000. A
        // position of -1 wins the comparison and makes isValid() false.
        if (!first || packet->originalFileBytePosition < first->originalFileBytePosition) first = packet.get();
        if (snapshot->startingDTS == AV_NOPTS_VALUE || packet->originalDTS < snapshot->startingDTS)
            snapshot->startingDTS = packet->originalDTS;
    }
    // An empty queue leaves the defaults, for which isValid() is false.
    if (first) {
        snapshot->seekFileBytePosition = first->originalFileBytePosition;
        snapshot->seekDTS = first->originalDTS;
        snapshot->seekStreamIndex = first->originalStreamIndex;
    }
    return snapshot;
}
