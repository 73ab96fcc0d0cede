/*
 * Checks an asset and preset for compatibility, turns the preset and the session's settings into a
 * transcode request, and runs it on a detached thread. One table of presets feeds the
 * compatibility list, the bit rates and the size estimate. Status, error and observer are guarded
 * by a mutex, while progress and the cancel flag are atomic so the transcode can use them without
 * locking. The output settings have no lock, so they must be set before the export starts.
 */
#include "platform/avfoundation/av_asset_export_session.h"

#include <cmath>
#include <map>
#include <thread>

#include "platform/avfoundation/av_error.h"
#include "platform/avfoundation/av_export_transcoder.h"
#include "platform/avfoundation/av_library_item_urls.h"

namespace {

// One preset: the total rate covers picture and sound together, in units of 1000 bit/s. A missing
// box keeps the source size, and forSoundOnly marks presets also offered for assets without video.
struct ExportPresetRow {
    const char* name;
    std::optional<std::pair<int, int>> box;
    std::int64_t totalKbits;
    std::int64_t audioKbits;
    bool forSoundOnly;
};

// The row order is also the order in which compatible presets are listed.
const std::vector<ExportPresetRow>& exportPresetRows() {
    static const std::vector<ExportPresetRow> rows = {
        {AVAssetExportPresetLowQuality, std::pair{224, 168}, 136, 64, true},
        {AVAssetExportPresetMediumQuality, std::pair{480, 360}, 756, 64, true},
        {AVAssetExportPreset640x480, std::pair{640, 480}, 3569, 128, false},
        {AVAssetExportPreset960x540, std::pair{960, 540}, 5355, 128, false},
        {AVAssetExportPreset1280x720, std::pair{1280, 720}, 10600, 128, false},
        {AVAssetExportPreset1920x1080, std::pair{1920, 1080}, 21200, 128, false},
        {AVAssetExportPresetHighestQuality, std::nullopt, 21200, 128, true},
    };
    return rows;
}

// The pointer refers to the static table and so stays valid; an unknown name gives null.
const ExportPresetRow* exportPresetRow(const std::string& name) {
    for (const auto& row : exportPresetRows())
        if (name == row.name) return &row;
    return nullptr;
}

NSErrorPtr exportSessionError(const std::string& reason) {
    return NSError::errorWithDomain(AVFoundationErrorDomain, AVErrorUnknown,
                                    {{NSLocalizedDescriptionKey, Value("The operation could not be completed")},
                                     {NSLocalizedFailureReasonErrorKey, Value(reason)}});
}

}  // namespace

std::optional<AVAssetExportPresetSettings> AVAssetExportPresetSettingsForName(const std::string& presetName) {
    const ExportPresetRow* row = exportPresetRow(presetName);
    if (!row) return std::nullopt;
    // Video gets what sound leaves of the total: the low preset has 136 - 64 = 72, so 72000 bit/s
    // for video and 64000 for audio.
    return AVAssetExportPresetSettings{row->box, (row->totalKbits - row->audioKbits) * 1000, row->audioKbits * 1000};
}

std::vector<std::string> AVAssetExportSession::exportPresetsCompatibleWithAsset(const AVAssetPtr& asset) {
    std::vector<std::string> presets;
    // Only assets read from a URL qualify, because the export needs a source file to open.
    if (!asset || !std::dynamic_pointer_cast<AVURLAsset>(asset)) return presets;
    // Asking for tracks loads the asset if needed, so this call can block. A failed load shows no
    // tracks and leaves the list empty.
    const bool video = !asset->tracksWithMediaType(AVMediaTypeVideo).empty();
    const bool sound = !asset->tracksWithMediaType(AVMediaTypeAudio).empty();
    for (const auto& row : exportPresetRows())
        if (video || (sound && row.forSoundOnly)) presets.emplace_back(row.name);
    return presets;
}

std::shared_ptr<AVAssetExportSession> AVAssetExportSession::exportSessionWithAsset(const AVAssetPtr& asset,
                                                                                   const std::string& presetName) {
    const auto compatible = exportPresetsCompatibleWithAsset(asset);
    // An unknown preset name is in no list, so it is refused here too.
    if (std::find(compatible.begin(), compatible.end(), presetName) == compatible.end()) return nullptr;
    return std::make_shared<AVAssetExportSession>(asset, presetName);
}

// Nothing is checked here; a session made directly with an unsuitable asset or preset fails when
// it runs.
AVAssetExportSession::AVAssetExportSession(AVAssetPtr asset, std::string presetName)
    : asset_(std::move(asset)), presetName_(std::move(presetName)) {}

AVAssetExportSession::~AVAssetExportSession() = default;

// The part of the time range that lies inside the asset: for a 60 s asset, a range starting at 50
// s and lasting 20 s gives 10 s. A start that is not numeric counts as 0.
double AVAssetExportSession::exportedDurationSeconds() const {
    double seconds = asset_ ? CMTimeGetSeconds(asset_->duration()) : 0;
    // An invalid or indefinite duration does not convert to a finite number and is treated as 0,
    // which makes the estimate 0 as well.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (CMTIME_IS_NUMERIC(timeRange_.duration)) {
        const double start = CMTIME_IS_NUMERIC(timeRange_.start) ? CMTimeGetSeconds(timeRange_.start) : 0;
        seconds = std::min(std::max(0.0, seconds - start), CMTimeGetSeconds(timeRange_.duration));
    }
    return seconds;
}

