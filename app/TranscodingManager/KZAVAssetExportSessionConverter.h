#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/TranscodingManager/KZAssetConverter.h"
#include "platform/avfoundation/av_asset_export_session.h"
#include "platform/dispatch/queue.h"

inline constexpr long KZAssetConverterErrorContainerType = -6;
inline constexpr long KZAssetConverterErrorUnexpectedCall = -7;
inline constexpr long KZAssetConverterErrorInsufficientDiskSpace = -8;

// Output parameters the converter fills before its preparation block.
inline constexpr const char* KZAssetConverterOutputParameterEstimatedOutputFileSize = "EstimatedOutputFileSize";
inline constexpr const char* KZAssetConverterOutputParameterChosenPresetAV = "ChosenPresetAV";

// The converter that exports with the platform's export session: the first preset of its list the
// source supports, a check of the free storage, progress sampled at the converter's interval. All its
// work and every block call run on its own serial command queue.
class KZAVAssetExportSessionConverter : public KZAssetConverter {
public:
    KZAVAssetExportSessionConverter(KZAssetConverterPurpose purpose, const NSURL& sourceURL, bool includeVideo,
                                    bool includeAudio, const NSURL& outputURL, int outputContainerType,
                                    std::vector<std::string> exportPresets, double maxDuration, std::int64_t maxFileSize,
                                    bool optimizeForNetworkUse);
    ~KZAVAssetExportSessionConverter() override;

    static bool canConvertToContainerType(int containerType);
    // For a source with an asset: only with a video or a sound track.
    static bool canConvertToContainerType(int containerType, const NSURL* sourceURL);

    const std::vector<std::string>& exportPresets() const { return exportPresets_; }
    double maxDuration() const { return maxDuration_; }
    std::int64_t maxFileSize() const { return maxFileSize_; }
    bool optimizeForNetworkUse() const { return optimizeForNetworkUse_; }
    const DispatchQueuePtr& commandQueue() const { return commandQueue_; }

    // The estimate of the output and what of it the storage lacks.
    void calcStorageRequirements();
    // A second start is refused with error -7 in the log; none of its blocks is called.
    void startConversion(KZAssetConversionBlocks blocks) override;
    void cancelConversion() override;

private:
    void start(KZAssetConversionBlocks blocks);
    void failStart(const NSErrorPtr& error, const KZAssetConversionBlocks& blocks);
    void processExportSessionStatusChange(AVAssetExportSessionStatus status, const NSErrorPtr& error);
    void scheduleProgressUpdate();
    void releaseExportSession();
    void finishWithStatus(KZAssetConverterStatus status, const NSErrorPtr& error);
    void cancel();

    const std::vector<std::string> exportPresets_;
    const double maxDuration_;
    const std::int64_t maxFileSize_;
    const bool optimizeForNetworkUse_;
    DispatchQueuePtr commandQueue_;
    // Everything below lives on the command queue.
    KZAssetConversionBlocks blocks_;
    AVAssetExportSessionPtr exportSession_;
    bool observingExportSession_ = false;
    bool exportStarted_ = false;
    bool exportDone_ = false;
    bool cancellationRequested_ = false;
};
