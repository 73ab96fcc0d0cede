#pragma once

#include <cstdint>

// The records through which the AVI remux reports to and is steered by its caller. The caller owns them, sets
// the callbacks and the user context, and hands them by address to the import or export it runs.

// Codes of the remux besides the reader's: the caller's cancel and the caller declining to start.
inline constexpr std::int32_t KZGPACErrorImportCanceled = -1001;
inline constexpr std::int32_t KZGPACErrorImportNotStarted = -1002;
// A file that is not (yet) a readable AVI: -10 for the video import, -12 for the audio export.
inline constexpr std::int32_t KZGPACErrorNonCompliantBitstream = -10;
inline constexpr std::int32_t KZGPACErrorNotSupported = -12;
// The app's own codes.
inline constexpr std::int32_t KZGPACErrorNoAudioTrack = -2001;
inline constexpr std::int32_t KZGPACErrorWriteFailed = -2002;
inline constexpr std::int32_t KZGPACErrorReadFailed = -2003;
inline constexpr std::int32_t KZGPACErrorUnsupportedVideoFormat = -2004;
inline constexpr std::int32_t KZGPACErrorNoDecoderConfiguration = -2005;

// The text of a remux code, for the app's error messages.
const char* gf_error_to_string(std::int32_t code);

struct KZGPACImportContext;
struct KZGPACExportContext;

struct KZGPACImportStatusInfo {
    std::int32_t statusCode = 0;
    std::int32_t canceled = 0;
    double progress = 0;
};

struct KZGPACImportIncompleteIndexTableInfo {
    std::uint32_t availableFramesCount = 0;
    std::uint32_t totalFramesCount = 0;
    std::uint32_t diffFromLastFailure = 0;
    std::uint32_t lastStuckFrameIndex = 0;
    std::uint32_t tryCountForStuckIndex = 0;
};

struct KZGPACImportReadFrameErrorInfo {
    std::uint32_t failedFrameIndex = 0;
    std::uint32_t tryCountForFailedFrame = 0;
};

struct KZGPACImportContext {
    void* userContext = nullptr;
    KZGPACImportStatusInfo importStatusInfo;
    KZGPACImportIncompleteIndexTableInfo incompleteIndexTableInfo;
    KZGPACImportReadFrameErrorInfo readFrameErrorInfo;
    int (*should_start_cb)(KZGPACImportContext*) = nullptr;
    void (*progress_cb)(KZGPACImportContext*) = nullptr;
    void (*will_read_frame_cb)(KZGPACImportContext*) = nullptr;
    int (*read_frame_error_cb)(KZGPACImportContext*) = nullptr;
};

struct KZGPACExportStatusInfo {
    std::int32_t statusCode = 0;
    std::int32_t shouldTerminate = 0;
    double progress = 0;
};

struct KZGPACExportContext {
    void* userContext = nullptr;
    KZGPACExportStatusInfo exportStatusInfo;
    void (*progress_cb)(KZGPACExportContext*) = nullptr;
};

struct KZGPACContext {
    KZGPACImportContext* importContext = nullptr;
    KZGPACExportContext* exportContext = nullptr;
};
