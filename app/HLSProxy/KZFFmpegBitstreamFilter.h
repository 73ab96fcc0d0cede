#pragma once

// The segmenter's H.264 to Annex B filter ("h264_mp4toannexb"), over the project's own converter, and
// the snapshot of its state with the output stream's extradata.

#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "app/HLSProxy/KZH264AnnexBConverter.h"
#include "platform/foundation/ns_error.h"

class KZFFmpegBitstreamFilter {
public:
    // No object (error 191) for a name other than "h264_mp4toannexb".
    static std::shared_ptr<KZFFmpegBitstreamFilter> initWithName(const std::string& name, NSErrorPtr* error);

    // Replaces the packet's payload with its Annex B form. The avcC is read from the codec parameters'
    // extradata on first use; a malformed avcC or NAL length fails with 190.
    bool filterPacket(AVPacket& packet, const AVCodecParameters& codecpar, NSErrorPtr* error);

    KZH264AnnexBConverter& converter() { return converter_; }

private:
    KZH264AnnexBConverter converter_;
    std::vector<std::uint8_t> output_;
};

using KZFFmpegBitstreamFilterPtr = std::shared_ptr<KZFFmpegBitstreamFilter>;

class KZFFmpegH264FilterSnapshot {
public:
    // Needs both the filter and the output stream's parameters.
    static std::shared_ptr<KZFFmpegH264FilterSnapshot> initWithBitstreamFilter(KZFFmpegBitstreamFilter* filter,
                                                                               const AVCodecParameters* stream,
                                                                               NSErrorPtr* error);
    bool applyToBitstreamFilter(KZFFmpegBitstreamFilter* filter, AVCodecParameters* stream, NSErrorPtr* error) const;
    void cleanup();

    KZH264AnnexBState h264bsfContext;
    std::vector<std::uint8_t> avCodec_extradata;
    int avCodec_extradata_size = 0;
};

using KZFFmpegH264FilterSnapshotPtr = std::shared_ptr<KZFFmpegH264FilterSnapshot>;
