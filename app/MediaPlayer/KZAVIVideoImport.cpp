#include "app/MediaPlayer/KZAVIVideoImport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "app/MediaPlayer/KZAVIReader.h"

namespace {

bool isMPEG4Visual(const std::string& compressor) {
    static constexpr std::array<std::string_view, 12> kCodes = {"FMP4", "DIVX", "DX50", "XVID", "MP4V", "3IV2",
                                                                "M4S2", "MP4S", "RMP4", "SEDG", "BLZ0", "DXGM"};
    std::string upper = compressor;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return std::find(kCodes.begin(), kCodes.end(), upper) != kCodes.end();
}

// The stream headers before the first picture (start code 00 00 01 B6), when there are any.
std::vector<std::uint8_t> decoderConfiguration(const std::uint8_t* frame, std::size_t size) {
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && frame[i + 3] == 0xB6) {
            return std::vector<std::uint8_t>(frame, frame + i);
        }
    }
    return {};
}

void updateIndexBookkeeping(KZGPACImportIncompleteIndexTableInfo& info, std::uint32_t indexed,
                            std::uint32_t totalFrames) {
    const std::uint32_t previous = info.availableFramesCount;
    info.tryCountForStuckIndex = indexed == previous ? info.tryCountForStuckIndex + 1 : 0;
    info.availableFramesCount = indexed;
    info.totalFramesCount = totalFrames;
    info.diffFromLastFailure = indexed - previous;
    info.lastStuckFrameIndex = previous;
}

void reportProgress(KZGPACImportContext* context, double progress) {
    context->importStatusInfo.progress = progress;
    if (context->progress_cb) context->progress_cb(context);
}

}  // namespace

int KZAVIImportVideo(const std::string& sourcePath, KZGPACImportContext* context, KZAVIVideoTrack* track) {
    auto avi = KZ_AVI_open_input_file(sourcePath);
    if (!avi) return KZGPACErrorNonCompliantBitstream;
    if (!isMPEG4Visual(avi->compressor)) return KZGPACErrorUnsupportedVideoFormat;

    const auto count = static_cast<std::uint32_t>(avi->videoIndex.size());
    // Without an OpenDML count, a file whose closing "idx1" index is present has been written to its end:
    // its index is the whole announced index, so the import starts at once instead of waiting for the
    // index to stop growing.
    const std::uint32_t announced =
        avi->totalFramesCount != 0 ? avi->totalFramesCount : avi->indexSource == KZAVIIndexSource::Idx1 ? count : 0;
    updateIndexBookkeeping(context->incompleteIndexTableInfo, count, announced);

    const int shouldStart = context->should_start_cb ? context->should_start_cb(context) : 1;
    if (context->importStatusInfo.canceled) return KZGPACErrorImportCanceled;
    if (shouldStart == 0) return KZGPACErrorImportNotStarted;

    *track = KZAVIVideoTrack{};
    track->sourcePath = sourcePath;
    track->timescale = avi->rate;
    track->sampleDuration = avi->scale;
    track->width = avi->width;
    track->height = avi->height;
    std::uint32_t largest = 0;
    for (const KZAVIChunk& frame : avi->videoIndex) largest = std::max(largest, frame.size);
    std::vector<std::uint8_t> buffer(largest);

    KZGPACImportReadFrameErrorInfo& readErrors = context->readFrameErrorInfo;
    for (std::uint32_t i = 0; i < count;) {
        if (context->will_read_frame_cb) context->will_read_frame_cb(context);
        if (context->importStatusInfo.canceled) return KZGPACErrorImportCanceled;
        if (avi->videoIndex[i].size == 0) {
            KZ_AVI_read_frame(avi.get(), nullptr, 0, nullptr, nullptr);
            ++i;
            continue;
        }
        int key = 0;
        int code = 0;
        const long size = KZ_AVI_read_frame(avi.get(), buffer.data(), buffer.size(), &key, &code);
        if (size < 0 && code == KZAVIErrorRead) {
            if (i == readErrors.failedFrameIndex) {
                ++readErrors.tryCountForFailedFrame;
            } else {
                readErrors.failedFrameIndex = i;
                readErrors.tryCountForFailedFrame = 0;
            }
            const int retry = context->read_frame_error_cb ? context->read_frame_error_cb(context) : 0;
            if (context->importStatusInfo.canceled) return KZGPACErrorImportCanceled;
            if (retry != 0) continue;
            // Declined: the frame is imported as its index gives it. The sample refers into the source, so a
            // frame still downloading plays once its bytes are there; the reader is moved past it.
            KZ_AVI_read_frame(avi.get(), nullptr, 0, nullptr, nullptr);
        }
        if (size > 0 || code == KZAVIErrorRead) {
            const KZAVIChunk& frame = avi->videoIndex[i];
            if (track->samples.empty()) {
                // A frame read only in part is searched over its indexed size: the bytes read, then zeros.
                const std::size_t known = size > 0 ? static_cast<std::size_t>(size) : frame.size;
                track->decoderConfiguration = decoderConfiguration(buffer.data(), known);
                if (track->decoderConfiguration.empty()) return KZGPACErrorNoDecoderConfiguration;
            }
            track->samples.push_back({frame.position, frame.size, key == 1, i});
        } else if (size < 0 && code != KZAVIErrorNoIndex && code != KZAVIErrorNotPermitted) {
            return KZGPACErrorReadFailed;
        }
        reportProgress(context, static_cast<double>(i) / count);
        ++i;
    }
    reportProgress(context, 1.0);
    return 0;
}
