// Feeds arbitrary bytes to the AVI reader, the video import and the raw audio export as a file on disk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "app/MediaPlayer/KZAVIAudioExport.h"
#include "app/MediaPlayer/KZAVIReader.h"
#include "app/MediaPlayer/KZAVIVideoImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id keeps parallel runs from overwriting each other's input file.
    static const std::string folder = "/tmp/avi_reader_fuzz_" + std::to_string(getpid());
    // Runs once per process; a folder left by an earlier process with the same id is accepted.
    static const bool made = [] { return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST; }();
    if (!made) return 0;
    const std::string input = folder + "/input.avi";
    {
        // The block closes the stream, so all bytes are on disk before the readers open the path.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (auto avi = KZ_AVI_open_input_file(input)) {
        std::uint32_t largest = 0;
        // One buffer sized for the largest indexed frame serves every read; an empty index leaves
        // it empty.
        for (const KZAVIChunk& frame : avi->videoIndex) largest = std::max(largest, frame.size);
        std::vector<std::uint8_t> buffer(largest);
        int key = 0;
        while (KZ_AVI_read_frame(avi.get(), buffer.data(), buffer.size(), &key, nullptr) >= 0) {
        }
    }
    KZGPACImportContext importContext;
    KZAVIVideoTrack track;
    // Import and export take the path, so they run even when the reader rejected the file.
    KZAVIImportVideo(input, &importContext, &track);
    KZGPACExportContext exportContext;
    KZAVIExportRawAudio(input, folder + "/audio.raw", &exportContext);
    return 0;
}
