// AMR and AMR-WB payloads over arbitrary bytes: the first byte picks the flavour, the mode
// (bandwidth-efficient, octet-aligned, CRCs, robust sorting, interleaving) and the channels; the
// rest is split into up to sixteen payloads by their length bytes, 0xFF reporting a loss.
// Every delivered block must be whole storage-form frames of valid types.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/renderers/audio/payload/amr_depack.h"

namespace {

uint32_t g_fuzzFlavor = 0;

void OnBlock(void*, uint32_t, const uint8_t* pBlock, uint32_t ulSize, bool)
{
    uint32_t at = 0;
    while (at < ulSize) {
        const uint32_t type = (pBlock[at] >> 3) & 15;
        if (CAMRFrameInfo::zm_frameBits[g_fuzzFlavor][type] == CAMRFrameInfo::kInvalid)
            abort();
        at += CAMRFrameInfo::StorageFrameSize(g_fuzzFlavor, type);
    }
    if (at != ulSize || ulSize == 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t setup = data[0];
    g_fuzzFlavor = setup & 1;
    AMRDepack depack;
    if (!depack.Init(g_fuzzFlavor, setup & 2, 0, 0, 0, 0, setup & 4, setup & 8, (setup & 16) ? 4 : 0, 0,
                     1 + (setup >> 5) % 6, &OnBlock, nullptr))
        abort();
    depack.SetTSSampleRate(g_fuzzFlavor ? 16000 : 8000);
    size_t pos = 1;
    for (int i = 0; i < 16 && pos < size; ++i) {
        const uint8_t control = data[pos++];
        if (control == 0xFF) {
            depack.OnLoss(1 + i % 3);
            continue;
        }
        const size_t length = std::min<size_t>(control, size - pos);
        depack.OnPacket(uint32_t(i) * 320, data + pos, uint32_t(length));
        pos += length;
    }
    depack.Flush();
    return 0;
}
