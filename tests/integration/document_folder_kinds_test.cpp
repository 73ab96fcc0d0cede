// Every kind of file a user may copy into the document folder, made by ffmpeg: the importer takes it or
// leaves it by its extension, stores what the asset readers find (checked against ffprobe), and a player
// controller given the item's asset, as the player screen gets it, plays it to its end with its pictures
// and its sound, refuses it at once with the unknown-content error, or reports the failure of a file that
// cannot be read. No file plays blind or silent to a normal end.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ArtworkSupport/KZSandboxArtworkReader.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/sandbox_importer_test_support.h"
#include "app/Device/KZDeviceDiscoveryService.h"
#include "app/Device/KZDeviceManager.h"
#include "app/HLSProxy/KZHLSProxyServer.h"
#include "app/MediaPlayer/KZAVMediaPlayer.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZFFmpegMediaPlayer.h"
#include "app/MediaPlayer/KZFMDemuxer.h"
#include "app/MediaPlayer/KZFMVideoDecoder.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "app/MediaPlayer/KZVortaneClientKit.h"
#include "app/MediaPlayer/KZVortaneFrameworkClientKit.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/avfoundation/av_player_item.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/asf_writer.h"
#include "tests/support/registered_test_devices.h"

namespace {

using namespace sandbox_importer_test;

// Length of the generated picture and of the generated sound, and the length the sound check at
// the end expects. kPictures is written out by hand as 2 × 10, so a change here or to kFrameRate
// needs one there.
constexpr double kSeconds = 2;
constexpr int kFrameRate = 10;
constexpr int kPictures = 20;  // kSeconds at kFrameRate

// A WAV file that plays at the pace of the wall clock while not paused, so that the engines' pictures fall
// due against its position as they would against a device's.
class RealTimeWavSink : public WavFileAudioSink {
public:
    using WavFileAudioSink::WavFileAudioSink;
    // The clock's position, held back to what has been written, so a writer that falls behind does
    // not seem to have played frames it never delivered. After 1.5 s at 48000 Hz the clock gives
    // 72000, but with 48000 frames written the answer is 48000.
    std::int64_t framesPlayed() override {
        return std::min(framesWritten(), static_cast<std::int64_t>(playedSeconds() * format().sampleRate));
    }
    // Pausing adds the running stretch to played_ and stops the clock; resuming starts a new
    // stretch. Repeated calls change nothing: a second pause finds no running stretch to add, and
    // a second resume keeps the first start time.
    void setPaused(bool paused) override {
        std::lock_guard lock(mutex_);
        if (paused && playingSince_) {
            played_ += secondsSince(*playingSince_);
            playingSince_.reset();
        } else if (!paused && !playingSince_) {
            playingSince_ = std::chrono::steady_clock::now();
        }
        paused_ = paused;
    }
    // Gives no time for a frame that is not written yet or while paused, since neither has a known
    // due moment. Otherwise it is the distance from the clock, never negative: with 1.5 s played
    // at 48000 Hz, frame 96000 is due in 0.5 s, that is 500000000 ns.
    std::optional<std::chrono::nanoseconds> timeUntilPlayed(std::int64_t position) override {
        if (position > framesWritten()) return std::nullopt;
        {
            // The inner block releases the lock before playedSeconds() below, which takes the same
            // non-recursive mutex. Holding it across that call would deadlock.
            std::lock_guard lock(mutex_);
            if (paused_) return std::nullopt;
        }
        const double due = static_cast<double>(position) / format().sampleRate - playedSeconds();
        return std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(due, 0.0) * 1e9));
    }

protected:
    std::size_t writeStoredFrames(const void* frames, std::size_t count) override {
        {
            std::lock_guard lock(mutex_);
            // The first frames start the clock, so the time an engine spends preparing does not
            // count as played. While paused it stays stopped, and setPaused(false) starts it
            // instead.
            if (!paused_ && !playingSince_) playingSince_ = std::chrono::steady_clock::now();
        }
        return WavFileAudioSink::writeStoredFrames(frames, count);
    }

private:
    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Finished stretches plus the one now running. It locks mutex_ itself, so a caller must not
    // hold it.
    double playedSeconds() {
        std::lock_guard lock(mutex_);
        return played_ + (playingSince_ ? secondsSince(*playingSince_) : 0.0);
    }

    // Guards the three fields below.
    std::mutex mutex_;
    bool paused_ = false;
    double played_ = 0;
    // Has a value exactly while the clock runs; empty while paused and until a first write or a
    // resume starts it.
    std::optional<std::chrono::steady_clock::time_point> playingSince_;
};

