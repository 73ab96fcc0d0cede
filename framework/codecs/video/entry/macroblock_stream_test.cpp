// Whole encoder streams of I, P and B pictures decoded bit for bit: the segmented form through
// the class entry points, the start-code form through the decoder, in both syntaxes, with
// several slices, with and without deblocking, at several CPU settings, and with a lost slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/entry/vistrel_entry.h"
#include "tests/support/vistrel/vistrel_encoder.h"
#include "tests/support/vistrel/vistrel_smoothing_model.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelEncodedPicture;
using vistrel_writer::VistrelEncoder;
using vistrel_writer::VistrelEncoderPicture;
using vistrel_writer::VistrelEncoderSettings;
using vistrel_writer::VistrelModelPicture;

using PackedPicture = std::vector<uint8_t>;

// Lays the planes out as Y, then U, then V without padding, which is the layout the decoder output
// is compared in. A 64x48 picture gives 3072 + 768 + 768 = 4608 bytes.
PackedPicture packedPicture(const VistrelModelPicture& picture)
{
    PackedPicture out(picture.y.samples);
    out.insert(out.end(), picture.u.samples.begin(), picture.u.samples.end());
    out.insert(out.end(), picture.v.samples.begin(), picture.v.samples.end());
    return out;
}

// One set of choices that configures both the encoder model and the decoder under test, so the two
// cannot drift apart. The name is also the cache key in encodedStream, so two cases with different
// settings must not share a name.
struct StreamCase {
    std::string name;
    bool tw8 = false;
    bool segmented = true;
    int width = 64, height = 48;
    // Decode order: picture types and temporal references.
    std::vector<std::pair<uint32_t, uint32_t>> pictures;
    // The index of the first macroblock of each slice, in raster order. A slice runs up to the
    // next start or to the end of the picture.
    std::vector<uint32_t> sliceStarts{0};
    bool deblockOff = false;
    uint32_t cpuSetting = 50;
    uint32_t quant = 16;
    uint32_t seed = 1;
    // Slices of the last picture whose segment arrives damaged. The encoder copies their
    // macroblocks from the older reference, which the decoder does with concealment off.
    std::vector<uint32_t> lostSlices;
    bool loseInEveryPicture = false;
    // Concealment on even with lost slices.
    bool conceal = false;
    // TW8 output smoothing forced on; the script's quantiser changes are left out so that every
    // macroblock's quantiser is known to the smoothing model.
    bool forcePostFilter = false;
    // Has an effect on random scripts only; the searched branch of encodedStream does not look at
    // it.
    bool fixedQuant = false;
    // Macroblocks chosen by the encoder's search for a moving synthetic source, not at random.
    bool searched = false;
};

const std::vector<std::pair<uint32_t, uint32_t>> kOnlyI = {{0, 0}};
const std::vector<std::pair<uint32_t, uint32_t>> kIPPP = {{0, 0}, {1, 1}, {1, 2}, {1, 3}};
// The temporal references 0, 3, 1, 2, 6, 4, 5 come out as 0 to 6 once sorted for display: each P
// picture is sent before the two B pictures shown ahead of it.
const std::vector<std::pair<uint32_t, uint32_t>> kIBBP = {{0, 0}, {1, 3}, {2, 1}, {2, 2}, {1, 6}, {2, 4}, {2, 5}};

// The two lists are in different orders, so the same index need not mean the same picture. With B
// pictures, pictures[1] is the P picture that is shown fourth.
struct EncodedStream {
    std::vector<VistrelEncodedPicture> pictures;
    // Expected pictures in display order.
    std::vector<PackedPicture> expected;
};

// Encodes the pictures of a case and works out what a correct decoder has to show. The result is
// kept by name for the rest of the run, and the returned reference stays valid because inserting
// into a std::map does not move its other elements.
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
    // One generator serves the whole stream, so the script of a picture depends on all the random
    // scripts drawn before it. Adding or reordering pictures changes the ones that follow, while a
    // fixed seed keeps the stream repeatable.
    std::mt19937 random(c.seed);
    EncodedStream stream;
    std::vector<std::pair<uint32_t, PackedPicture>> shown;
    const VistrelModelPicture base = vistrel_writer::syntheticPicture(c.width, c.height, c.seed);
    for (const auto& [type, tr] : c.pictures) {
        const VistrelModelPicture source = vistrel_writer::movingSourcePicture(base, int(tr));
        VistrelEncoderPicture script;
        if (c.searched) {
            script.picType = type;
            script.temporalRef = tr;
            // The script keeps a pointer to the loop's local source, which is valid here because
            // the picture is encoded before the iteration ends.
            script.source = &source;
        } else {
            script = vistrel_writer::randomPictureScript(settings, type, tr, random);
            if (c.fixedQuant) {
                for (auto& mb : script.macroblocks) {
                    // Without a quantiser change of their own the macroblocks stay at the
                    // picture's quantiser, which the smoothing model below takes for granted.
                    mb.newQuant.reset();
                }
            }
        }
        // Set after the script was made, so that these values replace whatever the random script
        // chose.
        script.quant = c.quant;
        script.deblockOff = c.deblockOff;
        script.concealed = c.conceal;
        script.sliceStarts = c.sliceStarts;
        // The current picture is not in the list yet, so the last one is recognised by adding one:
        // in a stream of four, three are stored when it is reached.
        if (c.loseInEveryPicture || stream.pictures.size() + 1 == c.pictures.size()) {
            script.lostSlices = c.lostSlices;
        }
        stream.pictures.push_back(encoder.encode(script));
        if (c.searched) {
            // The search codes the source: every sample within a small distance on average.
            const VistrelModelPicture& got = stream.pictures.back().expected;
            // The sum of absolute luma differences; divided by the number of samples it has to
            // stay below 6. This guards the test itself, since a poor search could still decode
            // bit for bit.
            long error = 0;
            for (size_t i = 0; i < got.y.samples.size(); ++i) {
                error += std::abs(int(got.y.samples[i]) - int(source.y.samples[i]));
            }
            EXPECT_LT(double(error) / double(got.y.samples.size()), 6.0) << c.name << " picture " << tr;
        }
        // Display order by the temporal reference unwrapped from the first picture's.
        const VistrelModelPicture& made = stream.pictures.back().expected;
        // The same condition as the decoder's: TW8 output is smoothed from CPU setting 70 upwards
        // or when forced. Just the copy for comparison is smoothed; the encoder goes on predicting
        // from its own unsmoothed picture.
        const bool smoothed = c.tw8 && (c.cpuSetting >= 70 || c.forcePostFilter);
        // One quantiser per macroblock, 12 entries for 64x48, all equal to the picture's. This is
        // right only if no macroblock changes its quantiser, so a smoothed case with a random
        // script needs fixedQuant.
        const std::vector<uint8_t> qps(size_t(c.width / 16) * size_t(c.height / 16), uint8_t(c.quant));
        // Temporal references wrap at 8192, so they are counted from the first picture's. With a
        // first value of 8190, the references 8190, 3, 8191 and 1 become 0, 5, 1 and 3. Adding
        // 8192 before subtracting keeps the unsigned value from going below zero.
        shown.emplace_back((tr + 8192 - c.pictures[0].second) % 8192,
                           packedPicture(smoothed ? vistrel_writer::modelSmoothTW8(made, qps, 1) : made));
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& s : shown) {
        stream.expected.push_back(std::move(s.second));
    }
    // Here made is the cache again; inside the loop a local of the same name hid it.
    return made.emplace(c.name, std::move(stream)).first->second;
}

