// One picture at 3 s, 30 s and 57 s of a 60 s WMV 8 + WMA 2 file: getThumbnail, from the creation
// of its platform to the returned block, against ffmpeg's extraction of one frame at the same
// time, run as a process (`ffmpeg -ss T -i FILE -frames:v 1 -f rawvideo -pix_fmt bgra`).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/startup/framework_components.h"
#include "framework/thumbnail/get_thumbnail.h"

namespace {

// Made once per run and removed when the run ends.
class BenchFile {
public:
    BenchFile()
    {
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=44100 -t 60 -c:v wmv2 -b:v 500k -c:a wmav2 "
                                    "-b:a 64k '" + m_path + "'";
        m_bMade = std::system(command.c_str()) == 0;
    }
    ~BenchFile() { std::remove(m_path.c_str()); }
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;

    const std::string* Path() const { return m_bMade ? &m_path : nullptr; }

private:
    std::string m_path = "/tmp/thumbnail_bench_" + std::to_string(getpid()) + ".wmv";
    bool m_bMade = false;
};

const std::string* Path()
{
    static BenchFile file;
    return file.Path();
}

void BM_GetThumbnail(benchmark::State& state)
{
    static const bool started = [] {
        QZInstallFrameworkComponents();
        return true;
    }();
    (void)started;
    const std::string* path = Path();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    const auto timeMs = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        char* pixels = nullptr;
        int width = 0, height = 0, bits = 0;
        unsigned pictureMs = 0, durationMs = 0;
        if (QZ_FAILED(getThumbnail(path->c_str(), timeMs, &pixels, &width, &height, &bits, &pictureMs, &durationMs))) {
            state.SkipWithError("no picture");
            return;
        }
        benchmark::DoNotOptimize(pixels[0]);
        std::free(pixels);
    }
}
BENCHMARK(BM_GetThumbnail)->Arg(3000)->Arg(30000)->Arg(57000)->Unit(benchmark::kMillisecond);

void BM_FFmpegOneFrame(benchmark::State& state)
{
    const std::string* path = Path();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", double(state.range(0)) / 1000);
    const std::string command = std::string("ffmpeg -nostdin -v error -ss ") + seconds + " -i '" + *path +
                                "' -frames:v 1 -f rawvideo -pix_fmt bgra -y /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}
BENCHMARK(BM_FFmpegOneFrame)->Arg(3000)->Arg(30000)->Arg(57000)->Unit(benchmark::kMillisecond);

}  // namespace
