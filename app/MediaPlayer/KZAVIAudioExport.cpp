/*
 * Copies the bytes of the audio chunks that the AVI reader indexed from the source into a new
 * destination. The reader supplies positions and sizes, so this code parses nothing itself and
 * reads the data through its own stream. Progress, the status code and the callback travel through
 * the caller's context.
 */
#include "app/MediaPlayer/KZAVIAudioExport.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "app/MediaPlayer/KZAVIReader.h"

namespace {

int failed(KZGPACExportContext* context, std::int32_t code) {
    context->exportStatusInfo.statusCode = code;
    return 1;
}

}  // namespace

int KZAVIExportRawAudio(const std::string& sourcePath, const std::string& destinationPath,
                        KZGPACExportContext* context) {
    const auto avi = KZ_AVI_open_input_file(sourcePath);
    if (!avi) return failed(context, KZGPACErrorNotSupported);
    if (avi->audioStream < 0) return failed(context, KZGPACErrorNoAudioTrack);

    std::uint64_t total = 0;
    std::uint32_t largest = 0;
    for (const KZAVIChunk& chunk : avi->audioChunks) {
        // The sum is 64 bits wide because many 32-bit sizes can add up past 4 GB.
        total += chunk.size;
        largest = std::max(largest, chunk.size);
    }
    // Opened only after the source has proved to be an AVI with audio, since opening truncates
    // whatever the destination held.
    std::ofstream output(destinationPath, std::ios::binary | std::ios::trunc);
    if (!output) return failed(context, KZGPACErrorWriteFailed);
    std::ifstream input(sourcePath, std::ios::binary);
    if (!input) return failed(context, KZGPACErrorReadFailed);

    std::vector<char> piece(largest);
    std::size_t chunkIndex = 0;
    std::uint32_t chunkOffset = 0;
    std::uint64_t written = 0;
    while (written < total) {
        // Fill one piece from as many consecutive chunks as it takes.
        std::size_t filled = 0;
        // Chunks of 5, 3 and 4 bytes give pieces of 5, 5 and 2. An empty chunk takes nothing and
        // is stepped over.
        while (filled < piece.size() && chunkIndex < avi->audioChunks.size()) {
            const KZAVIChunk& chunk = avi->audioChunks[chunkIndex];
            const std::size_t take = std::min<std::size_t>(piece.size() - filled, chunk.size - chunkOffset);
            input.seekg(static_cast<std::streamoff>(chunk.position + chunkOffset));
            if (!input.read(piece.data() + filled, static_cast<std::streamsize>(take))) {
                return failed(context, KZGPACErrorReadFailed);
            }
            filled += take;
            chunkOffset += static_cast<std::uint32_t>(take);
            if (chunkOffset == chunk.size) {
                ++chunkIndex;
                chunkOffset = 0;
            }
        }
        if (!output.write(piece.data(), static_cast<std::streamsize>(filled))) {
            return failed(context, KZGPACErrorWriteFailed);
        }
        written += filled;
        context->exportStatusInfo.progress = static_cast<double>(written) / static_cast<double>(total);
        if (context->progress_cb) context->progress_cb(context);
    }
    // Closing flushes the bytes still buffered, so a late write failure shows only in the check
    // after it.
    output.close();
    if (!output) return failed(context, KZGPACErrorWriteFailed);
    return 0;
}
