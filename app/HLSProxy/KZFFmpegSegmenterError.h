#pragma once

// The one way the FFmpeg segmenter's classes report errors.

#include <string>

#include "platform/foundation/ns_error.h"

// A failure of the segmenter's own logic or resources.
inline constexpr long KZFFmpegSegmenterErrorInternal = 190;
// A failed FFmpeg call (or a call of the segmenter's own writer standing in for one).
inline constexpr long KZFFmpegSegmenterErrorFFmpeg = 191;

// Puts an error of the code into `error` when it is given; for code 191 the message gets
// ": FFmpegError=[number, text]" appended. Without an out pointer nothing happens.
void KZEmitError(NSErrorPtr* error, long code, const std::string& message, int ffmpegError);
