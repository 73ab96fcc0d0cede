#pragma once

// What the hub reads from a video file itself with FFmpeg where the platform's player does not open
// the file (Matroska, MPEG program streams and the like): the rotation its first video stream asks
// for, and a picture from the middle of it for the item's artwork.

#include <optional>
#include <string>

#include "platform/uikit/ui_image.h"

// Clockwise degrees (0, 90, 180 or 270); none when the file cannot be read or holds no video.
std::optional<int> KZHubClockwiseRotationOfVideoFile(const std::string& path);

// The first picture decoded from the middle of the file's first video stream; none when there is none.
UIImagePtr KZHubPosterImageOfVideoFile(const std::string& path);
