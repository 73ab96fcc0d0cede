// A scan with files of a folder of 1,000 media files and 1,000 other entries, against a plain
// std::filesystem walk that stats every entry of the same folder. The scan should take at most
// twice the walk.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/AssetLibrary/KZSandboxScanner.h"

namespace fs = std::filesystem;

namespace {

const std::string& scanFolder() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "sandbox-scan-bench-XXXXXX").string();
        std::string made = fs::canonical(mkdtemp(pattern.data())).string();
        for (int i = 0; i < 1000; ++i) {
            std::ofstream(made + "/clip" + std::to_string(i) + ".mp4") << std::string(64, 'x');
            if (i % 2 == 0)
                std::ofstream(made + "/notes" + std::to_string(i) + ".txt") << "text";
            else
                fs::create_directory(made + "/folder" + std::to_string(i));
        }
        return made;
    }();
    return folder;
}

void BM_SandboxScanWithFiles(benchmark::State& state) {
    const NSURL url = NSURL::fileURLWithPathIsDirectory(scanFolder(), true);
    auto clock = std::make_shared<KZSteppedImporterClock>();
    auto scanner = std::make_shared<KZSandboxScanner>(url, url, std::set<NSURL>{}, false, clock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scanner->buildSnapshotWithRegularFiles(true));
        clock->advance(1.0);
    }
    state.counters["files"] = static_cast<double>(scanner->regularFileCount());
}

void BM_FilesystemWalkWithStat(benchmark::State& state) {
    const std::string folder = scanFolder();
    for (auto _ : state) {
        std::size_t regular = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            struct stat st {};
            if (::stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++regular;
        }
        benchmark::DoNotOptimize(regular);
    }
}

}  // namespace

BENCHMARK(BM_FilesystemWalkWithStat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SandboxScanWithFiles)->Unit(benchmark::kMicrosecond);