// The segmented form through Init, messages, Transform and Free.
std::vector<PackedPicture> decodeThroughEntry(const StreamCase& c, const EncodedStream& stream)
{
    DecoderInitRecord record;
    record.outputType = 11;
    record.width = uint32_t(c.width);
    record.height = uint32_t(c.height);
    // The version word selects the syntax in this path; the start-code path uses a message for it.
    record.versionWord = c.tw8 ? 0x30200000 : 0x40000000;
    VistrelDecoderHandle handle = nullptr;
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_OK);
    // The value 3 in word 1 is the form that sets, and word 2 carries the setting. It matches the
    // setting the encoder model was given, which the comparison needs.
    uint32_t cpu[4] = {kMsgCpuScalability, 3, c.cpuSetting, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(cpu, handle), QZR_OK);
    // The expected pictures are in display order, so the output has to be delayed for B pictures
    // to come out ahead of the P picture decoded before them.
    uint32_t delay[4] = {kMsgDelayOutput, 1, 0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(delay, handle), QZR_OK);
    // Concealment stays on for an undamaged stream and is switched off when slices are lost,
    // unless the case asks for it. When it is off, missing macroblocks are copied from the
    // reference, which is what the encoder model assumed.
    uint32_t conceal[4] = {kMsgConcealLosses, c.lostSlices.empty() || c.conceal ? 1u : 0u, 0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(conceal, handle), QZR_OK);
    uint32_t force[4] = {kMsgForcePostFilter, c.forcePostFilter ? 1u : 0u, 0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(force, handle), QZR_OK);
    std::vector<PackedPicture> shown;
    PackedPicture picture(size_t(c.width) * c.height * 3 / 2);
    auto transform = [&](const uint8_t* data, uint32_t length, const std::vector<ILVC_Segment_Info>& segments,
                         uint32_t flags) {
        H263DecoderInParams in;
        in.dataLength = length;
        // An empty list gets 0 here because size() - 1 would wrap to a huge count. Zero stands for
        // one segment, which the static entry below supplies.
        in.numSegmentsMinus1 = segments.empty() ? 0 : uint32_t(segments.size() - 1);
        static const ILVC_Segment_Info kWholeFrame{1, 0};
        in.segments = segments.empty() ? &kWholeFrame : segments.data();
        in.flags = flags;
        // One input may release several pictures. Note bit 0x1 says that more are waiting, and the
        // call is then repeated with the same data and kTransformNextPending added until the bit
        // is clear.
        for (;;) {
            DecoderOutputParams out;
            // The result code is not looked at. A failed call shows up as a missing or wrong
            // picture when the caller compares.
            NONOPT_DTWC_TW40toYUV420Transform(data, picture.data(), &in, &out, handle);
            if (out.numFrames == 1) {
                // Stores a copy, since the next call writes into the same buffer.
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
    // The flush brings out the pictures the delay still holds; without it the list would be too
    // short.
    transform(nullptr, 0, {}, kTransformFlush);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_OK);
    return shown;
}

// The start-code form: all pictures in one buffer through the decoder.
std::vector<PackedPicture> decodeThroughDecoder(const StreamCase& c, const EncodedStream& stream)
{
    // The decoder is given a pointer to this object, so it is declared first and therefore
    // destroyed after the decoder.
    Vistrel_Decoder_Nestra nestra(uint32_t(c.width), uint32_t(c.height), kFidStartCodeStream);
    int status = 0;
    Decoder decoder(false, kFidStartCodeStream, &nestra, status);
    EXPECT_EQ(status, 0);
    // This path has no version word, so the syntax is chosen by message. All the settings are sent
    // before Start_Sequence and before the first picture.
    uint32_t tw8[10] = {kMsgTw8Syntax, c.tw8 ? 1u : 0u};
    decoder.Custom_Message(tw8);
    uint32_t delay[10] = {kMsgDelayOutput, 1};
    decoder.Custom_Message(delay);
    uint32_t conceal[10] = {kMsgConcealLosses, c.lostSlices.empty() || c.conceal ? 1u : 0u};
    decoder.Custom_Message(conceal);
    uint32_t force[10] = {kMsgForcePostFilter, c.forcePostFilter ? 1u : 0u};
    decoder.Custom_Message(force);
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
    // The flags are passed by value, so the pending flag added in the loop is gone again at the
    // next picture.
    auto run = [&](const std::vector<uint8_t>& buffer, uint32_t flags) {
        for (;;) {
            PIA_Image in;
            in.setFormat(decoder.inputFormat());
            in.dataSize = uint32_t(buffer.size());
            // Set_Buffer_Pointers takes a non-const pointer, hence the cast on the input side.
            in.Set_Buffer_Pointers(const_cast<uint8_t*>(buffer.data()));
            PIA_Image out;
            out.setFormat(decoder.outputFormat());
            out.Set_Buffer_Pointers(picture.data());
            uint32_t outFlags = 0;
            int32_t adjust = 0;
            const int result = decoder.Decode(in, out, flags, outFlags, adjust);
            // A call can succeed without giving a picture, for instance while output is delayed,
            // so both the result and kOutNoPicture are checked before the buffer is copied.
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
        // The slice runs from the running offset for the length of this picture. With pictures of
        // 100 and 60 bytes the calls get bytes 0 to 99 and 100 to 159.
        run(std::vector<uint8_t>(data.begin() + long(offset), data.begin() + long(offset + p.frame.data.size())), 0);
        offset += p.frame.data.size();
    }
    run({}, kDecodeFlush);
    return shown;
}

// Decodes a case along the path that fits its form and compares each picture byte by byte in
// display order. A failure names the case, the picture and the first differing position.
void expectBitExact(const StreamCase& c)
{
    const EncodedStream& stream = encodedStream(c);
    const std::vector<PackedPicture> decoded =
        c.segmented ? decodeThroughEntry(c, stream) : decodeThroughDecoder(c, stream);
    // A wrong count ends this function only, so a caller that loops over cases goes on with the
    // next one. Past this point both lists can share an index.
    ASSERT_EQ(decoded.size(), stream.expected.size()) << c.name;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const PackedPicture& want = stream.expected[i];
        const PackedPicture& got = decoded[i];
        // The three-iterator form does not check the end of the second range. It relies on both
        // pictures having width * height * 3 / 2 bytes.
        const auto mismatch = std::mismatch(want.begin(), want.end(), got.begin());
        if (mismatch.first != want.end()) {
            const size_t at = size_t(mismatch.first - want.begin());
            // Turns the byte index into a place in the picture. At 64x48, byte 200 is luma (8, 3),
            // while byte 3100 lies past the 3072 luma samples and is chroma byte 28, counted
            // through U and then V.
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
    // A 64x48 picture has 4x3 = 12 macroblocks, so these slices hold 5, 2 and 5 of them.
    // Macroblocks 5 and 7 are not at the start of a row, so slices begin and end inside rows.
    const std::vector<uint32_t> small = {0, 5, 7};
    // For 176x144, which is 11x9 = 99 macroblocks. The slices hold 14, 26, 37 and 22 macroblocks;
    // 14 and 40 fall inside a row, while 77 begins row 7.
    const std::vector<uint32_t> cif = {0, 14, 40, 77};
    const StreamCase cases[] = {
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP searched";
            c.pictures = kIBBP;
            c.sliceStarts = small;
            c.searched = true;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IPPP searched start code";
            c.tw8 = true;
            c.segmented = false;
            c.pictures = kIPPP;
            c.searched = true;
            c.quant = 12;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IP searched 176x144";
            c.width = 176;
            c.height = 144;
            c.pictures = {{0, 0}, {1, 1}};
            c.sliceStarts = cif;
            c.searched = true;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP cpu 46";
            c.pictures = kIBBP;
            c.sliceStarts = small;
            // This setting, like the 40 and 45 further down, goes to the encoder model as well as
            // to the decoder, so a step that depends on it has to change at the same value in
            // both.
            c.cpuSetting = 46;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IPB with the temporal reference wrapping";
            // Shown in the order 8190, 8191, 1, 3. The P picture crosses the wrap, and the two B
            // pictures lie on either side of it, so a plain comparison of the numbers would order
            // them wrongly.
            c.pictures = {{0, 8190}, {1, 3}, {2, 8191}, {2, 1}};
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IPB with the temporal reference wrapping";
            c.tw8 = true;
            c.pictures = {{0, 8189}, {1, 2}, {2, 0}};
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 I segmented";
            c.tw8 = false;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kOnlyI;
            c.sliceStarts = std::vector<uint32_t>{0};
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 I start code";
            c.tw8 = false;
            c.segmented = false;
            c.width = 64;
            c.height = 48;
            c.pictures = kOnlyI;
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 I segmented";
            c.tw8 = true;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kOnlyI;
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 I start code";
            c.tw8 = true;
            c.segmented = false;
            c.width = 64;
            c.height = 48;
            c.pictures = kOnlyI;
            c.sliceStarts = std::vector<uint32_t>{0};
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IPPP segmented";
            c.tw8 = false;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIPPP;
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IPPP start code";
            c.tw8 = false;
            c.segmented = false;
            c.width = 64;
            c.height = 48;
            c.pictures = kIPPP;
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IPPP segmented";
            c.tw8 = true;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIPPP;
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IPPP start code";
            c.tw8 = true;
            c.segmented = false;
            c.width = 64;
            c.height = 48;
            c.pictures = kIPPP;
            c.sliceStarts = std::vector<uint32_t>{0};
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP segmented";
            c.tw8 = false;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP start code";
            c.tw8 = false;
            c.segmented = false;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = std::vector<uint32_t>{0};
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IBBP segmented";
            c.tw8 = true;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IBBP start code";
            c.tw8 = true;
            c.segmented = false;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP 176x144";
            c.tw8 = false;
            c.segmented = true;
            c.width = 176;
            c.height = 144;
            c.pictures = kIBBP;
            c.sliceStarts = cif;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IBBP 176x144";
            c.tw8 = true;
            c.segmented = false;
            c.width = 176;
            c.height = 144;
            c.pictures = kIBBP;
            c.sliceStarts = cif;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IPPP 176x144 start code";
            c.tw8 = false;
            c.segmented = false;
            c.width = 176;
            c.height = 144;
            c.pictures = kIPPP;
            c.sliceStarts = cif;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP deblocking off";
            c.tw8 = false;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            // Without deblocking, a difference in prediction or residual shows directly and is not
            // mixed with a difference in the filter.
            c.deblockOff = true;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IBBP deblocking off";
            c.tw8 = true;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            c.deblockOff = true;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP cpu 40";
            c.tw8 = false;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            c.deblockOff = false;
            c.cpuSetting = 40;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP cpu 45";
            c.tw8 = false;
            c.segmented = false;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            c.deblockOff = false;
            c.cpuSetting = 45;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IBBP cpu 45";
            c.tw8 = true;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            c.deblockOff = false;
            c.cpuSetting = 45;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IBBP quant 28";
            c.tw8 = false;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIBBP;
            c.sliceStarts = small;
            c.deblockOff = false;
            c.cpuSetting = 50;
            // A coarse quantiser together with its own seed, so the macroblock choices differ from
            // those of the default cases too.
            c.quant = 28;
            c.seed = 7;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IPPP quant 6";
            c.tw8 = false;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIPPP;
            c.sliceStarts = small;
            c.deblockOff = false;
            c.cpuSetting = 50;
            // The fine end of the quantisers used here, against 28 above and the default of 16.
            c.quant = 6;
            c.seed = 9;
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IPPP lost slice";
            c.tw8 = false;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIPPP;
            c.sliceStarts = small;
            c.deblockOff = true;
            c.cpuSetting = 50;
            c.quant = 16;
            c.seed = 3;
            // Slice 1 holds macroblocks 5 and 6. The loss is in the last P picture, so no later
            // picture predicts from it, and conceal stays false so that the decoder copies from
            // the reference as the encoder model did.
            c.lostSlices = std::vector<uint32_t>{1};
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw8 IPPP lost slices";
            c.tw8 = true;
            c.segmented = true;
            c.width = 64;
            c.height = 48;
            c.pictures = kIPPP;
            c.sliceStarts = small;
            c.deblockOff = true;
            c.cpuSetting = 50;
            c.quant = 16;
            c.seed = 4;
            // Loses macroblocks 0 to 4 and 7 to 11, so just the two in the middle arrive. The
            // first slice of the picture is among the missing ones, so decoding has to start from
            // a later slice.
            c.lostSlices = std::vector<uint32_t>{0, 2};
            return c;
        }(),
        [&] {
            StreamCase c;
            c.name = "tw9 IP 176x144 lost last slice";
            c.tw8 = false;
            c.segmented = true;
            c.width = 176;
            c.height = 144;
            c.pictures = std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 3}};
            c.sliceStarts = cif;
            c.deblockOff = true;
            c.cpuSetting = 50;
            c.quant = 16;
            c.seed = 5;
            // The last slice covers macroblocks 77 to 98, the two bottom rows. No later slice
            // follows that could reveal the gap, so it has to be noticed at the end of the
            // picture.
            c.lostSlices = std::vector<uint32_t>{3};
            return c;
        }(),
    };
    for (const StreamCase& c : cases) {
        expectBitExact(c);
    }
}

