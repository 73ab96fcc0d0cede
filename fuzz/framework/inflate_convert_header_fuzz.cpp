// Packed headers of the data revert controller over arbitrary bytes: unpacking never reads
// outside the buffer, and every string entry it makes is terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/engine/data_revert_controller.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"

// The controller unpacks a buffer filled from the input and the entries it returns are walked as
// strings; a null result skips the walk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* pContext = new CQZMiniCCF;
    pContext->AddRef();
    auto* pController = new DataRevertController(pContext);
    pController->AddRef();
    IQZBuffer* pBuffer = nullptr;
    // Empty input takes the call without data, so the controller also meets a buffer that was
    // never filled.
    if (size == 0)
        CreateBufferCCF(pBuffer, pContext);
    else
        CreateAndSetBufferCCF(pBuffer, data, static_cast<uint32_t>(size), pContext);
    if (IQZValues* pValues = pController->InflateConvertHeader(pBuffer)) {
        const char* pszName = nullptr;
        IQZBuffer* pText = nullptr;
        for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pText); QZ_SUCCEEDED(res);
             res = pValues->GetNextPropertyCString(pszName, pText)) {
            // The size is tested first because with 0 there is no last byte for GetSize() - 1 to
            // index.
            if (pText->GetSize() == 0 || pText->GetBuffer()[pText->GetSize() - 1] != 0)
                std::abort();
            // Drops this entry's reference before the next step overwrites pText.
            pText->Release();
        }
        pValues->Release();
    }
    QZReleaseAndNull(pBuffer);
    pController->Release();
    pContext->Release();
    return 0;
}