// Counts the pictures a platform player item hands out.
class PictureCounter : public AVPlayerItemOutput {
public:
    // Counts arrivals without looking at the picture. The atomic count lets them come on another
    // thread than the one that reads it.
    void pictureDidArrive(const CVPixelBufferRef&) override { ++count; }
    std::atomic<int> count{0};
};

// Decides how far a row goes through the test. NotImported stops once the item is found missing,
// Refused after the error check, and Framework after the pipeline check; the remaining three are
// played until a finish notification arrives.
enum class Outcome {
    NotImported,
    Plays,        // to its end, with pictures when it has video and sound when it has audio
    Refused,      // at once: the controller takes no engine
    FailsToPlay,  // the engine reports the failure of the first play
    EndsEarly,    // plays what there is, then reports the failure
    Framework,    // goes to the framework's engine, whose own road plays it (framework_player_road_tests)
};

// One row of the table, filled by position, so a new field belongs at the end or in every row.
// Fields a row leaves out take the defaults given here.
struct Kind {
    const char* name;
    const char* file;
    std::string ffmpeg;  // codecs and format; empty for a file the test writes itself
    Outcome outcome;
    KZPlaybackPipeline pipeline = KZPlaybackPipelineUnknown;
    // A container of 0 marks a file that no reader understands. The test then expects media type 0
    // and the file name as title, and skips the checks of codecs, size and duration.
    std::int64_t container = 0, videoCodec = 0, audioCodec = 0;
    // The document folder's artwork reader makes a picture of it: through FFmpeg only of Motion JPEG, the one
    // video codec the app decodes with FFmpeg; of an AVI through the platform, which does not open AVIs.
    bool tile = false;
    bool audioFormatStored = false;  // channel count and sample rate (the FFmpeg asset's reader stores them)
    // Text, because it goes straight into the ffmpeg command as the rate of the generated tone.
    // The stored rate is compared with what ffprobe reports, not with this.
    const char* sampleRate = "48000";
};

// Ends in a space so that a row can append its sound options directly.
const std::string kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
// Codecs that name kSubtitles as a third input get a SubRip file of two cues there while the file is made.
const std::string kSubtitles = "{subtitles}";

