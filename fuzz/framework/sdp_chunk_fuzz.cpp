// SDP chunks over arbitrary text in every context, with and without collecting.
#include <cstddef>
#include <cstdint>

#include "framework/runtime/mini_ccf.h"
#include "framework/sources/sdp_chunk_parser.h"

// Parses the same text twice for each context number, first without and then with collecting,
// starting each call from a null header and releasing what it leaves there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* pFactory = new CQZMiniCCF;
    pFactory->AddRef();
    const char* pText = reinterpret_cast<const char*>(data);
    // Runs one past kSDPChunkLast to try an out-of-range context too.
    for (uint32_t ulContext = 0; ulContext <= kSDPChunkLast + 1; ++ulContext) {
        for (bool bCollect : {false, true}) {
            IQZValues* pHeader = nullptr;
            SDPParseChunk(pText, static_cast<uint32_t>(size), pHeader, pFactory, ulContext, bCollect);
            QZReleaseAndNull(pHeader);
        }
    }
    pFactory->Release();
    return 0;
}