TEST(VistrelMacroblockStreamTest, TW8PicturesAreSmoothedAtOutputOnly)
{
    // At CPU setting 69 nothing is smoothed; at 70 or with the filter forced the output is the
    // model's smoothing of the encoder's pictures, while the P and B pictures still decode from
    // unsmoothed references.
    struct Smoothed {
        uint32_t cpu;
        bool force;
        bool segmented;
    };
    // The first two rows sit on either side of the threshold. The forced rows use setting 50,
    // where nothing would be smoothed otherwise, and the last two repeat the smoothed cases in the
    // start-code form.
    for (const Smoothed& s : {Smoothed{69, false, true}, Smoothed{70, false, true}, Smoothed{50, true, true},
                              Smoothed{70, false, false}, Smoothed{50, true, false}}) {
        StreamCase c;
        // The setting, the forcing and the form all go into the name, because encodedStream would
        // otherwise return the stream of an earlier combination.
        c.name = "tw8 smoothed " + std::to_string(s.cpu) + (s.force ? " forced" : "") + (s.segmented ? "" : " sc");
        c.tw8 = true;
        c.segmented = s.segmented;
        c.width = 64;
        c.height = 48;
        c.pictures = kIBBP;
        c.cpuSetting = s.cpu;
        c.forcePostFilter = s.force;
        // The model is given one quantiser for the whole picture, so no macroblock may change it.
        c.fixedQuant = true;
        c.quant = 28;
        c.seed = 31;
        expectBitExact(c);
    }
}