// Built from kH264 and kSubtitles, which are initialised at run time in the order they stand, so
// the table must stay below both. Several rows differ in one track alone: H.264/AAC in Matroska
// plays, while swapping just the video for HEVC or just the sound for FLAC gets the file refused.
const Kind kKinds[] = {
    {"H.264/AAC MP4: the platform player", "h264.mp4", kH264 + "-c:a aac", Outcome::Plays, KZPlaybackPipelineAVPlayer,
     KZContainerFileTypeMP4, KZVideoCodecH264, KZAudioCodecAAC, true, true},
    {"HEVC/AAC MP4: the platform player", "hevc.mp4",
     "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p -tag:v hvc1 -c:a aac", Outcome::Plays,
     KZPlaybackPipelineAVPlayer, KZContainerFileTypeMP4, KZVideoCodecOther, KZAudioCodecAAC, true, true},
    {"H.264/AAC 5.1 96 kHz MOV: the platform player", "surround.mov", kH264 + "-c:a aac -ac 6", Outcome::Plays,
     KZPlaybackPipelineAVPlayer, KZContainerFileTypeMOV, KZVideoCodecH264, KZAudioCodecAAC, true, true, "96000"},
    {"H.264/AAC 3GP: the platform player", "phone.3gp", kH264 + "-c:a aac", Outcome::Plays, KZPlaybackPipelineAVPlayer,
     KZContainerFileTypeMP4, KZVideoCodecH264, KZAudioCodecAAC, true, true},
    {"H.264/AAC Matroska named .mp4: stored and played as what it is", "matroska.mp4", kH264 + "-c:a aac -f matroska",
     Outcome::Plays, KZPlaybackPipelineHLSProxy, KZContainerFileTypeMKV, KZVideoCodecH264, KZAudioCodecAAC, false, true},
    {"H.264/AAC MKV: the HLS proxy", "h264_aac.mkv", kH264 + "-c:a aac", Outcome::Plays, KZPlaybackPipelineHLSProxy,
     KZContainerFileTypeMKV, KZVideoCodecH264, KZAudioCodecAAC, false, true},
    {"H.264/AAC MKV with a SubRip track: the HLS proxy, picture and sound", "subtitled.mkv",
     "-i " + kSubtitles + " -map 0 -map 1 -map 2 " + kH264 + "-c:a aac -c:s srt", Outcome::Plays, KZPlaybackPipelineHLSProxy,
     KZContainerFileTypeMKV, KZVideoCodecH264, KZAudioCodecAAC, false, true},
    {"MJPEG/PCM MKV: the FFmpeg player", "mjpeg_pcm.mkv", "-c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le", Outcome::Plays,
     KZPlaybackPipelineFFmpeg, KZContainerFileTypeMKV, KZVideoCodecMJPEG, KZAudioCodecPCM, true, true},
    {"MJPEG/PCM AVI: the FFmpeg player", "mjpeg_pcm.avi", "-c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le", Outcome::Plays,
     KZPlaybackPipelineFFmpeg, KZContainerFileTypeAVI, KZVideoCodecMJPEG, KZAudioCodecPCM, false, true},
    {"HEVC/AAC MKV: no engine decodes its video", "hevc_aac.mkv",
     "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p -c:a aac", Outcome::Refused,
     KZPlaybackPipelineUnknown, KZContainerFileTypeMKV, KZVideoCodecOther, KZAudioCodecAAC, false, true},
    {"H.264/FLAC 96 kHz MKV: no engine decodes its sound", "h264_flac.mkv", kH264 + "-c:a flac", Outcome::Refused,
     KZPlaybackPipelineUnknown, KZContainerFileTypeMKV, KZVideoCodecH264, KZAudioCodecOther, false, true, "96000"},
    {"AV1/Opus MKV", "av1_opus.mkv", "-c:v libaom-av1 -cpu-used 8 -pix_fmt yuv420p -c:a libopus", Outcome::Refused,
     KZPlaybackPipelineUnknown, KZContainerFileTypeMKV, KZVideoCodecOther, KZAudioCodecOther, false, true},
    {"VP9/Opus WebM", "vp9_opus.webm", "-c:v libvpx-vp9 -deadline realtime -pix_fmt yuv420p -c:a libopus",
     Outcome::Refused, KZPlaybackPipelineUnknown, KZContainerFileTypeWEBM, KZVideoCodecOther, KZAudioCodecOther, false, true},
    {"MPEG-2/MP2 program stream", "mpeg2_mp2.mpg", "-c:v mpeg2video -c:a mp2 -f mpeg", Outcome::Refused,
     KZPlaybackPipelineUnknown, KZContainerFileTypeMPEGPS, KZVideoCodecMPEG2, KZAudioCodecMP2, false, true},
    {"H.264/AAC transport stream named .mpg", "h264_aac_ts.mpg", kH264 + "-c:a aac -f mpegts", Outcome::Refused,
     KZPlaybackPipelineUnknown, KZContainerFileTypeMPEGTS, KZVideoCodecH264, KZAudioCodecAAC, false, true},
    {"Sorenson H.263/MP3 FLV: no engine decodes its video", "sorenson.flv", "-c:v flv -c:a libmp3lame", Outcome::Refused,
     KZPlaybackPipelineUnknown, KZContainerFileTypeFLV, KZVideoCodecH263, KZAudioCodecMP3, false, true, "44100"},
    {"WMV7/WMA: the framework", "wmv7.wmv", "-c:v wmv1 -c:a wmav2", Outcome::Framework, KZPlaybackPipelineVortane,
     KZContainerFileTypeWMV, KZVideoCodecWMV1, KZAudioCodec161},
    {"WMV8/WMA: the framework", "wmv8.wmv", "-c:v wmv2 -c:a wmav2", Outcome::Framework, KZPlaybackPipelineVortane,
     KZContainerFileTypeWMV, KZVideoCodecWMV2, KZAudioCodec161},
    {"transport stream named .ts", "h264_aac.ts", kH264 + "-c:a aac -f mpegts", Outcome::NotImported},
    {"AAC in .m4a", "aac.m4a", "-vn -c:a aac", Outcome::NotImported},
    {"AAC in .mp4 without a picture", "sound.mp4", "-vn -c:a aac", Outcome::NotImported},
    {"ALAC in .m4a", "alac.m4a", "-vn -c:a alac", Outcome::NotImported},
    {"FLAC", "sound.flac", "-vn -c:a flac", Outcome::NotImported},
    {"Opus in Ogg", "sound.ogg", "-vn -c:a libopus", Outcome::NotImported},
    {"MP3", "sound.mp3", "-vn -c:a libmp3lame", Outcome::NotImported},
    {"WMA", "sound.wma", "-vn -c:a wmav2", Outcome::NotImported},
    {"ASF audio", "sound.asf", "-vn -c:a wmav2", Outcome::NotImported},
    {"zero bytes", "empty.mp4", "", Outcome::FailsToPlay, KZPlaybackPipelineAVPlayer},
    {"random bytes", "noise.mkv", "", Outcome::Refused},
    {"MP4 whose index is cut off", "cut.mp4", "", Outcome::FailsToPlay, KZPlaybackPipelineAVPlayer},
    {"H.264/AAC MKV cut in half", "cut.mkv", "", Outcome::EndsEarly, KZPlaybackPipelineHLSProxy, KZContainerFileTypeMKV,
     KZVideoCodecH264, KZAudioCodecAAC, false, true},
};

