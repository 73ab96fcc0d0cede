// A 4000 x 3000 JPEG made into a thumbnail with a longest side of 266 pixels (asked at 200 x 200) through
// the file reader, which decodes at a reduced scale of the codec, against a full-size libturbojpeg decode of
// the same file followed by libswscale's downscale. The reader should take at most half the time.

#include <benchmark/benchmark.h>

#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "app/ArtworkSupport/KZFileArtworkReader.h"
#include "bench/artwork_readers/bench_home.h"

namespace {

using namespace artwork_bench;

const std::string& source() {
    static const std::string path = writeJPEG(benchHome() + "/Pictures/photo.jpg", 4000, 3000, 3);
    return path;
}

void BM_FileReaderThumbnail(benchmark::State& state) {
    const NSURL url = NSURL::fileURLWithPath(source());
    for (auto _ : state) {
        KZFileArtworkReader reader(url);
        reader.setAllowResizedImageCaching(false);  // every round reads the source
        UIImagePtr image = reader.posterImageForSize({200, 200});
        if (!image || image->pixelWidth() != 266) state.SkipWithError("no 266-pixel thumbnail");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_FileReaderThumbnail)->Unit(benchmark::kMillisecond);

void BM_FullDecodeThenSwscale(benchmark::State& state) {
    const std::string& path = source();
    for (auto _ : state) {
        const std::vector<std::uint8_t> jpeg = fileBytes(path);
        tjhandle decoder = tjInitDecompress();
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace);
        std::vector<std::uint8_t> full(static_cast<std::size_t>(width) * height * 4);
        tjDecompress2(decoder, jpeg.data(), jpeg.size(), full.data(), width, width * 4, height, TJPF_RGBA, 0);
        tjDestroy(decoder);
        const int newWidth = 266, newHeight = 200;
        std::vector<std::uint8_t> scaled(static_cast<std::size_t>(newWidth) * newHeight * 4 + 64);
        SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, newWidth, newHeight, AV_PIX_FMT_RGBA, SWS_AREA,
                                            nullptr, nullptr, nullptr);
        const std::uint8_t* in[4] = {full.data()};
        const int inStrides[4] = {width * 4};
        std::uint8_t* out[4] = {scaled.data()};
        const int outStrides[4] = {newWidth * 4};
        sws_scale(scaler, in, inStrides, 0, height, out, outStrides);
        sws_freeContext(scaler);
        benchmark::DoNotOptimize(scaled.data());
    }
}
BENCHMARK(BM_FullDecodeThenSwscale)->Unit(benchmark::kMillisecond);

}  // namespace
