#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/av_asset_export_session.h"
#include "platform/foundation/ns_url.h"

// What the converters and the transcoding operations share of the export session: the container
// types' file types, the size and bit-rate estimates and the making of a configured session.

// 1 (MP4) the MPEG-4 file type, 2 (MOV) the QuickTime movie type, none for any other.
std::optional<std::string> AVOutputFileTypeFromKZContainerFileType(std::int64_t containerType);
// A file type exists for it; MPEG-4 only from system version 6.0 on.
bool canExportToContainerType(std::int64_t containerType);
// An assumed 5 Mbit/s over the duration.
std::uint64_t estimatedSizeInBytesAfterTranscodeForDuration(double seconds);
// The preset's total bit rate in kbit/s; 0 for a preset not known.
std::int64_t estimatedBitrateForPreset(const std::string& presetName);
// A session of the first preset of the list the asset is compatible with, with the output, the time
// range from 0 (above 0 s), the file length limit (above 0) and the network flag set; none without one.
AVAssetExportSessionPtr exportSessionWithSourceAsset(const AVAssetPtr& asset, const NSURL& destinationPath,
                                                     const std::vector<std::string>& preferredPresets,
                                                     const std::string& outputFileType, double maxDuration,
                                                     std::int64_t maxFileSize, bool optimizeForNetworkUse);
// The same from the source's URL; none when it is no asset.
AVAssetExportSessionPtr exportSessionWithSourcePath(const NSURL& sourcePath, const NSURL& destinationPath,
                                                    const std::vector<std::string>& preferredPresets,
                                                    const std::string& outputFileType, double maxDuration,
                                                    std::int64_t maxFileSize, bool optimizeForNetworkUse);
// The platform's name of a status; none for other values.
std::optional<std::string> KZAVAssetExportSessionStatusDescription(int status);