// Collects what the command prints on its standard output. The exit status is not passed on: a
// command that cannot be started or prints nothing gives an empty string.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        // A line longer than the buffer arrives in pieces, which the appending joins again.
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// The test picture is input 0 and the tone input 1, which makes a subtitle file input 2, as the
// row with three -map options expects. The container follows from the extension of path unless
// codecs has a -f option. Returns true when ffmpeg exits with 0.
bool makeMedia(const std::string& path, std::string codecs, const std::string& sampleRate) {
    const std::string subtitles = path + ".srt";
    if (const auto at = codecs.find(kSubtitles); at != std::string::npos) {
        std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:01,000\nFirst words\n\n2\n00:00:01,000 --> 00:00:02,000\nLast words\n";
        // The placeholder becomes a quoted path, since the whole command goes through the shell.
        // This is why codecs is taken by value.
        codecs.replace(at, kSubtitles.size(), "'" + subtitles + "'");
    }
    const std::string seconds = std::to_string(kSeconds);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=" +
                                std::to_string(kFrameRate) + ":duration=" + seconds +
                                " -f lavfi -i sine=frequency=440:sample_rate=" + sampleRate + ":duration=" + seconds + " " +
                                codecs + " '" + path + "'";
    const bool made = std::system(command.c_str()) == 0;
    // Runs whether or not ffmpeg succeeded, so the folder keeps no helper file. For rows without
    // subtitles there is nothing to remove, and the call does nothing.
    std::filesystem::remove(subtitles);
    return made;
}

// What ffprobe says of the file: format duration, the first video stream's size and frame rate, the first
// audio stream's rate and channels.
struct Probe {
    // Zero stands for a value ffprobe did not give. A frame rate of 0 makes the test skip that
    // comparison.
    double duration = 0, frameRate = 0;
    long width = 0, height = 0, sampleRate = 0, channels = 0;
};

// Reads key=value lines and relies on codec_type coming before the other keys of its stream,
// because type is remembered from there. For example codec_type=video, width=160,
// avg_frame_rate=10/1 gives a width of 160 and a rate of 10. The duration is asked of the format
// alone, so it needs no stream check.
Probe probe(const std::string& path) {
    Probe p;
    std::istringstream lines(run("ffprobe -v quiet -show_entries "
                                 "format=duration:stream=codec_type,width,height,avg_frame_rate,sample_rate,channels "
                                 "-of default=nw=1 '" + path + "'"));
    std::string line, type;
    int videoStreams = 0, audioStreams = 0;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        const auto number = [&] { return std::atol(value.c_str()); };
        if (key == "codec_type") {
            type = value;
            videoStreams += type == "video";
            audioStreams += type == "audio";
        }
        if (key == "duration") p.duration = std::atof(value.c_str());
        // The counters were raised when the stream's codec_type line was read, so they equal 1 for
        // the length of the first stream of that type. Later ones are ignored, and a subtitle
        // stream matches neither test.
        const bool firstVideo = type == "video" && videoStreams == 1, firstAudio = type == "audio" && audioStreams == 1;
        if (firstVideo && key == "width") p.width = number();
        if (firstVideo && key == "height") p.height = number();
        if (firstVideo && key == "avg_frame_rate") {
            const auto slash = value.find('/');
            // The rate is a fraction: 30000/1001 gives about 29.97, as atof stops at the slash for
            // the numerator. A value without a slash, or one such as 0/0, leaves the rate at 0
            // instead of dividing by zero.
            const double denominator = slash == std::string::npos ? 0 : std::atof(value.c_str() + slash + 1);
            if (denominator > 0) p.frameRate = std::atof(value.c_str()) / denominator;
        }
        if (firstAudio && key == "sample_rate") p.sampleRate = number();
        if (firstAudio && key == "channels") p.channels = number();
    }
    return p;
}

