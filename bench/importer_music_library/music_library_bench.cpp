// A music-library query (every video that is no cloud item) over a folder of 1,000 media files in 50
// sub-folders: the first query of a library probes every file; a repeated one on the unchanged folder
// reuses the probes kept by path, size and modification time and should take at most a tenth of it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/device/mp_media_library.h"
#include "platform/device/mp_media_query.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 20;

// The folder, made once: one short tagged video written by the ffmpeg command line, copied 1,000 times.
const std::string& musicFolder() {
    static const std::string folder = [] {
        const std::string root = fs::temp_directory_path().string() + "/mirovo-music-bench-" + std::to_string(getpid());
        fs::remove_all(root);
        fs::create_directories(root);
        const std::string source = root + "/.source.m4v";
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=1 "
            "-f lavfi -i sine=duration=1 -shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
            "-metadata media_type=6 -metadata title=Clip -metadata artist=Band '" + source + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        for (int f = 0; f < kFolders; ++f) {
            const std::string sub = root + "/Artist " + std::to_string(f);
            fs::create_directories(sub);
            for (int i = 0; i < kFilesPerFolder; ++i) fs::copy_file(source, sub + "/clip " + std::to_string(i) + ".m4v");
        }
        std::atexit([] { fs::remove_all(fs::temp_directory_path().string() + "/mirovo-music-bench-" + std::to_string(getpid())); });
        return root;
    }();
    return folder;
}

std::size_t queryVideos(const std::shared_ptr<MPMediaLibrary>& library) {
    MPMediaQuery query(library);
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(Value(false), MPMediaItemPropertyIsCloudItem));
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(Value(MPMediaTypeAnyVideo), MPMediaItemPropertyMediaType));
    auto items = query.items();
    return items ? items->size() : 0;
}

void BM_FirstQuery(benchmark::State& state) {
    const std::string& folder = musicFolder();
    for (auto _ : state) {
        auto library = std::make_shared<MPMediaLibrary>(folder);
        if (queryVideos(library) != kFolders * kFilesPerFolder) state.SkipWithError("not every file was found");
    }
}
BENCHMARK(BM_FirstQuery)->Unit(benchmark::kMillisecond);

void BM_RepeatedQuery(benchmark::State& state) {
    auto library = std::make_shared<MPMediaLibrary>(musicFolder());
    queryVideos(library);
    for (auto _ : state) {
        if (queryVideos(library) != kFolders * kFilesPerFolder) state.SkipWithError("not every file was found");
    }
}
BENCHMARK(BM_RepeatedQuery)->Unit(benchmark::kMillisecond);

}  // namespace
