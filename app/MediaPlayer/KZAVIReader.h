#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Error codes of the AVI reader. Reading a frame reports the first three; the others are opening failures.
inline constexpr int KZAVIErrorRead = 3;          // fewer bytes could be read than the index gives
inline constexpr int KZAVIErrorNotPermitted = 7;  // the file was opened for writing
inline constexpr int KZAVIErrorNoIndex = 13;      // the file has no video index
inline constexpr int KZAVIErrorOpen = 101;        // the file cannot be opened
inline constexpr int KZAVIErrorMalformed = 102;   // the headers are missing, incomplete or inconsistent
inline constexpr int KZAVIErrorBufferTooSmall = 103;

// Largest video frame and audio chunk the reader accepts; larger entries make the file malformed.
inline constexpr std::uint32_t KZAVIMaximumFrameSize = 16u << 20;
inline constexpr std::uint32_t KZAVIMaximumAudioChunkSize = 1u << 20;

// The last error a reader call left on this thread (0 until one fails with a code), and its reset.
int KZ_AVI_last_error();
void KZ_AVI_clear_error();

struct KZAVIChunk {
    std::uint64_t position = 0;  // of the chunk's data in the file
    std::uint32_t size = 0;
    bool keyFrame = false;
};

// Where the video index came from: the file's "idx1" index, or a scan of the movie chunks present, which stops
// at the first chunk not yet complete (so a file still being written shows the frames it has so far).
enum class KZAVIIndexSource { Idx1, Scan };

// An AVI file opened for reading: its headers, the index of its first video stream and the chunks of its first
// audio stream. Opened for writing only to be refused by the frame reader.
struct KZAVIFile {
    std::string path;
    bool openedForWriting = false;
    double framesPerSecond = 0;
    std::uint32_t rate = 0;
    std::uint32_t scale = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string compressor;        // the video format's four-character code, as written
    std::uint32_t headerTotalFrames = 0;  // the main header's frame count
    std::uint32_t totalFramesCount = 0;   // the OpenDML extended header's ("dmlh") count, 0 without one
    int videoStream = -1;
    int audioStream = -1;
    std::uint16_t audioFormatTag = 0;
    KZAVIIndexSource indexSource = KZAVIIndexSource::Scan;
    std::vector<KZAVIChunk> videoIndex;
    std::vector<KZAVIChunk> audioChunks;
    std::size_t videoPosition = 0;  // the next frame to read
};

// Opens the file and builds its indexes; null with the thread's last error set (and in `errorCode` when given) on failure.
std::unique_ptr<KZAVIFile> KZ_AVI_open_input_file(const std::string& path, int* errorCode = nullptr);

// Reads the next video frame into the buffer (capacity bytes; null skips the frame) and returns its size, or -1.
// The key flag is set whenever the position is valid. A failure with a code (3, 7, 13, or 103 for a buffer too
// small) leaves it in `errorCode` when given and as the thread's last error; a position past the index returns -1 without
// a code. The position moves on only after a complete read, so the next call after a failure reads the same
// frame again.
long KZ_AVI_read_frame(KZAVIFile* avi, std::uint8_t* buffer, std::size_t capacity, int* keyFrame, int* errorCode);
