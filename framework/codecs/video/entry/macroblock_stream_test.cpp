// Whole encoder streams of I, P and B pictures decoded bit for bit: the segmented form through
// the class entry points, the start-code form through the decoder, in both syntaxes, with
// several slices, with and without deblocking, at several CPU settings, and with a lost slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/entry/vistrel_entry.h"
#include "tests/support/vistrel/vistrel_encoder.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelEncodedPicture;
using vistrel_writer::VistrelEncoder;
using vistrel_writer::VistrelEncoderPicture;
using vistrel_writer::VistrelEncoderSettings;
using vistrel_writer::VistrelModelPicture;

using PackedPicture = std::vector<uint8_t>;

PackedPicture packedPicture(const VistrelModelPicture& picture)
{
    PackedPicture out(picture.y.samples);
    out.insert(out.end(), picture.u.samples.begin(), picture.u.samples.end());
    out.insert(out.end(), picture.v.samples.begin(), picture.v.samples.end());
    return out;
}

struct StreamCase {
    std::string name;
    bool tw8 = false;
    bool segmented = true;
    int width = 64, height = 48;
    // Decode order: picture types and temporal references.
    std::vector<std::pair<uint32_t, uint32_t>> pictures;
    std::vector<uint32_t> sliceStarts{0};
    bool deblockOff = false;
    uint32_t cpuSetting = 50;
    uint32_t quant = 16;
    uint32_t seed = 1;
    // Slices of the last picture whose segment arrives damaged.
    std::vector<uint32_t> lostSlices;
};

const std::vector<std::pair<uint32_t, uint32_t>> kOnlyI = {{0, 0}};
const std::vector<std::pair<uint32_t, uint32_t>> kIPPP = {{0, 0}, {1, 1}, {1, 2}, {1, 3}};
const std::vector<std::pair<uint32_t, uint32_t>> kIBBP = {{0, 0}, {1, 3}, {2, 1}, {2, 2}, {1, 6}, {2, 4}, {2, 5}};

struct EncodedStream {
    std::vector<VistrelEncodedPicture> pictures;
    // Expected pictures in display order.
    std::vector<PackedPicture> expected;
};

const EncodedStream& encodedStream(const StreamCase& c)
{
    static std::map<std::string, EncodedStream> made;
    auto found = made.find(c.name);
    if (found != made.end()) {
        return found->second;
    }
    VistrelEncoderSettings settings;
    settings.tw8 = c.tw8;
    settings.segmented = c.segmented;
    settings.width = c.width;
    settings.height = c.height;
    settings.cpuSetting = c.cpuSetting;
    VistrelEncoder encoder(settings);
    std::mt19937 random(c.seed);
    EncodedStream stream;
    std::vector<std::pair<uint32_t, PackedPicture>> shown;
    for (const auto& [type, tr] : c.pictures) {
        VistrelEncoderPicture script = vistrel_writer::randomPictureScript(settings, type, tr, random);
        script.quant = c.quant;
        script.deblockOff = c.deblockOff;
        script.sliceStarts = c.sliceStarts;
        if (stream.pictures.size() + 1 == c.pictures.size()) {
            script.lostSlices = c.lostSlices;
        }
        stream.pictures.push_back(encoder.encode(script));
        shown.emplace_back(tr, packedPicture(stream.pictures.back().expected));
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& s : shown) {
        stream.expected.push_back(std::move(s.second));
    }
    return made.emplace(c.name, std::move(stream)).first->second;
}