std::int64_t AVAssetExportSession::estimatedOutputFileLength() const {
    const ExportPresetRow* row = exportPresetRow(presetName_);
    if (!row) return 0;
    // 1000 bits are 125 bytes, so 10 s of the low preset come to 10 * 136 * 125 = 170000 bytes.
    auto length = static_cast<std::int64_t>(exportedDurationSeconds() * row->totalKbits * 125);
    if (fileLengthLimit_ > 0) length = std::min(length, fileLengthLimit_);
    return length;
}

AVAssetExportSessionStatus AVAssetExportSession::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

NSErrorPtr AVAssetExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

float AVAssetExportSession::progress() const {
    return progress_.load();
}

void AVAssetExportSession::setStatusObserver(std::function<void(AVAssetExportSessionStatus)> observer) {
    std::lock_guard lock(mutex_);
    statusObserver_ = std::move(observer);
}

// Every change replaces the error as well, so moving to a status without one clears the last.
// Setting the current status again does nothing and keeps the stored error.
void AVAssetExportSession::setStatus(AVAssetExportSessionStatus status, NSErrorPtr error) {
    std::function<void(AVAssetExportSessionStatus)> observer;
    {
        std::lock_guard lock(mutex_);
        if (status_ == status) return;
        status_ = status;
        error_ = std::move(error);
        // Copied under the lock but called after it, so the observer can read status() or error(),
        // which lock the same mutex.
        observer = statusObserver_;
    }
    if (observer) observer(status);
}

void AVAssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        // started_ is never reset, so a session exports once; a later call returns without keeping
        // its handler.
        if (started_) return;
        started_ = true;
    }
    // The detached thread holds this reference, so the session outlives a caller that lets go of
    // it. It must therefore be owned by a shared_ptr.
    auto self = std::static_pointer_cast<AVAssetExportSession>(shared_from_this());
    std::thread([self, handler = std::move(handler)]() mutable { self->runExport(std::move(handler)); }).detach();
}

void AVAssetExportSession::runExport(std::function<void()> handler) {
    setStatus(AVAssetExportSessionStatusWaiting);
    // The status is set before the handler runs, so the handler can read the final status and
    // error.
    auto finish = [&](AVAssetExportSessionStatus status, NSErrorPtr error) {
        setStatus(status, std::move(error));
        if (handler) handler();
    };
    // Catches a cancel made before the thread got here, before any output is touched.
    if (cancelled_->load()) return finish(AVAssetExportSessionStatusCancelled, nullptr);
    auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(asset_);
    const auto settings = AVAssetExportPresetSettingsForName(presetName_);
    // A camera-roll or music-library item exports from the file behind it.
    NSURL source = urlAsset ? urlAsset->URL() : NSURL();
    // Replaced before the file check below, since a library item URL is not itself a file URL.
    if (AVLibraryItemURLs::isLibraryItemURL(source)) source = AVLibraryItemURLs::fileURLForItemURL(source);
    if (!urlAsset || !source.isFileURL() || !settings)
        return finish(AVAssetExportSessionStatusFailed, exportSessionError("The source cannot be exported"));
    if (!outputURL_ || !outputURL_->isFileURL())
        return finish(AVAssetExportSessionStatusFailed, exportSessionError("No output file"));
    if (outputFileType_ != AVFileTypeMPEG4 && outputFileType_ != AVFileTypeQuickTimeMovie)
        return finish(AVAssetExportSessionStatusFailed, exportSessionError("Unsupported output file type"));
    AVExportTranscodeRequest request;
    request.sourcePath = source.path();
    request.outputPath = outputURL_->path();
    request.quickTime = outputFileType_ == AVFileTypeQuickTimeMovie;
    request.box = settings->box;
    request.videoBitRate = settings->videoBitRate;
    request.audioBitRate = settings->audioBitRate;
    // A negative start is raised to 0; a start or duration that is not numeric leaves the
    // request's default in place.
    if (CMTIME_IS_NUMERIC(timeRange_.start)) request.startSeconds = std::max(0.0, CMTimeGetSeconds(timeRange_.start));
    if (CMTIME_IS_NUMERIC(timeRange_.duration)) request.durationSeconds = CMTimeGetSeconds(timeRange_.duration);
    request.fileLengthLimit = fileLengthLimit_;
    request.moovFirst = shouldOptimizeForNetworkUse_;
    setStatus(AVAssetExportSessionStatusExporting);
    auto failure = AVExportTranscode(request, *cancelled_, [this](float value) {
        // Smaller values are ignored, so the reported progress never goes backwards.
        if (value > progress_.load()) progress_.store(value);
    });
    // Tested before the failure, so a cancelled transcode ends as Cancelled even if it also
    // returned a reason.
    if (cancelled_->load()) return finish(AVAssetExportSessionStatusCancelled, nullptr);
    if (failure) return finish(AVAssetExportSessionStatusFailed, exportSessionError(*failure));
    // Stored before the status changes, so an observer told of completion already reads full
    // progress.
    progress_.store(1.0f);
    finish(AVAssetExportSessionStatusCompleted, nullptr);
}

void AVAssetExportSession::cancelExport() {
    // Set before started_ is read: an export that starts just after that still finds the flag and
    // ends as cancelled.
    cancelled_->store(true);
    bool started;
    {
        std::lock_guard lock(mutex_);
        started = started_;
    }
    // Not started: the session is cancelled at once; a running export ends on its own thread.
    if (!started) setStatus(AVAssetExportSessionStatusCancelled);
}
