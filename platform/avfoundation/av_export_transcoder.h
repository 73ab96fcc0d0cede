#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// One re-encoding of a media file into an MPEG-4 or QuickTime movie over FFmpeg: H.264 (libx264) at a
// bit rate, the picture fitted into a box (aspect kept, never enlarged), and AAC sound.
struct AVExportTranscodeRequest {
    std::string sourcePath;
    std::string outputPath;
    bool quickTime = false;                     // false: MPEG-4
    std::optional<std::pair<int, int>> box;     // none: the source size
    std::int64_t videoBitRate = 0;              // bit/s
    std::int64_t audioBitRate = 0;              // bit/s
    double startSeconds = 0;
    double durationSeconds = 0;                 // 0 or less: to the end
    std::int64_t fileLengthLimit = 0;           // 0 or less: none
    bool moovFirst = false;
};

// The picture size for a source within a box: the source's when it fits (or there is no box), else
// the largest even size of the source's aspect within the box turned to the source's orientation.
std::pair<int, int> AVExportFittedPictureSize(int width, int height, const std::optional<std::pair<int, int>>& box);

// Runs the transcode on the calling thread; the progress callback gets 0..1. Answers none on success,
// else a text naming what failed; a cancel answers "cancelled" and leaves what was written.
std::optional<std::string> AVExportTranscode(const AVExportTranscodeRequest& request,
                                             const std::atomic<bool>& cancelled,
                                             const std::function<void(float)>& progress);
