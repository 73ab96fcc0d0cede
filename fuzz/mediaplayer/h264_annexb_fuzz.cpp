// The H.264 converter on outside input: the first byte splits the input into an avcC and the access
// units that follow it (each prefixed by a one-byte size).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/HLSProxy/KZH264AnnexBConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t configSize = std::min<std::size_t>(data[0], size - 1);
    KZH264AnnexBConverter converter;
    std::string error;
    if (!converter.open(data + 1, configSize, &error)) return 0;
    std::vector<std::uint8_t> out;
    for (std::size_t at = 1 + configSize; at < size;) {
        const std::size_t unit = std::min<std::size_t>(data[at], size - at - 1);
        converter.convert(data + at + 1, unit, out, &error);
        at += 1 + unit;
    }
    return 0;
}