TEST(VistrelMacroblockStreamTest, SmoothingLevelAndTimingAnswerThroughMessages)
{
    // Start_Sequence is not called in this test: the messages have to be answered by a decoder
    // that has just been constructed.
    Vistrel_Decoder_Nestra nestra(64, 48, kFidSegmentedStream);
    int status = 0;
    Decoder decoder(false, kFidSegmentedStream, &nestra, status);
    uint32_t timings[10] = {kMsgTimings};
    EXPECT_EQ(decoder.Custom_Message(timings), PIA_OK);
    // The time reported before any picture has been decoded.
    EXPECT_DOUBLE_EQ(messageDouble(timings + 1), 4.0);
    // The value 2 in word 1 reads and 3 sets. The strength starts at 1.
    uint32_t get[10] = {kMsgSmoothingStrength, 2};
    EXPECT_EQ(decoder.Custom_Message(get), PIA_OK);
    EXPECT_EQ(get[2], 1u);
    // The value 8 is refused as out of range. The read further down then shows the 5 that was set
    // after it.
    uint32_t bad[10] = {kMsgSmoothingStrength, 3, 8};
    EXPECT_EQ(decoder.Custom_Message(bad), PIA_VALUE_OUT_OF_RANGE);
    uint32_t set[10] = {kMsgSmoothingStrength, 3, 5};
    EXPECT_EQ(decoder.Custom_Message(set), PIA_OK);
    // The read message can be sent again as it is: its id and form are unchanged, and the answer
    // overwrites word 2.
    EXPECT_EQ(decoder.Custom_Message(get), PIA_OK);
    EXPECT_EQ(get[2], 5u);
}

