// LATM over arbitrary bytes: the first byte gives the length of an out-of-band StreamMuxConfig
// (0: in-band configurations only) taken from the bytes after it; the rest is split into up to
// sixteen packets by their length bytes, whose top bit is the marker and 0xFF a loss. Delivered
// payloads must lie in the element they came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/renderers/audio/payload/latm_depack.h"

namespace {

void OnPayload(void*, uint32_t, const uint8_t* pPayload, uint32_t ulLength, bool)
{
    if (ulLength > MP4LATMDepack::kMaxElementBytes || (ulLength && !pPayload))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t configLength = std::min<size_t>(data[0], size - 1);
    MP4LATMDepack depack;
    if (!depack.Init(0, 0, 0, configLength == 0, data + 1, uint32_t(configLength), &OnPayload, nullptr))
        return 0;
    depack.SetFrameDuration(1024);
    const uint8_t* config = nullptr;
    uint32_t length = 0;
    if (depack.GetCodecConfig(config, length) && length && !config)
        abort();
    size_t pos = 1 + configLength;
    for (int i = 0; i < 16 && pos < size; ++i) {
        const uint8_t control = data[pos++];
        if (control == 0xFF) {
            depack.OnLoss(1);
            continue;
        }
        const size_t chunk = std::min<size_t>(control & 0x7F, size - pos) * 4;
        const size_t take = std::min(chunk, size - pos);
        depack.OnPacket(uint32_t(i) * 1024, data + pos, uint32_t(take), (control & 0x80) != 0);
        pos += take;
    }
    return 0;
}
