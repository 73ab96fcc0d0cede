// The replay main of the fuzz targets in the normal build: it feeds the target's entry each file named
// on the command line, or each file of each folder named (in name order), and the empty input first, as
// libFuzzer does. Missing folders are skipped: a target may have no saved findings. A fault of the
// target ends the process; otherwise it exits 0 after printing how many inputs it replayed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Each input sits in a buffer of its exact size, so that the sanitizers see a read past its end.
void replay(const std::vector<char>& bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

bool replayFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
    replay(bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    replay({});
    std::size_t count = 1;
    bool readable = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                readable = replayFile(file) && readable;
                ++count;
            }
        } else if (std::filesystem::exists(path, error)) {
            readable = replayFile(path) && readable;
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return readable ? 0 : 1;
}
