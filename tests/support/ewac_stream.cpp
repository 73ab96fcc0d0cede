/*
 * Makes AAC test audio by running ffmpeg, then repackages it as Auvela header and packet data. The
 * ADTS file is read back and cut into raw frames, and the first frame's header supplies the sample
 * rate, channel count and configuration bytes. The header and packet builders work only from that
 * parsed stream, so they need no file access. A separate decode through ffmpeg turns a file into
 * float samples.
 */
#include "tests/support/ewac_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/process_temporary_paths.h"

namespace {

constexpr uint32_t kSamplesPerFrame = 1024;

} // namespace

std::optional<EwacStream> ReadAdtsFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const AuvelaBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    EwacStream stream;
    stream.adtsPath = path;
    size_t at = 0;
    // Fewer than 7 bytes left at the end cannot hold a header and are ignored. A file that cannot
    // be opened yields no bytes, so it ends as nullopt through the empty-frames check.
    while (at + 7 <= bytes.size()) {
        const uint8_t* h = bytes.data() + at;
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)
            return std::nullopt;
        const bool crc = !(h[1] & 0x01);
        const int objectType = (h[2] >> 6) + 1;
        const int rateIndex = (h[2] >> 2) & 0x0F;
        const int channelConfig = ((h[2] & 0x01) << 2) | (h[3] >> 6);
        // The 13-bit length spans three bytes and counts the header too: low bits 0 in h[3], 0x2E
        // in h[4] and 0x60 in h[5] give 46 * 8 + 3 = 371 bytes.
        const size_t length = (size_t(h[3] & 0x03) << 11) | (size_t(h[4]) << 3) | (h[5] >> 5);
        const size_t headerBytes = crc ? 9 : 7;
        // Index 12 is the last entry of kRates. Requiring more than a header guarantees that the
        // loop advances, and the end check keeps the frame copy inside the buffer.
        if (rateIndex > 12 || length <= headerBytes || at + length > bytes.size())
            return std::nullopt;
        if (stream.frames.empty()) {
            stream.sampleRate = kRates[rateIndex];
            stream.channels = uint16_t(channelConfig);
            // Packs 5 bits of object type, 4 of rate index and 4 of channels, high byte first. AAC
            // LC (2) at 44100 Hz (index 4) in stereo gives 0x1210, stored as 0x12, 0x10.
            const uint16_t config = uint16_t((objectType << 11) | (rateIndex << 7) | (channelConfig << 3));
            stream.audioSpecificConfig = {uint8_t(config >> 8), uint8_t(config)};
        }
        stream.frames.emplace_back(h + headerBytes, h + length);
        at += length;
    }
    if (stream.frames.empty())
        return std::nullopt;
    return stream;
}

std::optional<EwacStream> MakeEwacStream(const std::string& folder, const std::string& name, uint32_t sampleRate,
                                         uint16_t channels, double seconds)
{
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=" +
                                std::to_string(sampleRate) + ":duration=" + std::to_string(seconds) + " -ac " +
                                std::to_string(channels) + " -c:a aac -b:a 96k -f adts '" + path + "'";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return ReadAdtsFrames(path);
}

AuvelaBytes EwacHeader(const EwacStream& stream)
{
    AuvelaV5Fields fields;
    fields.codecId = "ewac";
    fields.interleaverId = "vbrs";
    fields.interleaveFactor = 1;
    fields.blockSize = 0;
    fields.frameSize = 0;
    fields.sampleRate = uint16_t(stream.sampleRate);
    fields.actualSampleRate = uint16_t(stream.sampleRate);
    fields.bitsPerSample = 16;
    fields.channels = stream.channels;
    fields.opaque = {2};
    fields.opaque.insert(fields.opaque.end(), stream.audioSpecificConfig.begin(), stream.audioSpecificConfig.end());
    return AuvelaHeaderV5(fields);
}

std::vector<AuvelaPacket> EwacPackets(const EwacStream& stream, size_t framesPerPacket)
{
    std::vector<AuvelaPacket> packets;
    for (size_t first = 0; first < stream.frames.size(); first += framesPerPacket) {
        // The last packet takes whatever frames remain, so it may be shorter.
        const size_t end = std::min(stream.frames.size(), first + framesPerPacket);
        const std::vector<AuvelaBytes> frames(stream.frames.begin() + long(first), stream.frames.begin() + long(end));
        AuvelaPacket packet;
        packet.sequence = uint16_t(packets.size());
        // Computed from the frame index, so rounding does not build up: frame 10 at 44100 Hz gives
        // 10240000 / 44100 = 232 ms. The product needs 64 bits from frame 4195 on.
        packet.time = uint32_t(uint64_t(first) * kSamplesPerFrame * 1000 / stream.sampleRate);
        packet.ruleFlags = 0x0002;
        packet.data = AuvelaVBRPayload(frames);
        packets.push_back(std::move(packet));
    }
    return packets;
}

const EwacStream& EwacTestTone()
{
    // A failed attempt is kept as well and not retried; the check below then adds a failure to
    // every test that calls this.
    static const std::optional<EwacStream> stream =
        MakeEwacStream(processTemporaryPath("ewac").string(), "tone.aac", 44100, 2, 4.0);
    static const EwacStream empty;
    if (!stream)
        ADD_FAILURE() << "ffmpeg could not make the AAC tone";
    return stream ? *stream : empty;
}

std::vector<float> FFmpegDecodeToFloat(const std::string& path)
{
    const std::string raw = path + ".f32";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f f32le '" + raw + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops trailing bytes that do not fill a whole float.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}
