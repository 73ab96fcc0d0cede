#pragma once

// What the camera roll knows of one video file of its folder, read once per change of the file.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"

struct ALAssetFile {
    // The file itself; empty for assets made in memory.
    std::string path;
    // Relative to the camera-roll folder, '/' separated.
    std::string relativePath;
    std::string fileName;
    std::int64_t size = 0;
    // "assets-library://asset/asset.<EXT>?id=<id>&ext=<EXT>".
    NSURL url;
    std::string identifier;
    // Seconds; negative when unknown.
    double duration = -1;
    // The creation-time tag, else the file's modification time.
    NSDate date;
    // The stored picture size of the video track.
    CGSize dimensions;
    // How far the picture is turned clockwise for display: 0, 90, 180 or 270.
    int rotationDegrees = 0;
};

using ALAssetFilePtr = std::shared_ptr<const ALAssetFile>;

// The asset URL of an identifier and a file extension (upper-cased in the URL).
NSURL ALAssetURLForIdentifier(const std::string& identifier, const std::string& extension);
// A stable identifier for a path relative to the folder, in the shape of a UUID.
std::string ALAssetIdentifierForRelativePath(const std::string& relativePath);