TEST(VistrelMacroblockStreamTest, DamagedStreamsDecodeTheSameEveryRun)
{
    // At four macroblocks per row, each slice is exactly one row of macroblocks, or 16 luma lines.
    const std::vector<uint32_t> rows = {0, 4, 8};
    for (bool tw8 : {false, true}) {
        StreamCase c;
        c.name = tw8 ? "tw8 IBBP concealed" : "tw9 IBBP concealed";
        c.tw8 = tw8;
        c.width = 64;
        c.height = 48;
        c.pictures = kIBBP;
        c.sliceStarts = rows;
        c.seed = 21;
        c.lostSlices = {1};
        c.loseInEveryPicture = true;
        c.conceal = true;
        const EncodedStream& stream = encodedStream(c);
        const std::vector<PackedPicture> first = decodeThroughEntry(c, stream);
        // A second handle decodes the same bytes. Equal output shows that concealment does not
        // depend on leftover memory or on state from the first run.
        const std::vector<PackedPicture> second = decodeThroughEntry(c, stream);
        // Only the number of pictures is compared with the model. Their content may differ,
        // because the encoder did not reproduce the decoder's concealment.
        ASSERT_EQ(first.size(), stream.expected.size()) << c.name;
        EXPECT_EQ(first, second) << c.name;
        // The first picture's first slice arrived and is not deblocked against the concealed ones.
        EXPECT_TRUE(std::equal(first[0].begin(), first[0].begin() + 64 * 12, stream.expected[0].begin())) << c.name;
    }
}

TEST(VistrelMacroblockStreamTest, ALostSliceOfAStaticPictureConcealsToItsReference)
{
    for (bool tw8 : {false, true}) {
        VistrelEncoderSettings settings;
        settings.tw8 = tw8;
        VistrelEncoder encoder(settings);
        std::mt19937 random(8);
        StreamCase c;
        // Both rounds can share this name because the stream is built here and never goes through
        // encodedStream's cache.
        c.name = "static";
        c.tw8 = tw8;
        // Keeps concealment on although slices are lost, so decodeThroughEntry takes the
        // concealing path and not the plain copy.
        c.conceal = true;
        c.lostSlices = {1};
        EncodedStream stream;
        VistrelEncoderPicture intra = vistrel_writer::randomPictureScript(settings, 0, 0, random);
        intra.sliceStarts = {0, 4, 8};
        stream.pictures.push_back(encoder.encode(intra));
        VistrelEncoderPicture still;
        still.picType = 1;
        still.temporalRef = 1;
        // Twelve macroblocks for the 64x48 picture, all skipped, so the P picture repeats its
        // reference.
        still.macroblocks.resize(12);
        for (auto& mb : still.macroblocks) {
            mb.type = vistrel_writer::kModelSkip;
        }
        still.sliceStarts = {0, 4, 8};
        still.lostSlices = {1};
        still.deblockOff = true;
        stream.pictures.push_back(encoder.encode(still));
        for (const VistrelEncodedPicture& p : stream.pictures) {
            stream.expected.push_back(packedPicture(p.expected));
        }
        const std::vector<PackedPicture> decoded = decodeThroughEntry(c, stream);
        ASSERT_EQ(decoded.size(), 2u);
        // Checks the premise on the encoder's side: the still picture equals its reference.
        // Without that, the comparison below would say nothing about concealment.
        EXPECT_EQ(stream.expected[1], stream.expected[0]) << tw8;
        const auto at = std::mismatch(decoded[1].begin(), decoded[1].end(), stream.expected[1].begin());
        EXPECT_TRUE(at.first == decoded[1].end()) << tw8 << " first difference at " << (at.first - decoded[1].begin());
    }
}

// A stream whose P pictures change size, through the class entry: the pictures in decode order
// (all references, no delay); TW8 slices index the size table, which also gives the largest size.
std::vector<PackedPicture> decodeSizeChanges(const VistrelEncoderSettings& settings,
                                             const std::vector<VistrelEncodedPicture>& pictures,
                                             std::vector<PackedPicture>& expected)
{
    // The largest width and height are found separately and need not belong to the same entry. The
    // list must not be empty, even for TW9, since the handle's size and the output buffer come
    // from it.
    uint32_t maxW = 0, maxH = 0;
    std::vector<uint32_t> table;
    for (const auto& [w, h] : settings.tw8Sizes) {
        maxW = std::max(maxW, w);
        maxH = std::max(maxH, h);
        table.push_back(w);
        table.push_back(h);
    }
    DecoderInitRecord record;
    record.outputType = 11;
    record.width = maxW;
    record.height = maxH;
    record.versionWord = settings.tw8 ? 0x30200000 : 0x40000000;
    VistrelDecoderHandle handle = nullptr;
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_OK);
    if (settings.tw8) {
        // The count is in pairs, so the flat table of widths and heights is halved: eight values
        // make four sizes.
        uint32_t message[6] = {kMsgTw8SizeTable, uint32_t(table.size() / 2)};
        // The address is sent as two 32-bit words, low half first. The table is not changed after
        // this point and lives until the function returns, so the pointer stays valid for the
        // whole decode.
        const uint64_t address = reinterpret_cast<uintptr_t>(table.data());
        message[2] = uint32_t(address);
        message[3] = uint32_t(address >> 32);
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(message, handle), QZR_OK);
    }
    std::vector<PackedPicture> shown;
    // Sized for the largest picture, so it can take the output of each of the others.
    PackedPicture buffer(size_t(maxW) * maxH * 3 / 2);
    for (const VistrelEncodedPicture& p : pictures) {
        std::vector<ILVC_Segment_Info> segments;
        for (const auto& s : p.frame.segments) {
            segments.push_back({s.isValid, s.offset});
        }
        H263DecoderInParams in;
        in.dataLength = uint32_t(p.frame.data.size());
        // Needs at least one segment per picture, since zero minus one would wrap.
        in.numSegmentsMinus1 = uint32_t(segments.size() - 1);
        in.segments = segments.data();
        DecoderOutputParams out;
        NONOPT_DTWC_TW40toYUV420Transform(p.frame.data.data(), buffer.data(), &in, &out, handle);
        // The output is not delayed in this function, so each call has to return its own picture
        // at once.
        EXPECT_EQ(out.numFrames, 1u);
        // A picture is packed at its own size from the start of the buffer, so just that part is
        // copied. For 64x48 in a 240x160 buffer that is 4608 of 57600 bytes; the rest may be left
        // from a larger picture.
        const size_t size = size_t(p.expected.y.width) * p.expected.y.height * 3 / 2;
        shown.emplace_back(buffer.begin(), buffer.begin() + long(size));
        expected.push_back(packedPicture(p.expected));
    }
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_OK);
    return shown;
}