// Adds the video stream's extended stream properties, with its frame rate, to the header extension of an
// ASF file, where encoders other than ffmpeg's put them.
bool addExtendedStreamProperties(const std::string& path, uint16_t videoStream) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // An object with an empty body is built just for its first 16 bytes, the identifier in the
    // byte order the file uses, which the search below looks for.
    const AsfByteVector guid = AsfObject(asfguid::kHeaderExtension, {});
    const auto at = bytes.find(std::string(guid.begin(), guid.begin() + 16));
    // An ASF header object starts with 30 fixed bytes: identifier 16, size 8, object count 4 and
    // two reserved. A shorter file has no size field to patch.
    if (at == std::string::npos || bytes.size() < 30) return false;
    AsfExtendedStreamFields fields;
    fields.streamNumber = videoStream;
    // In units of 100 ns: 10000000 / 10 is 1000000, or 0.1 s a picture.
    fields.averageTimePerFrame100ns = 10000000 / kFrameRate;
    const AsfByteVector object = AsfObject(asfguid::kExtendedStreamProperties, AsfExtendedStreamPropertiesBody(fields));
    // Raises a little-endian number of the given width in place by the size of the new object and
    // returns what it was before. With an object of 100 bytes, a stored 46 becomes 146 and 46 is
    // returned.
    const auto add = [&](std::size_t offset, std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(std::uint8_t(bytes[offset + i])) << (8 * i);
        value += object.size();
        for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = char(value >> (8 * i));
        return value - object.size();
    };
    // Three lengths enclose the new object and must grow with it: the extension object's size
    // here, its data length next, after 24 bytes of object header and 18 reserved bytes, and the
    // whole header's size last. The old size is kept because it tells where the extension ended.
    const std::uint64_t extensionSize = add(at + 16, 8);
    add(at + 24 + 18, 4);
    add(16, 8);  // the header object's size
    // The object goes in at the extension's old end, behind the patched fields. It lies inside the
    // extension, so the header's own count of objects stays as it is.
    bytes.insert(at + extensionSize, std::string(object.begin(), object.end()));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// Knows two names; the others get an H.264/AAC file cut in half, of the type their extension
