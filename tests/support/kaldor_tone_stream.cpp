#include "tests/support/kaldor_tone_stream.h"

#include <cmath>
#include <cstddef>

#include "tests/support/auvela_writer.h"
#include "tests/support/tarvel_encoder.h"

std::vector<KaldorPacket> addKaldorToneStream(KaldorFileWriter& writer, uint16_t number, uint32_t durationMs,
                                              double toneHz)
{
    constexpr uint16_t kFlavor = 12;
    constexpr uint32_t kSampleRate = 44100;
    TarvelEncoder encoder(kFlavor);
    const std::vector<double> tone =
        TarvelSines(kSampleRate, 2, size_t(kSampleRate) * durationMs / 1000, {toneHz}, 0.3 * 32768);
    const std::vector<TarvelBytes> frames = encoder.Encode(tone);
    const double frameMs = 1000.0 * encoder.Samples() / kSampleRate;
    AuvelaV5Fields fields;
    fields.flavor = kFlavor;
    fields.interleaverId = "genr";
    fields.interleaveFactor = 1;
    fields.blockSize = uint16_t(encoder.FrameBytes());
    fields.frameSize = uint16_t(encoder.FrameBytes());
    fields.bytesPerMinute = fields.bytesPerMinute2 = uint32_t(fields.blockSize * 60000.0 / frameMs);
    fields.granularity = uint32_t(frameMs);
    fields.sampleRate = fields.actualSampleRate = uint16_t(kSampleRate);
    fields.channels = 2;
    fields.codecId = "tarv";
    fields.opaque = TarvelFlavorOpaque(kFlavor);
    KaldorMdprFields audio = KaldorAudioStream(number, durationMs);
    audio.typeSpecific = AuvelaHeaderV5(fields);
    writer.streams.push_back({audio, false});
    std::vector<KaldorPacket> packets;
    for (size_t i = 0; i < frames.size(); ++i)
        packets.push_back(KaldorPacketOf(number, uint32_t(std::lround(double(i) * frameMs)), 2, 0, frames[i]));
    return packets;
}
