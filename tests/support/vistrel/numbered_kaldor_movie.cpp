/*
 * Generates numbered pictures, codes them with the test encoder and writes them as Kaldor packets,
 * keeping the encoder's reconstructions for comparison with a decoder's output. Each picture is
 * coded on a trial copy of the encoder, in more slices if a piece is too large, and the copy whose
 * output is kept becomes the encoder for the next picture. Pictures must therefore be coded in
 * order. The fixed movie is made this way once, on first use, and both accessors at the end read
 * that one static result.
 */
#include "tests/support/vistrel/numbered_kaldor_movie.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <random>
#include <filesystem>
#include <fstream>

#include "tests/support/process_temporary_paths.h"
#include "tests/support/vistrel_packets.h"

namespace {

using vistrel_writer::VistrelEncodedPicture;
using vistrel_writer::VistrelEncoder;
using vistrel_writer::VistrelEncoderPicture;
using vistrel_writer::VistrelEncoderSettings;
using vistrel_writer::VistrelModelPicture;

// The path stays empty unless the output stream is still good after the write; the pictures are
// filled in either way.
struct Movie {
    std::string path;
    std::vector<VistrelModelPicture> pictures;
};

const Movie& TheMovie()
{
    static const Movie movie = [] {
        Movie made;
        KaldorFileWriter writer;
        // Luma runs from 40 for picture 0 to 40 + 16 * 9 = 184 for picture 9, so it fits in a
        // byte.
        made.pictures = addNumberedVistrelStream(writer, kNumberedKaldorPictures, kNumberedKaldorFrameMs,
                                                 [](int n) { return uint8_t(40 + 16 * n); });
        const auto file = processTemporaryFolder("mirovo_kaldor_movie") / "numbered.kd";
        const KaldorByteVector bytes = writer.Write();
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (out.good())
            made.path = file.string();
        return made;
    }();
    return movie;
}

// The source of picture n: its luma, with fresh noise in its first rows of macroblocks when asked.
VistrelModelPicture SourcePicture(const NumberedVistrelLook& look, int n, uint8_t luma)
{
    VistrelModelPicture source(look.width, look.height);
    std::fill(source.y.samples.begin(), source.y.samples.end(), luma);
    std::fill(source.u.samples.begin(), source.u.samples.end(), uint8_t(128));
    std::fill(source.v.samples.begin(), source.v.samples.end(), uint8_t(128));
    // Seeded by the picture number: a repeated run gets the same noise, while neighbouring
    // pictures differ and predict each other badly.
    std::mt19937 random(uint32_t(n) + 1);
    std::uniform_int_distribution<int> noise(16, 235);
    // Clipped to the picture: at 64x48, two noisy rows cover 32 * 64 = 2048 samples, and five
    // would cover 80 lines but stop at 48.
    const size_t noisy = size_t(std::min(look.noisyRows * 16, look.height)) * size_t(look.width);
    for (size_t i = 0; i < noisy; ++i)
        source.y.samples[i] = uint8_t(noise(random));
    return source;
}

// The first macroblock of each of `count` slices of about the same number of macroblocks.
std::vector<uint32_t> EvenSliceStarts(uint32_t macroblocks, uint32_t count)
{
    std::vector<uint32_t> starts;
    // 12 macroblocks in 8 slices start at 0, 1, 3, 4, 6, 7, 9 and 10. The starts stay distinct
    // only while count is at most macroblocks, which the caller's cap ensures.
    for (uint32_t i = 0; i < count; ++i)
        starts.push_back(uint32_t(uint64_t(i) * macroblocks / count));
    return starts;
}

}  // namespace

std::vector<VistrelModelPicture> addNumberedVistrelStream(KaldorFileWriter& writer, int pictures, uint32_t frameMs,
                                                         const std::function<uint8_t(int)>& luma, size_t padding,
                                                         const NumberedVistrelLook& look)
{
    VistrelEncoderSettings settings;
    settings.procedural = true;
    settings.width = look.width;
    settings.height = look.height;
    VistrelEncoder encoder(settings);
    KaldorMdprFields video = KaldorVideoStream(0, uint32_t(pictures) * frameMs);
    KaldorVideoHeaderFields vido;
    vido.codec = "TW40";
    vido.width = uint16_t(look.width);
    vido.height = uint16_t(look.height);
    // Frames per second in 16.16 fixed point, with the fraction dropped: 100 ms gives 10 << 16, 30
    // ms gives 33 << 16. frameMs must not be zero.
    vido.framesPerSecond = (1000 / frameMs) << 16;
    vido.privateData = std::make_pair(0u, 0x40000000u);
    video.typeSpecific = KaldorVideoHeader(vido);
    writer.streams.push_back({video, true});
    const uint32_t macroblocks = uint32_t(encoder.mbCols() * encoder.mbRows());
    std::vector<VistrelModelPicture> reconstructed;
    uint32_t slices = 1;
    for (int n = 0; n < pictures; ++n) {
        const VistrelModelPicture source = SourcePicture(look, n, luma(n));
        const bool key = n % look.keyInterval == 0;
        VistrelEncoderPicture script;
        script.picType = key ? 0 : 1;
        script.temporalRef = uint32_t(n);
        script.source = &source;
        // Coded again in twice the slices from the same references while a piece is too large; the next
        // picture starts from the slices this one took.
        for (;; slices = std::min(2 * slices, macroblocks)) {
            script.sliceStarts = EvenSliceStarts(macroblocks, slices);
            // Coding changes the encoder's references, so a rejected attempt must work on a copy.
            // A 64x48 picture can be tried with 1, 2, 4, 8 and 12 slices.
            VistrelEncoder attempt = encoder;
            const VistrelEncodedPicture picture = attempt.encode(script);
            std::vector<uint32_t> offsets;
            for (const auto& segment : picture.frame.segments)
                offsets.push_back(segment.offset);
            VistrelBytes data = picture.frame.data;
            // Added after the offsets are taken, so the padding belongs to the last segment's
            // piece and counts towards its size.
            data.resize(data.size() + padding);
            const std::vector<VistrelBytes> pieces = VistrelSplitFrameAt(data, offsets, uint8_t(n), false);
            const bool fits = std::all_of(pieces.begin(), pieces.end(),
                                          [](const VistrelBytes& piece) { return piece.size() <= kKaldorLargestPayload; });
            // At one macroblock per slice there is nothing left to split, so the picture is
            // reported and still written, which ends the loop.
            if (!fits && slices < macroblocks)
                continue;
            EXPECT_TRUE(fits) << "picture " << n << " does not fit in packets: a macroblock or the padding is too large";
            encoder = attempt;
            reconstructed.push_back(picture.expected);
            for (const VistrelBytes& piece : pieces)
                writer.packets.push_back(KaldorPacketOf(0, uint32_t(n) * frameMs, key ? 2 : 0, 0, piece));
            break;
        }
    }
    return reconstructed;
}

const std::string& numberedKaldorMoviePath()
{
    return TheMovie().path;
}

const std::vector<VistrelModelPicture>& numberedKaldorMoviePictures()
{
    return TheMovie().pictures;
}