// names. It returns void because ASSERT_TRUE needs that.
void writeHandmade(const std::string& path, const std::string& name) {
    if (name == "empty.mp4") {
        // Opening the stream creates the file, and closing it at once leaves it at zero bytes.
        std::ofstream(path, std::ios::binary);
    } else if (name == "noise.mkv") {
        std::string noise(64 * 1024, '\0');
        unsigned state = 12345;
        // A generator with a fixed start value, so the file has the same bytes on each run. The
        // unsigned state wraps on overflow, and its top eight bits become the byte.
        for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        std::ofstream(path, std::ios::binary) << noise;
    } else {
        // Half the file gone (an MP4's index is at its end).
        const std::string whole = path + ".whole" + std::filesystem::path(path).extension().string();
        // The temporary name repeats the extension, as in cut.mkv.whole.mkv, because ffmpeg
        // chooses the container by it.
        ASSERT_TRUE(makeMedia(whole, kH264 + "-c:a aac", "48000"));
        std::filesystem::rename(whole, path);
        // The same cut has two effects. The MP4 loses the index it needs and cannot play at all;
        // the Matroska file keeps its headers at the front, so it is still described in full and
        // plays up to the cut.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    }
}

class DocumentFolderKinds : public SandboxImporterTest {
protected:
    void SetUp() override {
        SandboxImporterTest::SetUp();
        NSUserDefaults::standardUserDefaults()->setInteger(0, KZHLSProxyServerPortKey);
        // Makes the engine the controller asks for and keeps a pointer to it, so that the test can
        // reach the player inside. Each new engine replaces the last one here. The maker
        // registered before is returned and kept for TearDown.
        savedPlatform_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, [this](const KZMediaPlayerControllerPtr& c) {
            auto engine = std::make_shared<KZAVMediaPlayer>(c);
            platformEngine_ = engine;
            return engine;
        });
        savedFFmpeg_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::FFmpeg, [this](const KZMediaPlayerControllerPtr& c) {
            auto engine = std::make_shared<KZFFmpegMediaPlayer>(c);
            ffmpegEngine_ = engine;
            return engine;
        });
        savedFramework_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, nullptr);
        // The framework's metadata reader reads its files' headers without its engine.
        vortane::ClientKit reader;
        // Just this one member is filled in; the rest of the kit keeps its defaults.
        reader.makeMetadataReader = KZVortaneFrameworkClientKit().makeMetadataReader;
        savedClientKit_ = vortane::installClientKit(reader);
        // Items name the device that resolves them, so playableAsset() needs the phone to be known
        // to the shared manager.
        registerTestDevice(KZDeviceManager::deviceManager(), localDevices_.device());
        setAudioSinkFactory([this](const AudioSinkFormat& format) {
            // The running number gives each sink a WAV file of its own, so a later one does not
            // overwrite an earlier one.
            auto sink = std::make_shared<RealTimeWavSink>(format, home_.path() + "/sound" + std::to_string(++sinkCount_) + ".wav");
            std::lock_guard lock(sinkMutex_);
            // Kept so that soundSeconds() can still count the frames after the engine has let go
            // of its sink.
            sinks_.push_back(sink);
            return sink;
        });
    }
    void TearDown() override {
        // This factory and the two engine makers capture the fixture by pointer, so they have to
        // be replaced before it is destroyed.
        setAudioSinkFactory(nullptr);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, savedPlatform_);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::FFmpeg, savedFFmpeg_);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, savedFramework_);
        vortane::installClientKit(savedClientKit_);
        unregisterTestDevice(KZDeviceManager::deviceManager(), KZLocalDeviceIdentifier);
        SandboxImporterTest::TearDown();
    }

    // Seconds of sound written since the last call.
    double soundSeconds() {
        std::lock_guard lock(sinkMutex_);
        double seconds = 0;
        // Frames over rate for each sink, then summed: 96000 frames at 48000 Hz are 2 s.
        for (const auto& sink : sinks_) seconds += static_cast<double>(sink->framesWritten()) / sink->format().sampleRate;
        // Forgetting the counted sinks makes the next file start from zero.
        sinks_.clear();
        return seconds;
    }

    // The item's asset as the player screen gets it, through the item's resolving device.
    KZPlayableAssetResolution playableAsset(const KZMediaItemPtr& item) {
        // The answer may come on another thread, so the result is written and read under the
        // mutex. The handler refers to these locals, which is why the function waits for it before
        // returning.
        std::optional<KZPlayableAssetResolution> resolved;
        std::mutex mutex;
        item->resolvePlayableAssetForMaxBitrate(0, nullptr, 0, [&](const KZPlayableAssetResolution& r) {
            std::lock_guard lock(mutex);
            resolved = r;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] {
            std::lock_guard lock(mutex);
            return resolved.has_value();
        }));
        std::lock_guard lock(mutex);
        // If the wait timed out, the failure is already recorded and the caller gets an empty
        // resolution. A fatal assertion is not possible in a function that returns a value.
        return resolved.value_or(KZPlayableAssetResolution{});
    }

    // Protected rather than private, since the body of a TEST_F belongs to a class derived from
    // the fixture.
    std::shared_ptr<KZAVMediaPlayer> platformEngine_;
    std::shared_ptr<KZFFmpegMediaPlayer> ffmpegEngine_;

private:
    // The phone itself, which resolves the items of its document folder.
    KZLocalDeviceDiscoveryService localDevices_;
    KZMediaPlayerEngineMaker savedPlatform_, savedFFmpeg_, savedFramework_;
    vortane::ClientKit savedClientKit_;
    std::mutex sinkMutex_;
    std::vector<std::shared_ptr<RealTimeWavSink>> sinks_;
    int sinkCount_ = 0;
};

