// ADTS headers from outside AudioSpecificConfigs, and the transport stream writer's AAC path behind them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/HLSProxy/KZADTSHeader.h"
#include "app/HLSProxy/KZMpegTSWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto header = KZADTSHeader::fromAudioSpecificConfig(data, size, &error);
    if (!header) return 0;
    KZMpegTSWriter writer;
    if (!writer.open({{KZMpegTSStreamKind::AAC, std::vector<std::uint8_t>(data, data + size)}}, &error)) return 0;
    writer.setOutput([](const std::uint8_t*, std::size_t) {});
    writer.writeAccessUnit(0, data, size, 0, 0, true, &error);
    return 0;
}
