// Feeds arbitrary bytes to the parameter sniffers: the first byte tells how many of the following bytes are
// the stream's configuration (H.264 extradata, AAC AudioSpecificConfig); the rest is one packet.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/MediaSupport/KZAACSniffer.h"
#include "app/MediaSupport/KZH264Sniffer.h"
#include "app/MediaSupport/KZH264SnifferParser.h"
#include "app/MediaSupport/KZMP3Sniffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t configSize = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* config = data + 1;
    const std::uint8_t* packet = config + configSize;
    const std::size_t packetSize = size - 1 - configSize;
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    if (!parameters) return 0;

    KZH264Sniffer h264;
    h264.storeOriginalParameters(1, {1, 25});
    if (h264.decodeExtradata(config, configSize)) h264.exportToCodecParameters(parameters);
    h264.decodePacket(packet, packetSize, parameters);
    KZH264SnifferParser parser(1, {1, 25});
    parser.parse(parameters, packet, packetSize);

    KZAACSniffer aac;
    if (aac.initialize(44100, 2, config, configSize) == 0) {
        aac.decode(packet, packetSize);
        aac.decode(packet, packetSize);
        aac.exportToCodecParameters(parameters);
    }

    KZMP3Sniffer mp3;
    mp3.decode(packet, static_cast<int>(packetSize));
    mp3.exportToCodecParameters(parameters);

    avcodec_parameters_free(&parameters);
    return 0;
}