// Works in two passes: first it makes and probes all the files and lets the importer finish with
// them, then it takes the table row by row, comparing the stored item and playing it.
TEST_F(DocumentFolderKinds, EachKindIsStoredTrulyAndPlaysOrIsRefused) {
    std::map<std::string, Probe> probes;
    for (const Kind& kind : kKinds) {
        const std::string path = file(kind.file);
        if (kind.ffmpeg.empty()) {
            writeHandmade(path, kind.file);
        } else {
            ASSERT_TRUE(makeMedia(path, kind.ffmpeg, kind.sampleRate)) << kind.name;
            // The picture is the first input, hence stream 1 in the ASF file. This comes before
            // the probe, so the expected values describe the file the importer will read.
            if (kind.container == KZContainerFileTypeWMV) ASSERT_TRUE(addExtendedStreamProperties(path, 1));
        }
        probes[kind.file] = probe(path);
    }
    // Started after the last file is complete, so it cannot meet one that ffmpeg is still writing.
    startImporter();
    runUntilIdle(120);
    std::map<std::string, KZMediaItemPtr> stored;
    for (const auto& item : items()) stored[item->valueForProperty(KZMediaItemPropertyAssetFileName).stringValue()] = item;

    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const auto found = stored.find(kind.file);
        // Checks both directions: a file that should be left alone must have no item, and the
        // others must have one. Past the next line found is therefore a valid entry.
        ASSERT_EQ(found != stored.end(), kind.outcome != Outcome::NotImported);
        if (kind.outcome == Outcome::NotImported) continue;
        const KZMediaItemPtr& item = found->second;
        const Value mediaType = item->valueForProperty(KZMediaItemPropertyMediaType);
        if (kind.container == 0) {
            // A file no reader can read is stored with the fixed properties and its name as title.
            EXPECT_EQ(mediaType.integerValue(), 0);
            EXPECT_EQ(item->title(), std::filesystem::path(kind.file).stem().string());
        } else {
            const Probe& p = probes[kind.file];
            EXPECT_EQ(mediaType.integerValue(), KZMediaTypeVideoUnclassified);
            EXPECT_EQ(item->containerFileType(), kind.container);
            EXPECT_EQ(item->videoCodecs(), kind.videoCodec);
            EXPECT_EQ(item->audioCodecs(), kind.audioCodec);
            EXPECT_NEAR(item->playbackDuration(), p.duration, 0.05);
            EXPECT_EQ(item->videoSize().width, p.width);
            EXPECT_EQ(item->videoSize().height, p.height);
            if (p.frameRate > 0) EXPECT_NEAR(item->videoFrameRate(), p.frameRate, 0.5);
            if (kind.audioFormatStored) {
                EXPECT_EQ(item->audioSampleRate(), p.sampleRate);
                EXPECT_EQ(item->audioChannelCount(), p.channels);
            }
        }
        // Holds for unreadable files as well; for empty.mp4 both sides are 0.
        EXPECT_EQ(item->assetFileSize(), std::filesystem::file_size(file(kind.file)));
        const Value artworkURL = item->valueForProperty(KZMediaItemPropertyArtworkURL);
        ASSERT_TRUE(artworkURL.asURL());
        const UIImagePtr tile = KZSandboxArtworkReader(*artworkURL.asURL()).posterImageForSize(CGSize{80, 60});
        // Fails for an unexpected picture as well as for a missing one.
        EXPECT_EQ(tile != nullptr, kind.tile);

        const KZPlayableAssetResolution resolution = playableAsset(item);
        const KZAssetPtr& asset = resolution.asset;
        auto controller = KZMediaPlayerController::init();
        // Listens to this row's controller alone and is set up before playback, so an early finish
        // is not missed.
        KZMediaPlayerNotificationRecorder finishes({KZMediaPlayerPlaybackDidFinishNotification}, Value(controller));
        NSErrorPtr error = resolution.error;
        if (kind.outcome == Outcome::Refused) {
            // The item's resolution, or else the controller, gives the unknown-content error.
            if (!error) {
                ASSERT_TRUE(asset);
                EXPECT_EQ(asset->assetContentAccess()->playbackPipeline(), KZPlaybackPipelineUnknown);
                EXPECT_FALSE(controller->setAsset(asset, &error));
                EXPECT_EQ(controller->activePlaybackPipeline(), KZPlaybackPipelineUnknown);
            }
            // Both ways lead here: either the resolution brought the error, or setAsset filled it
            // in when it returned false.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), KZMediaPlayerControllerErrorDomain);
            EXPECT_EQ(error->code(), KZMediaPlayerControllerErrorUnknownContent);
            continue;
        }
        ASSERT_FALSE(error) << error->localizedDescription();
        ASSERT_TRUE(asset);
        // Checked ahead of the Framework exit, so those rows prove at least that they are sent to
        // the right engine.
        ASSERT_EQ(asset->assetContentAccess()->playbackPipeline(), kind.pipeline);
        if (kind.outcome == Outcome::Framework) continue;
        ASSERT_TRUE(controller->setAsset(asset, &error));
        auto pictures = std::make_shared<PictureCounter>();
        // Shared with the observer, which holds its own copy of the pointer, so a picture shown
        // late still has a counter to raise.
        auto ffmpegPictures = std::make_shared<std::atomic<int>>(0);
        controller->prepareToPlay();
        // Files that fail to play are left out of the wait below, as they would never become
        // playable.
        const bool plays = kind.outcome == Outcome::Plays || kind.outcome == Outcome::EndsEarly;
        if (plays)
            ASSERT_TRUE(runMainRunLoopUntil([&] { return (controller->loadState() & KZMediaLoadStatePlayable) != 0; }));
        if (kind.pipeline == KZPlaybackPipelineFFmpeg) {
            // The decoder is looked up after the wait for the playable state, and the observer is
            // attached before play().
            auto video = std::dynamic_pointer_cast<KZFMVideoDecoder>(ffmpegEngine_->demuxer()->videoDecoder());
            ASSERT_TRUE(video);
            video->setFrameShownObserver([ffmpegPictures](const KZFMVideoFrame&, double) { ++*ffmpegPictures; });
        } else if (plays) {
            // Serves the HLS proxy rows too: their pictures also come out of the platform engine's
            // player item.
            platformEngine_->avPlayer()->currentItem()->addOutput(pictures);
        }
        controller->play();
        // Waits for any finish, good or bad, and the reason is judged afterwards. The clips last 2
        // s, so 30 s leaves wide room for a slow machine.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !finishes.notifications().empty(); }, std::chrono::seconds(30)));
        const ValueDictionary info = finishes.notifications().front().userInfo;
        // Called while a failure message is being written, so a passing check does not pay for it.
        const auto errorText = [&] {
            const auto found = info.find(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey);
            const auto error = found == info.end() ? nullptr : found->second.asObjectOf<NSError>();
            return error ? error->domain() + " " + std::to_string(error->code()) + " " + Value(error->userInfo()).description()
                         : std::string("no error");
        };
        if (kind.outcome == Outcome::FailsToPlay) {
            EXPECT_EQ(info.at(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey), Value(KZMediaPlayerPlaybackDidFinishReasonPlaybackError));
            // No sound may be written before the failure; with no sink created the sum is 0 too.
            EXPECT_EQ(soundSeconds(), 0.0);
        } else if (kind.outcome == Outcome::EndsEarly) {
            // The reported reason is the same as for a file that never plays. What sets this case
            // apart is that pictures and sound came first.
            EXPECT_EQ(info.at(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey), Value(KZMediaPlayerPlaybackDidFinishReasonPlaybackError));
            EXPECT_GT(pictures->count.load(), 0);
            EXPECT_GT(soundSeconds(), 0.0);
        } else {
            EXPECT_EQ(info.at(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey), Value(KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded))
                << errorText();
            const int shown = kind.pipeline == KZPlaybackPipelineFFmpeg ? ffmpegPictures->load() : pictures->count.load();
            // Allows 18 to 20 pictures: two may be dropped around the start or end, but showing
            // more than the file holds means that some were repeated.
            EXPECT_GE(shown, kPictures - 2);
            EXPECT_LE(shown, kPictures);
            // Accepts 1.9 to 2.1 s. Codecs work in whole frames, and one AAC frame of 1024 samples
            // alone is about 21 ms at 48000 Hz.
            EXPECT_NEAR(soundSeconds(), kSeconds, 0.1);
        }
        // Takes the file away from the engine, then lets the main queue run dry, so that work left
        // over from this row does not reach the next one.
        controller->setAsset(nullptr, nullptr);
        runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); });
    }
}

}  // namespace