TEST(VistrelMacroblockStreamTest, PPicturesOfANewSizeDecodeFromTheirResampledReference)
{
    // Doubling, halving and a general scaling, in both syntaxes.
    const std::vector<std::pair<int, int>> sizes = {{64, 48}, {128, 96}, {128, 96}, {64, 48}, {176, 144}, {240, 160}};
    for (bool tw8 : {false, true}) {
        VistrelEncoderSettings settings;
        settings.tw8 = tw8;
        for (const auto& [w, h] : sizes) {
            // Lists each size once, in order of first use. The six pictures give four entries:
            // 64x48, 128x96, 176x144 and 240x160.
            if (std::find(settings.tw8Sizes.begin(), settings.tw8Sizes.end(), std::pair<uint32_t, uint32_t>(w, h)) ==
                settings.tw8Sizes.end()) {
                settings.tw8Sizes.emplace_back(w, h);
            }
        }
        VistrelEncoder encoder(settings);
        std::mt19937 random(41);
        std::vector<VistrelEncodedPicture> pictures;
        for (size_t k = 0; k < sizes.size(); ++k) {
            // The random script is made for this picture's size through a copy of the settings,
            // while the encoder keeps the settings it was built with. The size therefore also has
            // to be put into the script itself.
            VistrelEncoderSettings at = settings;
            at.width = sizes[k].first;
            at.height = sizes[k].second;
            // The 176x144 picture is an I picture, every other one P.
            const uint32_t type = k == 0 || k == 4 ? 0 : 1;
            VistrelEncoderPicture script = vistrel_writer::randomPictureScript(at, type, uint32_t(k), random);
            script.width = at.width;
            script.height = at.height;
            pictures.push_back(encoder.encode(script));
        }
        std::vector<PackedPicture> expected;
        const std::vector<PackedPicture> decoded = decodeSizeChanges(settings, pictures, expected);
        ASSERT_EQ(decoded.size(), expected.size());
        for (size_t k = 0; k < decoded.size(); ++k) {
            // Nothing is reordered in this stream, so index k means the same picture in both lists
            // and in sizes.
            EXPECT_TRUE(decoded[k] == expected[k]) << (tw8 ? "tw8" : "tw9") << " picture " << k;
        }
    }
}

TEST(VistrelMacroblockStreamTest, AStillStreamAtFifteenPicturesASecondComesOutAtThirty)
{
    // An I picture and still P pictures 66 or 67 ms apart, the output delayed, the upsampler on:
    // after the engine's first pair every gap gets one interpolated picture (flag 0x20, more
    // output pending), stamped halfway, except before the last picture, which the flush writes;
    // message 42 answers the upsampler's time.
    VistrelEncoderSettings settings;
    VistrelEncoder encoder(settings);
    std::mt19937 random(12);
    std::vector<VistrelEncodedPicture> pictures;
    pictures.push_back(encoder.encode(vistrel_writer::randomPictureScript(settings, 0, 0, random)));
    // Eight pictures have seven gaps. The first and the last get no interpolated picture, which
    // leaves five.
    const int count = 8;
    for (int k = 1; k < count; ++k) {
        VistrelEncoderPicture still;
        still.picType = 1;
        still.temporalRef = uint32_t(k);
        still.macroblocks.resize(12);
        for (auto& mb : still.macroblocks) {
            mb.type = vistrel_writer::kModelSkip;
        }
        pictures.push_back(encoder.encode(still));
    }
    DecoderInitRecord record;
    record.outputType = 11;
    record.width = 64;
    record.height = 48;
    record.versionWord = 0x40000000;
    VistrelDecoderHandle handle = nullptr;
    ASSERT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_OK);
    uint32_t delay[4] = {kMsgDelayOutput, 1, 0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(delay, handle), QZR_OK);
    uint32_t upsample[4] = {kMsgUpsampleFrameRate, 1, 0, 0};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(upsample, handle), QZR_OK);
    struct Shown {
        uint32_t notes, timestamp;
        PackedPicture picture;
    };
    std::vector<Shown> shown;
    PackedPicture buffer(64 * 48 * 3 / 2);
    auto transform = [&](const uint8_t* data, uint32_t length, const std::vector<ILVC_Segment_Info>& segments,
                         uint32_t flags, uint32_t timestamp) {
        H263DecoderInParams in;
        in.dataLength = length;
        static const ILVC_Segment_Info kWhole{1, 0};
        in.numSegmentsMinus1 = segments.empty() ? 0 : uint32_t(segments.size() - 1);
        in.segments = segments.empty() ? &kWhole : segments.data();
        in.flags = flags;
        in.timestamp = timestamp;
        for (;;) {
            DecoderOutputParams out;
            NONOPT_DTWC_TW40toYUV420Transform(data, buffer.data(), &in, &out, handle);
            if (out.numFrames == 1) {
                // The notes and the timestamp are kept with the samples, because the checks below
                // need to tell interpolated pictures from decoded ones.
                shown.push_back({out.notes, out.timestamp, buffer});
            }
            if (!(out.notes & 0x1)) {
                break;
            }
            in.flags |= kTransformNextPending;
        }
    };
    for (int k = 0; k < count; ++k) {
        std::vector<ILVC_Segment_Info> segments;
        for (const auto& e : pictures[size_t(k)].frame.segments) {
            segments.push_back({e.isValid, e.offset});
        }
        const auto& data = pictures[size_t(k)].frame.data;
        // Integer division gives 1000, 1066, 1133, 1200 and so on, which is 15 pictures a second
        // to the nearest millisecond below.
        transform(data.data(), uint32_t(data.size()), segments, 0, uint32_t(1000 + k * 200 / 3));
    }
    transform(nullptr, 0, {}, kTransformFlush, 0);
    uint32_t timings[6] = {kMsgTimings};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(timings, handle), QZR_OK);
    // The second double of the answer is the upsampler's time. It depends on the machine, so it is
    // only required not to be negative.
    EXPECT_GE(messageDouble(timings + 3), 0.0);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_OK);

    // Eight decoded and five interpolated pictures make 13, which is 2 * 8 - 3.
    ASSERT_EQ(shown.size(), size_t(2 * count - 3));
    uint32_t interpolated = 0;
    for (size_t k = 0; k < shown.size(); ++k) {
        const bool made = shown[k].notes & kOutInterpolated;
        interpolated += made ? 1 : 0;
        if (made) {
            EXPECT_TRUE(shown[k].notes & kOutPending) << k;
            // An interpolated picture needs a neighbour on both sides. These checks stop the test
            // before the indexing below could leave the list.
            ASSERT_GT(k, 0u);
            ASSERT_LT(k + 1, shown.size());
            // Half the gap is added to the earlier time, rounding down: between 1066 and 1133 the
            // result is 1066 + 33 = 1099.
            EXPECT_EQ(shown[k].timestamp, shown[k - 1].timestamp + (shown[k + 1].timestamp - shown[k - 1].timestamp) / 2);
            // The cross-fade of two equal pictures rounds each sample by at most one.
            int largest = 0;
            for (size_t i = 0; i < shown[k].picture.size(); ++i) {
                // The picture before it is enough to compare with, as all decoded pictures in this
                // stream are alike.
                largest = std::max(largest, std::abs(int(shown[k].picture[i]) - int(shown[k - 1].picture[i])));
            }
            EXPECT_LE(largest, 1) << k;
        }
    }
    EXPECT_EQ(interpolated, uint32_t(count - 3));
}

