#pragma once

// The upload transfer's export presets of each upload video quality, played by a table until the
// transfers install their own: installed for the life of the object.

#include <map>
#include <string>
#include <vector>

#include "app/TranscodingManager/KZTranscodingManager.h"

class TranscodePresetsStandIn {
public:
    TranscodePresetsStandIn() {
        KZTranscodingManager::setPresetsForVideoQuality([](int quality) {
            static const std::map<int, std::vector<std::string>> presets = {
                {1, {"AVAssetExportPresetLowQuality"}},
                {2, {"AVAssetExportPresetMediumQuality", "AVAssetExportPresetLowQuality"}},
                {3, {"AVAssetExportPreset640x480", "AVAssetExportPresetMediumQuality"}},
                {4, {"AVAssetExportPreset1280x720", "AVAssetExportPreset640x480"}},
            };
            auto found = presets.find(quality);
            return found == presets.end() ? std::vector<std::string>{} : found->second;
        });
    }
    ~TranscodePresetsStandIn() { KZTranscodingManager::setPresetsForVideoQuality(nullptr); }
    TranscodePresetsStandIn(const TranscodePresetsStandIn&) = delete;
    TranscodePresetsStandIn& operator=(const TranscodePresetsStandIn&) = delete;
};
