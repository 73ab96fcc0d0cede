#include "tests/support/vistrel/numbered_kaldor_movie.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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

struct Movie {
    std::string path;
    std::vector<VistrelModelPicture> pictures;
};

const Movie& TheMovie()
{
    static const Movie movie = [] {
        Movie made;
        KaldorFileWriter writer;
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

}  // namespace

std::vector<VistrelModelPicture> addNumberedVistrelStream(KaldorFileWriter& writer, int pictures, uint32_t frameMs,
                                                         const std::function<uint8_t(int)>& luma, size_t padding)
{
    VistrelEncoderSettings settings;
    settings.procedural = true;
    settings.width = kNumberedKaldorWidth;
    settings.height = kNumberedKaldorHeight;
    VistrelEncoder encoder(settings);
    KaldorMdprFields video = KaldorVideoStream(0, uint32_t(pictures) * frameMs);
    KaldorVideoHeaderFields vido;
    vido.codec = "TW40";
    vido.width = kNumberedKaldorWidth;
    vido.height = kNumberedKaldorHeight;
    vido.framesPerSecond = (1000 / frameMs) << 16;
    vido.privateData = std::make_pair(0u, 0x40000000u);
    video.typeSpecific = KaldorVideoHeader(vido);
    writer.streams.push_back({video, true});
    std::vector<VistrelModelPicture> reconstructed;
    for (int n = 0; n < pictures; ++n) {
        VistrelModelPicture source(kNumberedKaldorWidth, kNumberedKaldorHeight);
        std::fill(source.y.samples.begin(), source.y.samples.end(), luma(n));
        std::fill(source.u.samples.begin(), source.u.samples.end(), uint8_t(128));
        std::fill(source.v.samples.begin(), source.v.samples.end(), uint8_t(128));
        const bool key = n % 5 == 0;
        VistrelEncoderPicture script;
        script.picType = key ? 0 : 1;
        script.temporalRef = uint32_t(n);
        script.source = &source;
        const VistrelEncodedPicture picture = encoder.encode(script);
        reconstructed.push_back(picture.expected);
        std::vector<uint32_t> offsets;
        for (const auto& segment : picture.frame.segments)
            offsets.push_back(segment.offset);
        VistrelBytes data = picture.frame.data;
        data.resize(data.size() + padding);
        for (const VistrelBytes& piece : VistrelSplitFrameAt(data, offsets, uint8_t(n), false))
            writer.packets.push_back(KaldorPacketOf(0, uint32_t(n) * frameMs, key ? 2 : 0, 0, piece));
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
