/*
 * Builds the WAV header byte by byte, appends frames behind it, and rewrites the header once the
 * final count is known. Frame counts, the file handle and the failure flag are shared under one
 * mutex, while the optional playhead supplies timing and is called outside it. Without a playhead,
 * the written frame count doubles as the play position. A failed write is remembered, so later
 * writes take nothing and close reports it.
 */
#include "platform/audio/wav_file_audio_sink.h"

#include <cstdint>
#include <vector>

namespace {

// These are the WAVE format tags for integer PCM and IEEE float.
constexpr std::uint16_t kFormatPCM = 1;
constexpr std::uint16_t kFormatFloat = 3;

// The low byte goes first, as RIFF requires, whatever the host's byte order: 0x0102 becomes 02 01.
void put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void putTag(std::vector<unsigned char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

WavFileAudioSink::WavFileAudioSink(AudioSinkFormat format, std::string path, std::optional<Pacing> pacing)
    : AudioSink(format), path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "wb");
    // No frames are written yet, so this header has zero sizes and only reserves the space that
    // close fills in.
    if (file_ && !writeHeader()) failed_ = true;
    if (pacing) {
        playhead_ = std::make_unique<AudioPlayhead>(format.sampleRate, std::move(pacing->clock), pacing->capacityFrames,
                                                    [this] { notifyProgress(); });
    }
}

WavFileAudioSink::~WavFileAudioSink() {
    close();
}

// The header for the frames written so far; written at open and again, in place, at close.
bool WavFileAudioSink::writeHeader() {
    const AudioSampleFormat stored = audioStoredSampleFormat(format_.sampleFormat);
    const bool isFloat = stored == AudioSampleFormat::Float32;
    const auto bytesPerSample = static_cast<std::uint32_t>(audioBytesPerSample(stored));
    const auto channels = static_cast<std::uint32_t>(format_.channels);
    const std::uint32_t blockAlign = bytesPerSample * channels;
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames_) * blockAlign;
    const std::uint32_t pad = dataBytes % 2;
    // Float adds the two-byte extension length to the format chunk and a 12-byte fact chunk.
    const std::uint32_t fmtSize = isFloat ? 18 : 16;
    const std::uint32_t factSize = isFloat ? 12 : 0;
    // The RIFF size leaves out its own 8-byte chunk header but includes the pad. Three mono 8-bit
    // frames give 4 + 24 + 0 + 8 + 3 + 1 = 40, in a file of 48 bytes.
    const std::uint64_t riffSize = 4 + (8 + fmtSize) + factSize + 8 + dataBytes + pad;
    // RIFF sizes are 32-bit; when the total does not fit, the header already in the file stays as
    // it was.
    if (riffSize > 0xFFFFFFFFu) return false;

    std::vector<unsigned char> header;
    putTag(header, "RIFF");
    put32(header, static_cast<std::uint32_t>(riffSize));
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    put32(header, fmtSize);
    put16(header, isFloat ? kFormatFloat : kFormatPCM);
    put16(header, static_cast<std::uint16_t>(channels));
    put32(header, static_cast<std::uint32_t>(format_.sampleRate));
    put32(header, static_cast<std::uint32_t>(format_.sampleRate) * blockAlign);
    put16(header, static_cast<std::uint16_t>(blockAlign));
    put16(header, static_cast<std::uint16_t>(bytesPerSample * 8));
    if (isFloat) {
        put16(header, 0);
        putTag(header, "fact");
        put32(header, 4);
        put32(header, static_cast<std::uint32_t>(frames_));
    }
    putTag(header, "data");
    put32(header, static_cast<std::uint32_t>(dataBytes));
    // The header's length depends only on the sample format, so rewriting it never overlaps the
    // samples.
    if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) return false;
    // Back to the end, so that the next frames are appended rather than written over the samples.
    return std::fseek(file_, 0, SEEK_END) == 0;
}

// Returns false when there is no open file, which includes a second call. The destructor calls it
// too, so an explicit call is needed only for the result.
bool WavFileAudioSink::close() {
    std::lock_guard lock(mutex_);
    if (!file_) return false;
    const AudioSampleFormat stored = audioStoredSampleFormat(format_.sampleFormat);
    const std::uint64_t dataBytes =
        static_cast<std::uint64_t>(frames_) * audioBytesPerSample(stored) * static_cast<std::uint64_t>(format_.channels);
    // An odd data chunk gets one zero byte after it, which the data size does not count.
    if (dataBytes % 2 && std::fputc(0, file_) == EOF) failed_ = true;
    if (!writeHeader()) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

std::int64_t WavFileAudioSink::framesPlayed() {
    if (playhead_) return playhead_->played();
    std::lock_guard lock(mutex_);
    return frames_;
}

void WavFileAudioSink::setPaused(bool paused) {
    if (playhead_) playhead_->setPaused(paused);
}

void WavFileAudioSink::dropFrames() {
    if (playhead_) playhead_->drop();
}

void WavFileAudioSink::wakeWriter() {
    if (playhead_) playhead_->wake();
}

std::optional<std::chrono::nanoseconds> WavFileAudioSink::timeUntilPlayed(std::int64_t position) {
    if (playhead_) return playhead_->timeUntilPlayed(position);
    std::lock_guard lock(mutex_);
    // A frame not yet written has no known time: with 100 frames written, position 100 gives zero
    // and 101 gives nothing.
    if (position > frames_) return std::nullopt;
    return std::chrono::nanoseconds(0);
}

// Paced, the file takes only the frames the playhead has room for: what it holds is what has played
// or is about to.
std::size_t WavFileAudioSink::writeStoredFrames(const void* frames, std::size_t count) {
    // This may wait for room, so it comes before the lock; waiting with the mutex held would block
    // close.
    if (playhead_) count = playhead_->take(count, [this] { return writesCancelled(); });
    std::size_t taken = 0;
    {
        std::lock_guard lock(mutex_);
        if (!file_ || failed_) return 0;
        const std::size_t frameBytes =
            audioBytesPerSample(audioStoredSampleFormat(format_.sampleFormat)) * static_cast<std::size_t>(format_.channels);
        // Counting in items of one frame makes the result a number of whole frames.
        taken = std::fwrite(frames, frameBytes, count, file_);
        if (taken < count) failed_ = true;
        frames_ += static_cast<std::int64_t>(taken);
    }
    // Called with the mutex released, since code reached from here could ask for framesPlayed,
    // which locks it again.
    notifyProgress();
    return taken;
}