TEST(VistrelMacroblockStreamTest, InterpolatedPicturesOfTheStartCodeFormAreTimedBetweenTheirNeighbours)
{
    // The start-code form times its output by the temporal reference: still P pictures two
    // references (66.7 ms) apart, the upsampler on; each interpolated picture comes out halfway
    // between the pictures around it, not at the time of the next one.
    VistrelEncoderSettings settings;
    settings.segmented = false;
    VistrelEncoder encoder(settings);
    std::mt19937 random(13);
    std::vector<VistrelEncodedPicture> pictures;
    pictures.push_back(encoder.encode(vistrel_writer::randomPictureScript(settings, 0, 0, random)));
    const int count = 6;
    for (int k = 1; k < count; ++k) {
        VistrelEncoderPicture still;
        still.picType = 1;
        // Steps of two leave a free temporal reference between neighbours, and the interpolated
        // picture's time falls there.
        still.temporalRef = uint32_t(2 * k);
        still.macroblocks.resize(12);
        for (auto& mb : still.macroblocks) {
            mb.type = vistrel_writer::kModelSkip;
        }
        pictures.push_back(encoder.encode(still));
    }
    Vistrel_Decoder_Nestra nestra(64, 48, kFidStartCodeStream);
    int status = 0;
    Decoder decoder(false, kFidStartCodeStream, &nestra, status);
    ASSERT_EQ(status, 0);
    uint32_t delay[10] = {kMsgDelayOutput, 1};
    decoder.Custom_Message(delay);
    uint32_t upsample[10] = {kMsgUpsampleFrameRate, 1};
    decoder.Custom_Message(upsample);
    ASSERT_EQ(decoder.Start_Sequence(PIA_Image_Format::Make(kFidStartCodeStream, 64, 48),
                                     PIA_Image_Format::Make(kFidYUV420, 64, 48)),
              0);
    struct Shown {
        uint32_t notes, timestamp;
    };
    std::vector<Shown> shown;
    PackedPicture picture(64 * 48 * 3 / 2);
    auto run = [&](const std::vector<uint8_t>& buffer, uint32_t flags, uint32_t timestamp) {
        for (;;) {
            PIA_Image in;
            in.setFormat(decoder.inputFormat());
            in.dataSize = uint32_t(buffer.size());
            in.timestamp = timestamp;
            in.Set_Buffer_Pointers(const_cast<uint8_t*>(buffer.data()));
            PIA_Image out;
            out.setFormat(decoder.outputFormat());
            out.Set_Buffer_Pointers(picture.data());
            uint32_t outFlags = 0;
            int32_t adjust = 0;
            if (decoder.Decode(in, out, flags, outFlags, adjust) == 0 && !(outFlags & kOutNoPicture)) {
                // The time is read from the output image, where the decoder writes it, and not
                // from the input time passed in.
                shown.push_back({outFlags, out.timestamp});
            }
            if (!(outFlags & kOutPending)) {
                break;
            }
            flags |= kDecodeNextPending;
        }
    };
    for (int k = 0; k < count; ++k) {
        run(pictures[size_t(k)].frame.data, 0, uint32_t(1000 + k * 200 / 3));
    }
    run({}, kDecodeFlush, 0);

    uint32_t interpolated = 0;
    for (size_t k = 0; k < shown.size(); ++k) {
        if (k > 0) {
            // A time that merely repeats the next picture's would fail here, since the times have
            // to rise strictly.
            EXPECT_GT(shown[k].timestamp, shown[k - 1].timestamp) << k;
        }
        if (shown[k].notes & kOutInterpolated) {
            ++interpolated;
            ASSERT_GT(k, 0u);
            ASSERT_LT(k + 1, shown.size());
            const uint32_t middle = (shown[k - 1].timestamp + shown[k + 1].timestamp) / 2;
            // One unit of difference is allowed for rounding. The casts to int let the difference
            // be negative; as unsigned values it would wrap.
            EXPECT_LE(std::abs(int(shown[k].timestamp) - int(middle)), 1) << k;
        }
    }
    // Six pictures have five gaps, and without the first and the last three interpolated pictures
    // remain.
    EXPECT_EQ(interpolated, uint32_t(count - 3));
}

