/*
 * Helpers around the platform's export session: they map container types to file types, estimate
 * output size and bit rate, and build a session ready to start. The path variant wraps the URL in
 * an asset and hands over to the asset variant, which picks the preset and applies the limits.
 * Missing input and unsupported choices come back as null, nullopt, false or 0, so callers test
 * the result. Starting the export is left to the caller.
 */
#include "app/TranscodingManager/AVAssetExportSession+Utils.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

std::optional<std::string> AVOutputFileTypeFromKZContainerFileType(std::int64_t containerType) {
    if (containerType == KZContainerFileTypeMP4) return std::string(AVFileTypeMPEG4);
    if (containerType == KZContainerFileTypeMOV) return std::string(AVFileTypeQuickTimeMovie);
    return std::nullopt;
}

bool canExportToContainerType(std::int64_t containerType) {
    auto fileType = AVOutputFileTypeFromKZContainerFileType(containerType);
    if (!fileType) return false;
    // Compared as numbers, not text: as text "10.0" would sort before "6.0" and be refused.
    if (*fileType == AVFileTypeMPEG4) return NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") >= 0;
    return true;
}

std::uint64_t estimatedSizeInBytesAfterTranscodeForDuration(double seconds) {
    // 5,000,000 bits / 8 = 625,000 bytes per second, so 60 s gives 37,500,000.
    const double bytes = seconds * 625000.0;
    // A negative or NaN duration fails the comparison and gives 0, which avoids converting it to
    // an unsigned type.
    return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
}

std::int64_t estimatedBitrateForPreset(const std::string& presetName) {
    auto settings = AVAssetExportPresetSettingsForName(presetName);
    // Summed before the division, so 5,000,000 + 128,000 gives 5128; a remainder below 1000 is cut
    // off.
    return settings ? (settings->videoBitRate + settings->audioBitRate) / 1000 : 0;
}

AVAssetExportSessionPtr exportSessionWithSourceAsset(const AVAssetPtr& asset, const NSURL& destinationPath,
                                                     const std::vector<std::string>& preferredPresets,
                                                     const std::string& outputFileType, double maxDuration,
                                                     std::int64_t maxFileSize, bool optimizeForNetworkUse) {
    if (!asset) return nullptr;
    const auto compatible = AVAssetExportSession::exportPresetsCompatibleWithAsset(asset);
    // The caller's order decides: with preferred A, B, C and compatible C, B the choice is B.
    auto preset = std::find_if(preferredPresets.begin(), preferredPresets.end(), [&](const std::string& name) {
        return std::find(compatible.begin(), compatible.end(), name) != compatible.end();
    });
    if (preset == preferredPresets.end()) return nullptr;
    auto session = AVAssetExportSession::exportSessionWithAsset(asset, *preset);
    if (!session) return nullptr;
    session->setOutputURL(destinationPath);
    session->setOutputFileType(outputFileType);
    // 600 units per second, so 2.5 s becomes 1500. At 0 or below the session keeps its own range.
    if (maxDuration > 0) session->setTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMakeWithSeconds(maxDuration, 600)));
    if (maxFileSize > 0) session->setFileLengthLimit(maxFileSize);
    session->setShouldOptimizeForNetworkUse(optimizeForNetworkUse);
    return session;
}

AVAssetExportSessionPtr exportSessionWithSourcePath(const NSURL& sourcePath, const NSURL& destinationPath,
                                                    const std::vector<std::string>& preferredPresets,
                                                    const std::string& outputFileType, double maxDuration,
                                                    std::int64_t maxFileSize, bool optimizeForNetworkUse) {
    if (sourcePath.absoluteString().empty()) return nullptr;
    return exportSessionWithSourceAsset(AVURLAsset::URLAssetWithURL(sourcePath), destinationPath, preferredPresets,
                                        outputFileType, maxDuration, maxFileSize, optimizeForNetworkUse);
}

std::optional<std::string> KZAVAssetExportSessionStatusDescription(int status) {
    static const char* const names[] = {"AVAssetExportSessionStatusUnknown",   "AVAssetExportSessionStatusWaiting",
                                        "AVAssetExportSessionStatusExporting", "AVAssetExportSessionStatusCompleted",
                                        "AVAssetExportSessionStatusFailed",    "AVAssetExportSessionStatusCancelled"};
    // The status is the index into names, so the order of the table and the limit of 5 have to
    // change together: 3 gives AVAssetExportSessionStatusCompleted.
    if (status < 0 || status > 5) return std::nullopt;
    return std::string(names[status]);
}
