/*
 * Builds the segmenter's errors: the code decides whether FFmpeg's number and text for the failed
 * call join the message before the error lands in the caller's pointer.
 */
#include "app/HLSProxy/KZFFmpegSegmenterError.h"

extern "C" {
#include <libavutil/error.h>
}

#include "app/Categories/NSError+KZ.h"

void KZEmitError(NSErrorPtr* error, long code, const std::string& message, int ffmpegError) {
    if (!error) return;
    std::string text = message;
    if (code == KZFFmpegSegmenterErrorFFmpeg) {
        char buffer[64] = {};
        av_strerror(ffmpegError, buffer, sizeof buffer);
        text += ": FFmpegError=[" + std::to_string(ffmpegError) + ", " + buffer + "]";
    }
    *error = errorWithKZCode(code, text);
}
