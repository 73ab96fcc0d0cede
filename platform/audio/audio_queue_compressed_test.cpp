/*
 * Checks that compressed streams go through the audio queue correctly, using tones that ffmpeg
 * encodes when the tests run. toneFile makes a file, readStream splits it into packets with
 * libavformat, and playThroughQueue feeds them to a queue that writes a WAV file, whose length,
 * loudness and pitch are then measured. The other tests never start their queue: one offers it
 * malformed packet descriptions, the other sets and reads back an AAC configuration. Callbacks
 * that are given the main run loop arrive only while the test runs that loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/audio/audio_queue.h"
#include "platform/audio/audio_queue_test_recorder.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// How long a playback may take before the test gives up waiting for the queue to stop; the tone
// itself lasts one second.
constexpr auto kCompressedQueueDeadline = std::chrono::seconds(10);
// These two must agree with the frequency and duration written out in the ffmpeg command in
// toneFile, since the measurements are compared with them.
constexpr double kToneFrequency = 440;
constexpr double kToneSeconds = 1.0;

std::string folder() {
    return processTemporaryFolder("audio_queue_fixtures").string();
}

// A one-second 440 Hz tone encoded by the ffmpeg command line, made once per test executable.
std::string toneFile(const std::string& name, const std::string& codecArguments) {
    // The lock is held while ffmpeg runs, so that two callers cannot write the same file at once.
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard lock(mutex);
    // The name alone is the key, so one name must always come with the same codec arguments; a
    // second set would silently get the first file.
    if (auto found = made.find(name); found != made.end()) return found->second;
    const std::string path = folder() + "/" + name;
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 " +
                                codecArguments + " '" + path + "'";
    // A failure is not remembered: the test is marked as failed, the caller gets an empty path and
    // has to stop there, and a later call tries again.
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg could not make " << name;
        return "";
    }
    made[name] = path;
    return path;
}

// A coded stream ready for enqueueing: one element of packets for each packet, and the length in
// seconds that the played sound is measured against.
struct Stream {
    AudioStreamBasicDescription format;
    std::vector<std::vector<unsigned char>> packets;
    double duration = 0;
};

// The first audio stream's packets as libavformat reads them, and the queue format for them.
Stream readStream(const std::string& path, AudioFormatID formatID) {
    Stream stream;
    AVFormatContext* input = nullptr;
    // A file that does not open gives a stream without packets, so callers must check packets
    // before using the rest.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return stream;
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVStream* audio = input->streams[index];
        stream.format.mSampleRate = audio->codecpar->sample_rate;
        stream.format.mFormatID = formatID;
        stream.format.mFormatFlags = formatID == kAudioFormatMPEG4AAC ? 1 : 0;
        stream.format.mFramesPerPacket = static_cast<std::uint32_t>(audio->codecpar->frame_size);
        // A raw AC-3 stream states no frame size before decoding; its frames always hold 1,536.
        if (stream.format.mFramesPerPacket == 0 && formatID == kAudioFormatAC3) stream.format.mFramesPerPacket = 1536;
        stream.format.mChannelsPerFrame = static_cast<std::uint32_t>(audio->codecpar->ch_layout.nb_channels);
        // A stream's duration counts in its own time base: 44,100 units of 1/44,100 s make one
        // second. Where the stream states none, the container's duration is taken, which counts in
        // units of AV_TIME_BASE.
        stream.duration = audio->duration != AV_NOPTS_VALUE ? audio->duration * av_q2d(audio->time_base)
                                                             : input->duration / double(AV_TIME_BASE);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(input, packet) >= 0) {
            // The bytes are copied because av_packet_unref gives up the packet's data before the
            // next one is read.
            if (packet->stream_index == index) stream.packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    return stream;
}

// Plays the packets through a queue into a WAV file, three buffers of packets refilled as they come
// back, and answers the file.
std::optional<WavContents> playThroughQueue(const Stream& stream, const std::string& wavPath,
                                            std::size_t corruptPacket = SIZE_MAX) {
    // The sink is built from the format the queue itself reports, as a queue made with a given
    // sink refuses any other.
    AudioSinkFormat sinkFormat;
    EXPECT_EQ(noErr, AudioQueueSinkFormatForStream(&stream.format, &sinkFormat));
    auto sink = std::make_shared<WavFileAudioSink>(sinkFormat, wavPath);
    AudioQueueRecorder recorder;
    AudioQueueRef queue = nullptr;
    EXPECT_EQ(noErr, AudioQueueNewOutputWithSink(&stream.format, AudioQueueRecorder::output, &recorder,
                                                 &NSRunLoop::mainRunLoop(), sink, &queue));
    if (!queue) return std::nullopt;
    // Added before the start, since a change of the running state is announced only to the
    // listeners present at that moment.
    AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, AudioQueueRecorder::runningChanged, &recorder);

    // next and stopped are shared by the first fills and all later refills, so the packets go in
    // once each and in order, whichever buffer comes back.
    std::size_t next = 0;
    bool stopped = false;
    // Packs as many whole packets as the buffer has room for, in bytes and in descriptions, and
    // enqueues it. Both counts start again at 0, because a returned buffer still holds those of
    // its last use.
    auto fill = [&](AudioQueueRef q, AudioQueueBufferRef buffer) {
        buffer->mAudioDataByteSize = 0;
        buffer->mPacketDescriptionCount = 0;
        while (next < stream.packets.size() && buffer->mPacketDescriptionCount < buffer->mPacketDescriptionCapacity) {
            // Works on a copy, so that blanking the corrupt packet leaves the stream as it was.
            // The packet keeps its size and its description stays valid: the decoder is what meets
            // the fault, not the check at enqueueing.
            std::vector<unsigned char> packet = stream.packets[next];
            if (next == corruptPacket) std::fill(packet.begin(), packet.end(), 0);
            if (buffer->mAudioDataByteSize + packet.size() > buffer->mAudioDataBytesCapacity) break;
            std::memcpy(static_cast<unsigned char*>(buffer->mAudioData) + buffer->mAudioDataByteSize, packet.data(),
                        packet.size());
            // The offset is the byte size before this packet is added, so the size may grow only
            // afterwards. Packets of 300 and 280 bytes get offsets 0 and 300 and leave a size of
            // 580.
            buffer->mPacketDescriptions[buffer->mPacketDescriptionCount++] = {
                buffer->mAudioDataByteSize, stream.format.mFramesPerPacket, static_cast<std::uint32_t>(packet.size())};
            buffer->mAudioDataByteSize += static_cast<std::uint32_t>(packet.size());
            ++next;
        }
        if (buffer->mPacketDescriptionCount > 0) {
            EXPECT_EQ(noErr, AudioQueueEnqueueBuffer(q, buffer, buffer->mPacketDescriptionCount, buffer->mPacketDescriptions));
        } else if (!stopped) {
            // Each of the three buffers comes back to find no packets left, but only the first
            // asks for the stop. It is not immediate, so what is still enqueued plays to its end.
            stopped = true;
            AudioQueueStop(q, false);
        }
    };
    for (int i = 0; i < 3; ++i) {
        AudioQueueBufferRef buffer;
        // Room for 12 packets or 8,192 bytes, whichever runs out first. A packet larger than the
        // whole buffer would never fit, and the stream would end there.
        EXPECT_EQ(noErr, AudioQueueAllocateBufferWithPacketDescriptions(queue, 8192, 12, &buffer));
        fill(queue, buffer);
    }
    // Set only after the first fills. The function refers to local variables here, so the queue
    // must be disposed of before they go.
    recorder.refill = fill;
    AudioQueueStart(queue, nullptr);
    // Two changes are awaited: running at the start, and stopped once the last buffer has played.
    const bool ended = runMainRunLoopUntil([&] { return recorder.running.size() == 2; }, kCompressedQueueDeadline);
    EXPECT_TRUE(ended);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0}), recorder.running);
    // The queue goes first, so that nothing writes to the sink any more when it is closed and its
    // file is read.
    AudioQueueDispose(queue, true);
    EXPECT_TRUE(sink->close());
    return readWavFile(wavPath);
}

}  // namespace

TEST(AudioQueueCompressed, PacketsPlayAsTheStreamsDurationOfSound) {
    struct Case {
        const char* name;
        const char* file;
        const char* arguments;
        AudioFormatID format;
        std::size_t corruptPacket;
    };
    // SIZE_MAX is no packet's index, so it means that none is corrupted. Packet 12 is the
    // thirteenth, with sound before and after it.
    const std::vector<Case> cases = {
        {"AAC", "tone.m4a", "-ac 2 -c:a aac -b:a 96k", kAudioFormatMPEG4AAC, SIZE_MAX},
        {"MP3", "tone.mp3", "-ac 1 -c:a libmp3lame -b:a 64k", kAudioFormatMPEGLayer3, SIZE_MAX},
        {"MP3 with a packet that does not decode", "tone.mp3", "-ac 1 -c:a libmp3lame -b:a 64k", kAudioFormatMPEGLayer3, 12},
        {"AC-3", "tone.ac3", "-ac 2 -c:a ac3 -b:a 128k", kAudioFormatAC3, SIZE_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = toneFile(c.file, c.arguments);
        ASSERT_FALSE(path.empty());
        const Stream stream = readStream(path, c.format);
        ASSERT_GT(stream.packets.size(), 10u);
        ASSERT_GT(stream.format.mFramesPerPacket, 0u);
        auto wav = playThroughQueue(stream, folder() + "/compressed.wav", c.corruptPacket);
        ASSERT_TRUE(wav.has_value());
        // Format tag 3 in a WAV file is floating point, which is what the samples are read as
        // further down.
        EXPECT_EQ(3, wav->formatTag);
        EXPECT_EQ(stream.format.mChannelsPerFrame, wav->channels);
        EXPECT_EQ(44100u, wav->sampleRate);

        // The length of the stream, give or take the coder's delay and the last packet's padding.
        const double seconds = static_cast<double>(wav->frames()) / wav->sampleRate;
        const double packetSeconds = stream.format.mFramesPerPacket / stream.format.mSampleRate;
        // The broken packet may cost its own length besides the usual tolerance. For MP3 a packet
        // is 1,152 / 44,100, about 0.026 s, so a one-second stream may come out as short as about
        // 0.948 s with it and 0.974 s without.
        const double missing = c.corruptPacket == SIZE_MAX ? 0 : packetSeconds;
        EXPECT_NEAR(stream.duration, kToneSeconds, 0.05);
        EXPECT_GE(seconds, stream.duration - packetSeconds - missing);
        EXPECT_LE(seconds, stream.duration + 2 * packetSeconds);

        // The packets after a broken one lack the bits it held for them: only the length counts then.
        if (c.corruptPacket != SIZE_MAX) continue;
        // The tone itself: its loudness, and its pitch from the swings of the first channel between
        // clearly positive and clearly negative (coding noise near zero does not count).
        const auto samples = wav->samples<float>();
        double energy = 0;
        // Sums the squares over all channels; divided by the number of samples below, this gives
        // the same loudness for one channel as for two equal ones.
        for (float sample : samples) energy += sample * sample;
        int crossings = 0;
        int side = 0;
        // Steps by whole frames, so only the first channel is looked at. side keeps the last clear
        // sign: 0.1, 0.02, -0.1 counts as one crossing, while 0.1, 0.02, 0.1 counts as none.
        for (std::size_t i = 0; i < samples.size(); i += wav->channels) {
            const int now = samples[i] > 0.05f ? 1 : (samples[i] < -0.05f ? -1 : 0);
            if (now != 0 && side != 0 && now != side) ++crossings;
            if (now != 0) side = now;
        }
        const double rms = std::sqrt(energy / samples.size());
        // A sine with a peak of 0.125 has an RMS of 0.125 / √2, about 0.088, so values from about
        // 0.058 to 0.118 pass.
        EXPECT_NEAR(rms, 0.125 / std::sqrt(2.0), 0.03);
        // Each cycle changes sides twice, so 440 Hz gives about 880 crossings a second.
        EXPECT_NEAR(crossings / seconds, 2 * kToneFrequency, 40);
    }
}

TEST(AudioQueueCompressed, MalformedPacketDescriptionsAreRefused) {
    AudioStreamBasicDescription format;
    format.mSampleRate = 44100;
    format.mFormatID = kAudioFormatMPEGLayer3;
    format.mFramesPerPacket = 1152;
    format.mChannelsPerFrame = 2;
    auto sink = std::make_shared<NullAudioSink>(AudioSinkFormat{AudioSampleFormat::Float32, 44100, 2},
                                                std::make_shared<AudioTestClock>());
    AudioQueueRecorder recorder;
    AudioQueueRef queue = nullptr;
    ASSERT_EQ(noErr, AudioQueueNewOutputWithSink(&format, AudioQueueRecorder::output, &recorder,
                                                 &NSRunLoop::mainRunLoop(), sink, &queue));
    AudioQueueBufferRef buffer;
    ASSERT_EQ(noErr, AudioQueueAllocateBufferWithPacketDescriptions(queue, 1000, 4, &buffer));
    // The buffer is declared full, so each case below fails on its descriptions and not on the
    // buffer's size.
    buffer->mAudioDataByteSize = 1000;

    struct Case {
        const char* name;
        std::vector<AudioStreamPacketDescription> descriptions;
        bool passNone;
    };
    // With a count of 0 the queue turns to the buffer's own descriptions, of which there are none
    // yet. In "past the end" the first packet is fine and the second ends at 600 + 401 = 1,001,
    // one byte beyond the 1,000.
    const std::vector<Case> cases = {
        {"no descriptions", {}, false},
        {"descriptions missing", {}, true},
        {"negative offset", {{-1, 0, 100}}, false},
        {"empty packet", {{0, 0, 0}}, false},
        {"past the end", {{0, 0, 600}, {600, 0, 401}}, false},
        {"offset past the end", {{1000, 0, 1}}, false},
        {"offset that overflows", {{INT64_MAX, 0, 2}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto count = static_cast<std::uint32_t>(c.passNone ? 2 : c.descriptions.size());
        EXPECT_EQ(kAudioQueueErr_InvalidPacketDescription,
                  AudioQueueEnqueueBuffer(queue, buffer, count, c.passNone ? nullptr : c.descriptions.data()));
    }
    // The buffer's own descriptions, when it claims more than it has room for.
    buffer->mPacketDescriptionCount = 5;
    // The buffer was allocated with room for 4 descriptions, so a claim of 5 must be refused
    // before the fifth is read.
    EXPECT_EQ(kAudioQueueErr_InvalidPacketDescription, AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr));

    // Refused buffers stay the owner's; a well-formed one goes in, with its own descriptions.
    buffer->mPacketDescriptions[0] = {0, 0, 500};
    buffer->mPacketDescriptions[1] = {500, 0, 500};
    buffer->mPacketDescriptionCount = 2;
    // This also shows that the refusals left the buffer out of the queue; otherwise the answer
    // would be kAudioQueueErr_BufferInQueue.
    EXPECT_EQ(noErr, AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr));
    std::uint32_t prepared = 0;
    AudioQueuePrime(queue, 0, &prepared);
    // Neither description states its frames, so each packet counts as the format's 1,152. The
    // queue was never started, so both are still waiting.
    EXPECT_EQ(2 * 1152u, prepared);
    AudioQueueDispose(queue, true);
}

TEST(AudioQueueCompressed, AnAACConfigurationGivenAsMagicCookieIsUsed) {
    const Stream stream = readStream(toneFile("tone.m4a", "-ac 2 -c:a aac -b:a 96k"), kAudioFormatMPEG4AAC);
    ASSERT_FALSE(stream.packets.empty());
    AudioSinkFormat sinkFormat;
    ASSERT_EQ(noErr, AudioQueueSinkFormatForStream(&stream.format, &sinkFormat));
    AudioQueueRecorder recorder;
    AudioQueueRef queue = nullptr;
    // With no run loop, callbacks would go to the queue's own dispatch queue; nothing is enqueued
    // here, so none are due.
    ASSERT_EQ(noErr, AudioQueueNewOutputWithSink(&stream.format, AudioQueueRecorder::output, &recorder, nullptr,
                                                 std::make_shared<NullAudioSink>(sinkFormat), &queue));
    // AAC LC, 44.1 kHz, two channels.
    const unsigned char config[] = {0x12, 0x10};
    EXPECT_EQ(noErr, AudioQueueSetProperty(queue, kAudioQueueProperty_MagicCookie, config, sizeof config));
    unsigned char read[8] = {};
    // Goes in as the room available, 8, and must come back as the 2 bytes of the configuration.
    std::uint32_t size = sizeof read;
    EXPECT_EQ(noErr, AudioQueueGetProperty(queue, kAudioQueueProperty_MagicCookie, read, &size));
    EXPECT_EQ(2u, size);
    EXPECT_EQ(0, std::memcmp(config, read, 2));
    // A configuration the decoder cannot take is refused and the old one stays.
    const unsigned char nonsense[] = {0xF8, 0x00};
    EXPECT_NE(noErr, AudioQueueSetProperty(queue, kAudioQueueProperty_MagicCookie, nonsense, sizeof nonsense));
    AudioQueueDispose(queue, true);
}
