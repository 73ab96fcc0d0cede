#pragma once

#include <optional>
#include <string>

#include "platform/device/mp_media_file_description.h"

// Opens a file with libavformat and describes its streams, duration and container tags; none when
// the file cannot be opened or holds neither sound nor video. Safe on any thread.
std::optional<MPMediaFileDescription> MPProbeMediaFile(const std::string& path);
