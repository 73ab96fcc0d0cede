#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// Output file types of an export.
inline const char* const AVFileTypeMPEG4 = "public.mpeg-4";
inline const char* const AVFileTypeQuickTimeMovie = "com.apple.quicktime-movie";

// Export presets: a picture size (fitted into, never enlarged, aspect kept) and a total bit rate.
inline const char* const AVAssetExportPresetLowQuality = "AVAssetExportPresetLowQuality";
inline const char* const AVAssetExportPresetMediumQuality = "AVAssetExportPresetMediumQuality";
inline const char* const AVAssetExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";
inline const char* const AVAssetExportPreset640x480 = "AVAssetExportPreset640x480";
inline const char* const AVAssetExportPreset960x540 = "AVAssetExportPreset960x540";
inline const char* const AVAssetExportPreset1280x720 = "AVAssetExportPreset1280x720";
inline const char* const AVAssetExportPreset1920x1080 = "AVAssetExportPreset1920x1080";

enum AVAssetExportSessionStatus : int {
    AVAssetExportSessionStatusUnknown = 0,
    AVAssetExportSessionStatusWaiting = 1,
    AVAssetExportSessionStatusExporting = 2,
    AVAssetExportSessionStatusCompleted = 3,
    AVAssetExportSessionStatusFailed = 4,
    AVAssetExportSessionStatusCancelled = 5,
};

// What a preset makes: the box the picture is fitted into (none: the source size), the video and the
// audio bit rate in bit/s.
struct AVAssetExportPresetSettings {
    std::optional<std::pair<int, int>> box;
    std::int64_t videoBitRate = 0;
    std::int64_t audioBitRate = 0;
};
std::optional<AVAssetExportPresetSettings> AVAssetExportPresetSettingsForName(const std::string& presetName);

// Re-encodes an asset read from a URL into an MPEG-4 or QuickTime file: H.264 video at the preset's size
// and bit rate, AAC sound. The export runs on a thread of its own; the status observer and the
// completion handler are called on it.
class AVAssetExportSession : public NSObject {
public:
    // The presets the asset can be exported with: all with a video track, the low, medium and highest
    // quality ones for sound only, none for media the platform does not open.
    static std::vector<std::string> exportPresetsCompatibleWithAsset(const AVAssetPtr& asset);
    // None when the preset is not compatible with the asset.
    static std::shared_ptr<AVAssetExportSession> exportSessionWithAsset(const AVAssetPtr& asset,
                                                                        const std::string& presetName);
    AVAssetExportSession(AVAssetPtr asset, std::string presetName);
    ~AVAssetExportSession() override;

    const std::string& presetName() const { return presetName_; }
    const AVAssetPtr& asset() const { return asset_; }
    void setOutputURL(const NSURL& url) { outputURL_ = url; }
    const std::optional<NSURL>& outputURL() const { return outputURL_; }
    void setOutputFileType(const std::string& fileType) { outputFileType_ = fileType; }
    const std::string& outputFileType() const { return outputFileType_; }
    // Invalid (the default): the whole asset.
    void setTimeRange(const CMTimeRange& range) { timeRange_ = range; }
    const CMTimeRange& timeRange() const { return timeRange_; }
    // 0: no limit. The export ends, as a valid shorter movie, before the file would pass the limit.
    void setFileLengthLimit(std::int64_t bytes) { fileLengthLimit_ = bytes; }
    std::int64_t fileLengthLimit() const { return fileLengthLimit_; }
    // The movie's index before its media data, so a player can start before the whole file is there.
    void setShouldOptimizeForNetworkUse(bool optimize) { shouldOptimizeForNetworkUse_ = optimize; }
    bool shouldOptimizeForNetworkUse() const { return shouldOptimizeForNetworkUse_; }
    // The preset's bit rate over the exported duration; 0 when the duration is unknown.
    std::int64_t estimatedOutputFileLength() const;

    AVAssetExportSessionStatus status() const;
    NSErrorPtr error() const;
    float progress() const;

    // Called with each new status, on the export's thread.
    void setStatusObserver(std::function<void(AVAssetExportSessionStatus)> observer);
    // Starts the export once; the handler is called when it has ended, whatever the outcome.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    // Ends a waiting or running export as cancelled.
    void cancelExport();

private:
    void runExport(std::function<void()> handler);
    void setStatus(AVAssetExportSessionStatus status, NSErrorPtr error = nullptr);
    double exportedDurationSeconds() const;

    AVAssetPtr asset_;
    std::string presetName_;
    std::optional<NSURL> outputURL_;
    std::string outputFileType_;
    CMTimeRange timeRange_ = kCMTimeRangeInvalid;
    std::int64_t fileLengthLimit_ = 0;
    bool shouldOptimizeForNetworkUse_ = false;
    mutable std::mutex mutex_;
    AVAssetExportSessionStatus status_ = AVAssetExportSessionStatusUnknown;
    NSErrorPtr error_;
    std::function<void(AVAssetExportSessionStatus)> statusObserver_;
    bool started_ = false;
    std::atomic<float> progress_{0};
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

using AVAssetExportSessionPtr = std::shared_ptr<AVAssetExportSession>;