// The segmented form through Init, messages, Transform and Free.
std::vector<PackedPicture> decodeThroughEntry(const StreamCase& c, const EncodedStream& stream)
{
    DecoderInitRecord record;
    record.outputType = 11;
    record.width = uint32_t(c.width);
    record.height = uint32_t(c.height);
    record.versionWord = c.tw8 ? 0x30200000 : 0x40000000;
    VistrelDecoderHandle handle = nullptr;
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_OK);
    uint32_t cpu[4] = {kMsgCpuScalability, 3, c.cpuSetting, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(cpu, handle), QZR_OK);
    uint32_t delay[4] = {kMsgDelayOutput, 1, 0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(delay, handle), QZR_OK);
    std::vector<PackedPicture> shown;
    PackedPicture picture(size_t(c.width) * c.height * 3 / 2);
    auto transform = [&](const uint8_t* data, uint32_t length, const std::vector<ILVC_Segment_Info>& segments,
                         uint32_t flags) {
        H263DecoderInParams in;
        in.dataLength = length;
        in.numSegmentsMinus1 = segments.empty() ? 0 : uint32_t(segments.size() - 1);
        static const ILVC_Segment_Info kWholeFrame{1, 0};
        in.segments = segments.empty() ? &kWholeFrame : segments.data();
        in.flags = flags;
        for (;;) {
            DecoderOutputParams out;
            NONOPT_DTWC_TW40toYUV420Transform(data, picture.data(), &in, &out, handle);
            if (out.numFrames == 1) {
                shown.push_back(picture);
            }
            if (!(out.notes & 0x1)) {
                break;
            }
            in.flags |= kTransformNextPending;
        }
    };
    for (const VistrelEncodedPicture& p : stream.pictures) {
        std::vector<ILVC_Segment_Info> segments;
        for (const auto& s : p.frame.segments) {
            segments.push_back({s.isValid, s.offset});
        }
        transform(p.frame.data.data(), uint32_t(p.frame.data.size()), segments, 0);
    }
    transform(nullptr, 0, {}, kTransformFlush);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_OK);
    return shown;
}

// The start-code form: all pictures in one buffer through the decoder.
std::vector<PackedPicture> decodeThroughDecoder(const StreamCase& c, const EncodedStream& stream)
{
    Vistrel_Decoder_Nestra nestra(uint32_t(c.width), uint32_t(c.height), kFidStartCodeStream);
    int status = 0;
    Decoder decoder(false, kFidStartCodeStream, &nestra, status);
    EXPECT_EQ(status, 0);
    uint32_t tw8[10] = {kMsgTw8Syntax, c.tw8 ? 1u : 0u};
    decoder.Custom_Message(tw8);
    uint32_t delay[10] = {kMsgDelayOutput, 1};
    decoder.Custom_Message(delay);
    decoder.Set_CPU_Scalability_Setting(c.cpuSetting);
    EXPECT_EQ(decoder.Start_Sequence(PIA_Image_Format::Make(kFidStartCodeStream, uint32_t(c.width), uint32_t(c.height)),
                                     PIA_Image_Format::Make(kFidYUV420, uint32_t(c.width), uint32_t(c.height))),
              0);
    std::vector<uint8_t> data;
    for (const VistrelEncodedPicture& p : stream.pictures) {
        data.insert(data.end(), p.frame.data.begin(), p.frame.data.end());
    }
    std::vector<PackedPicture> shown;
    PackedPicture picture(size_t(c.width) * c.height * 3 / 2);
    auto run = [&](const std::vector<uint8_t>& buffer, uint32_t flags) {
        for (;;) {
            PIA_Image in;
            in.setFormat(decoder.inputFormat());
            in.dataSize = uint32_t(buffer.size());
            in.Set_Buffer_Pointers(const_cast<uint8_t*>(buffer.data()));
            PIA_Image out;
            out.setFormat(decoder.outputFormat());
            out.Set_Buffer_Pointers(picture.data());
            uint32_t outFlags = 0;
            int32_t adjust = 0;
            const int result = decoder.Decode(in, out, flags, outFlags, adjust);
            if (result == 0 && !(outFlags & kOutNoPicture)) {
                shown.push_back(picture);
            }
            if (!(outFlags & kOutPending)) {
                break;
            }
            flags |= kDecodeNextPending;
        }
    };
    // One picture per call: the buffer is cut at the pictures' starts.
    size_t offset = 0;
    for (const VistrelEncodedPicture& p : stream.pictures) {
        run(std::vector<uint8_t>(data.begin() + long(offset), data.begin() + long(offset + p.frame.data.size())), 0);
        offset += p.frame.data.size();
    }
    run({}, kDecodeFlush);
    return shown;
}

