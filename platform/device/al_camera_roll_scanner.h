#pragma once

// Reads the camera-roll folder: every video file of the tree (hidden entries skipped), each probed
// with libavformat once per change of its size or modification time.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/al_asset_file.h"
#include "platform/foundation/ns_error.h"

struct ALCameraRollContents {
    // Every video of the tree, by relative path.
    std::vector<ALAssetFilePtr> assets;
    // Each sub-folder of the top folder (by name) with the videos of its tree, also when it has none.
    std::vector<std::pair<std::string, std::vector<ALAssetFilePtr>>> albums;
};

class ALCameraRollScanner {
public:
    // True for the file extensions of the camera roll's videos, in any case.
    static bool isVideoFileName(const std::string& fileName);
    // The asset of one file; null when it holds no video track the player opens.
    static ALAssetFilePtr probeFile(const std::string& path, const std::string& relativePath);

    // The error of a folder that cannot be read (as scan() answers it); null for a readable folder.
    static NSErrorPtr folderError(const std::string& folder);

    // The error of a folder that cannot be read: access denied when it cannot be listed, data
    // unavailable when it is missing; null otherwise (and the contents are filled).
    NSErrorPtr scan(const std::string& folder, ALCameraRollContents* contents);

private:
    struct Probed {
        std::int64_t size = 0;
        std::int64_t modified = 0;
        ALAssetFilePtr file;
    };
    std::map<std::string, Probed> probed_;
};