TEST(VistrelMacroblockStreamTest, ASizeChangeAndLostSlicesRecoverAtTheNextIntraPicture)
{
    // I and P at 64x48, a P picture at 128x96, one with a lost slice (concealed), another P,
    // then an I and a P picture: exact up to the loss and again from the I picture.
    VistrelEncoderSettings settings;
    // Filled in because decodeSizeChanges takes the handle's largest size from this list, here
    // 128x96.
    settings.tw8Sizes = {{64, 48}, {128, 96}};
    VistrelEncoder encoder(settings);
    std::mt19937 random(77);
    struct Step {
        uint32_t type;
        int width, height;
        bool lose;
    };
    const std::vector<Step> steps = {{0, 64, 48, false},  {1, 64, 48, false},  {1, 128, 96, false},
                                     {1, 128, 96, true},  {1, 128, 96, false}, {0, 128, 96, false},
                                     {1, 128, 96, false}};
    std::vector<VistrelEncodedPicture> pictures;
    for (size_t k = 0; k < steps.size(); ++k) {
        VistrelEncoderSettings at = settings;
        at.width = steps[k].width;
        at.height = steps[k].height;
        VistrelEncoderPicture script = vistrel_writer::randomPictureScript(at, steps[k].type, uint32_t(k), random);
        script.width = at.width;
        script.height = at.height;
        // Evaluated from left to right, this is a third of the macroblocks: 128 / 16 * 96 / 16 / 3
        // = 16, and 4 for 64x48. The three slices are therefore equal and begin at the start of a
        // row.
        const uint32_t third = uint32_t(at.width / 16 * at.height / 16 / 3);
        script.sliceStarts = {0, third, 2 * third};
        if (steps[k].lose) {
            script.lostSlices = {1};
            script.concealed = true;
        }
        pictures.push_back(encoder.encode(script));
    }
    std::vector<PackedPicture> expected;
    const std::vector<PackedPicture> decoded = decodeSizeChanges(settings, pictures, expected);
    ASSERT_EQ(decoded.size(), steps.size());
    // Pictures 3 and 4 are left out, because the concealed samples of the first carry over into
    // the second by prediction.
    for (size_t k : {0u, 1u, 2u, 5u, 6u}) {
        EXPECT_TRUE(decoded[k] == expected[k]) << "picture " << k;
    }
    // Makes sure that the loss had an effect. If the pictures were equal, the recovery checked
    // above would prove nothing.
    EXPECT_FALSE(decoded[3] == expected[3]);
    // The concealed picture keeps the slices that arrived, away from the deblocked edges.
    EXPECT_TRUE(std::equal(decoded[3].begin(), decoded[3].begin() + 128 * 12, expected[3].begin()));
}

TEST(VistrelMacroblockStreamTest, AReferenceOfAnotherSizeIsNotCopiedFrom)
{
    // An I picture with a lost slice after a larger picture: its missing macroblocks stay as the
    // new buffer holds them rather than being read from the other picture's layout.
    Vistrel_Decoder_Nestra nestra(176, 144, kFidSegmentedStream);
    int status = 0;
    Decoder decoder(false, kFidSegmentedStream, &nestra, status);
    ASSERT_EQ(decoder.Start_Sequence(PIA_Image_Format::Make(kFidSegmentedStream, 176, 144),
                                     PIA_Image_Format::Make(kFidYUV420, 176, 144)),
              0);
    std::vector<uint8_t> output(176 * 144 * 3 / 2);
    auto decode = [&](const vistrel_writer::VistrelSegmentedFrame& frame, uint32_t width, uint32_t height) {
        std::vector<ILVC_Segment_Info> segments;
        for (const auto& e : frame.segments) {
            segments.push_back({e.isValid, e.offset});
        }
        // Has to come before Decode, which works on the segments set here. The count is the full
        // number of segments, not one less as in the Transform parameters.
        decoder.SetSegmentProperties(uint32_t(segments.size()), segments.data());
        PIA_Image in;
        in.setFormat(decoder.inputFormat());
        // Set after setFormat, so that this picture's size replaces the one the sequence was
        // started with.
        in.width = width;
        in.height = height;
        in.dataSize = uint32_t(frame.data.size());
        in.Set_Buffer_Pointers(const_cast<uint8_t*>(frame.data.data()));
        PIA_Image out;
        out.setFormat(decoder.outputFormat());
        out.Set_Buffer_Pointers(output.data());
        uint32_t flags = 0;
        int32_t adjust = 0;
        return decoder.Decode(in, out, 0, flags, adjust);
    };
    vistrel_writer::VistrelSimplePicture large;
    EXPECT_EQ(decode(vistrel_writer::writeSegmentedPicture(large), 176, 144), 0);
    vistrel_writer::VistrelSimplePicture small;
    small.width = 64;
    small.height = 48;
    small.temporalRef = 1;
    // Three slices over 12 macroblocks give four each, so the damaged middle slice accounts for
    // the four lost macroblocks expected at the end.
    small.slices = 3;
    small.damagedSlices = {1};
    // Decode still answers 0 with a slice missing; the loss is reported through lostMBCount.
    EXPECT_EQ(decode(vistrel_writer::writeSegmentedPicture(small), 64, 48), 0);
    EXPECT_EQ(decoder.lostMBCount, 4u);
}

}  // namespace
}  // namespace vistrel
