// SDP descriptions over arbitrary text through the stream-description plug-in: the headers
// handed out are walked and released, and each stream's rule book is subscribed at a few
// bandwidths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/engine/asm/subscription_vars.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/sources/sdp_stream_description.h"

// Creates the stream-description object, initialises it with a context and has GetValues turn the
// input into an array of headers. On success the array is checked, queried for bandwidth
// thresholds and freed here; on failure only the objects and the text buffer are released.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* pContext = new CQZMiniCCF;
    pContext->AddRef();
    IUnknown* pObject = nullptr;
    SDP_QZCREATEINSTANCE(&pObject);
    IQZStreamDescription* pDescription = nullptr;
    pObject->QueryInterface(IID_IQZStreamDescription, reinterpret_cast<void**>(&pDescription));
    static_cast<CSDPStreamDescription*>(pDescription)->InitPlugin(pContext);

    auto* pText = new CQZBuffer;
    pText->AddRef();
    pText->Set(data, static_cast<uint32_t>(size));
    uint16_t usCount = 0;
    IQZValues** ppValues = nullptr;
    if (QZ_SUCCEEDED(pDescription->GetValues(pText, usCount, ppValues))) {
        if (usCount < 1 || !ppValues)
            std::abort();
        uint32_t ulCount = 0;
        // The first call passes no array and obtains the count that sizes the vector for the
        // second. A count of 4096 or more skips the second call, which bounds the allocation.
        if (QZ_SUCCEEDED(QZASMGetSourceBwThresholdInfo(pContext, ppValues, usCount, nullptr, ulCount)) && ulCount < 4096) {
            std::vector<float> thresholds(ulCount + 1);
            QZASMGetSourceBwThresholdInfo(pContext, ppValues, usCount, thresholds.data(), ulCount);
        }
        // The headers and the array are both released by this caller, headers first, because
        // delete[] discards the only pointers to them.
        for (uint16_t i = 0; i < usCount; ++i)
            ppValues[i]->Release();
        delete[] ppValues;
    }
    pText->Release();
    pDescription->Release();
    pObject->Release();
    pContext->Release();
    return 0;
}
