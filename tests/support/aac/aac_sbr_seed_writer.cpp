// Writes HE-AAC seeds for the SBR fuzz target: the first frames of a Low Complexity ADTS file with SBR
// payloads of several kinds spliced in, each file behind the target's mode byte.
//   aac_sbr_seed_writer LC.aac CHANNELS CORE_RATE OUT_FOLDER
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/aac/aac_sbr_payload_writer.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

// main also stops at the end of the input, so a shorter file gives seeds of fewer frames. Going
// below four would lose values of the frame % 4 fields further down.
constexpr int kSeedFrames = 6;

// options is a plain function pointer, as spliceSBRStream takes it, so the lambdas in the table
// cannot capture anything. name ends up in the seed's file name and has to differ from kind to
// kind.
struct SeedKind {
    const char* name;
    SBRPayloadOptions (*options)(int frame);
};

const SeedKind kSeedKinds[] = {
    {"plain", [](int) { return SBRPayloadOptions{}; }},
    {"late_header",
     [](int frame) {
         SBRPayloadOptions o;
         // Frames 0 and 1 carry SBR data before any header has been sent.
         o.header = frame >= 2;
         return o;
     }},
    {"coupled_time_coded",
     [](int frame) {
         SBRPayloadOptions o;
         o.coupling = true;
         o.envelopesLog2 = 1;
         o.timeDeltas = true;
         o.extensionType = 14;
         o.ampRes = frame & 1;
         return o;
     }},
    {"variable_grids",
     [](int frame) {
         SBRPayloadOptions o;
         // The borders of neighbouring frames meet: an even frame (VARVAR) ends 1 past its frame's
         // end, and the odd frame after it (VARFIX) starts at leading border 1.
         o.frameClass = frame % 2 ? 2 : 3;
         o.leadingBorder = frame % 2 ? 1 : 0;
         o.trailingBorder = frame % 2 ? 0 : 1;
         o.relativeLeading = {4};
         o.relativeTrailing = frame % 2 ? std::vector<int>{} : std::vector<int>{6};
         o.pointer = 2;
         // Start frequencies 4, 5 and 6 take turns, so the header differs from one frame to the
         // next.
         o.startFreq = 4 + frame % 3;
         return o;
     }},
    {"tools",
     [](int frame) {
         SBRPayloadOptions o;
         o.headerExtra1 = true;
         o.headerExtra2 = true;
         o.freqScale = frame % 4;
         o.noiseBands = 1 + frame % 3;
         o.limiterBands = frame % 4;
         o.limiterGains = frame % 4;
         o.interpFreq = frame & 1;
         o.smoothMode = 0;
         o.inverseFilterMode = frame % 4;
         o.noiseLevel = 4;
         o.sinusoidBands = {0, 3};
         o.extendedDataBytes = 17;
         return o;
     }},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LC.aac CHANNELS CORE_RATE OUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<std::vector<uint8_t>> frames = splitADTSFrames(readAACTestFile(argv[1]));
    std::vector<uint8_t> head;
    for (size_t i = 0; i < frames.size() && i < kSeedFrames; i++)
        head.insert(head.end(), frames[i].begin(), frames[i].end());
    const int channels = std::atoi(argv[2]);
    const int rate = std::atoi(argv[3]);
    int written = 0;
    for (const SeedKind& kind : kSeedKinds) {
        // A kind that cannot be spliced is skipped and not counted, so it leaves no file.
        const std::vector<uint8_t> stream = spliceSBRStream(head, channels, rate, kind.options);
        if (stream.empty())
            continue;
        std::ofstream out(std::string(argv[4]) + "/seed_" + std::to_string(channels) + "ch_" + kind.name + ".aac",
                          std::ios::binary);
        // The mode byte alternates over the files written: 0, 1, 0, 1, 0 when all five kinds
        // succeed.
        out.put(static_cast<char>(written & 1));
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        written++;
    }
    return written ? 0 : 1;
}