void expectBitExact(const StreamCase& c)
{
    const EncodedStream& stream = encodedStream(c);
    const std::vector<PackedPicture> decoded =
        c.segmented ? decodeThroughEntry(c, stream) : decodeThroughDecoder(c, stream);
    ASSERT_EQ(decoded.size(), stream.expected.size()) << c.name;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const PackedPicture& want = stream.expected[i];
        const PackedPicture& got = decoded[i];
        const auto mismatch = std::mismatch(want.begin(), want.end(), got.begin());
        if (mismatch.first != want.end()) {
            const size_t at = size_t(mismatch.first - want.begin());
            const size_t luma = size_t(c.width) * c.height;
            std::string where = at < luma ? "luma (" + std::to_string(at % c.width) + ", " +
                                                std::to_string(at / c.width) + ")"
                                          : "chroma byte " + std::to_string(at - luma);
            ADD_FAILURE() << c.name << ": picture " << i << " differs first at " << where << ": "
                          << int(*mismatch.first) << " expected, " << int(*mismatch.second) << " decoded";
        }
    }
}

TEST(VistrelMacroblockStreamTest, EncoderStreamsDecodeBitExactly)
{
    const std::vector<uint32_t> small = {0, 5, 7};
    const std::vector<uint32_t> cif = {0, 14, 40, 77};
    const StreamCase cases[] = {
        {"tw9 I segmented", false, true, 64, 48, kOnlyI, {0}},
        {"tw9 I start code", false, false, 64, 48, kOnlyI, small},
        {"tw8 I segmented", true, true, 64, 48, kOnlyI, small},
        {"tw8 I start code", true, false, 64, 48, kOnlyI, {0}},
        {"tw9 IPPP segmented", false, true, 64, 48, kIPPP, small},
        {"tw9 IPPP start code", false, false, 64, 48, kIPPP, small},
        {"tw8 IPPP segmented", true, true, 64, 48, kIPPP, small},
        {"tw8 IPPP start code", true, false, 64, 48, kIPPP, {0}},
        {"tw9 IBBP segmented", false, true, 64, 48, kIBBP, small},
        {"tw9 IBBP start code", false, false, 64, 48, kIBBP, {0}},
        {"tw8 IBBP segmented", true, true, 64, 48, kIBBP, small},
        {"tw8 IBBP start code", true, false, 64, 48, kIBBP, small},
        {"tw9 IBBP 176x144", false, true, 176, 144, kIBBP, cif},
        {"tw8 IBBP 176x144", true, false, 176, 144, kIBBP, cif},
        {"tw9 IPPP 176x144 start code", false, false, 176, 144, kIPPP, cif},
        {"tw9 IBBP deblocking off", false, true, 64, 48, kIBBP, small, true},
        {"tw8 IBBP deblocking off", true, true, 64, 48, kIBBP, small, true},
        {"tw9 IBBP cpu 40", false, true, 64, 48, kIBBP, small, false, 40},
        {"tw9 IBBP cpu 45", false, false, 64, 48, kIBBP, small, false, 45},
        {"tw8 IBBP cpu 45", true, true, 64, 48, kIBBP, small, false, 45},
        {"tw9 IBBP quant 28", false, true, 64, 48, kIBBP, small, false, 50, 28, 7},
        {"tw9 IPPP quant 6", false, true, 64, 48, kIPPP, small, false, 50, 6, 9},
        {"tw9 IPPP lost slice", false, true, 64, 48, kIPPP, small, true, 50, 16, 3, {1}},
        {"tw8 IPPP lost slices", true, true, 64, 48, kIPPP, small, true, 50, 16, 4, {0, 2}},
        {"tw9 IP 176x144 lost last slice", false, true, 176, 144, {{0, 0}, {1, 3}}, cif, true, 50, 16, 5, {3}},
    };
    for (const StreamCase& c : cases) {
        expectBitExact(c);
    }
}

}  // namespace
}  // namespace vistrel
