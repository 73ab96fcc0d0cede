// The variable list of rule-book evaluation, its numbers rewritten inside the stored buffers.
#include "framework/sources/subscription_vars.h"

#include <cstdio>

#include "framework/runtime/factory_conveniences.h"

namespace {

constexpr uint32_t kVariableBufferSize = 128;

QZRESULT AddVariable(IQZValues* pVariables, const char* pszName, IUnknown* pContext)
{
    IQZBuffer* pBuffer = nullptr;
    QZRESULT result = CreateSizedBufferCCF(pBuffer, pContext, kVariableBufferSize, true, 0);
    if (QZ_SUCCEEDED(result))
        result = pVariables->SetPropertyCString(pszName, pBuffer);
    QZReleaseAndNull(pBuffer);
    return result;
}

// Formats into the property's stored buffer, bounded by its size and always terminated.
template <class T>
QZRESULT Rewrite(IQZValues* pVariables, const char* pszName, const char* pszFormat, T value)
{
    IQZBuffer* pBuffer = nullptr;
    QZRESULT result = pVariables->GetPropertyCString(pszName, pBuffer);
    if (QZ_FAILED(result) || !pBuffer)
        return QZ_FAILED(result) ? result : QZR_FAIL;
    if (pBuffer->GetSize() > 0 && pBuffer->GetBuffer())
        std::snprintf(reinterpret_cast<char*>(pBuffer->GetBuffer()), pBuffer->GetSize(), pszFormat, value);
    pBuffer->Release();
    return result;
}

} // namespace

QZRESULT QZSMUpdateSubscriptionVars(IUnknown* pContext, IQZValues*& pVariables, uint32_t ulBandwidth,
                                    bool bUpdateLoss, float fPacketLoss)
{
    if (!pVariables) {
        if (QZ_FAILED(CreateValuesCCF(pVariables, pContext)) || !pVariables) {
            pVariables = nullptr;
            return QZR_OUTOFMEMORY;
        }
        QZRESULT result = AddVariable(pVariables, "Bandwidth", pContext);
        if (QZ_SUCCEEDED(result) && bUpdateLoss)
            result = AddVariable(pVariables, "PacketLoss", pContext);
        if (QZ_FAILED(result))
            return result;
    }
    QZRESULT result = Rewrite(pVariables, "Bandwidth", "%ld", static_cast<long>(ulBandwidth));
    if (QZ_FAILED(result) || !bUpdateLoss)
        return result;
    return Rewrite(pVariables, "PacketLoss", "%0.3f", static_cast<double>(fPacketLoss));
}
