#include "framework/runtime/buffer_helpers.h"

#include <cstring>

#include "framework/runtime/big_endian.h"

namespace {

IQZCommonClassFactory* FactoryOfContext(IUnknown* pContext, QZRESULT& res)
{
    void* pFactory = nullptr;
    res = pContext->QueryInterface(IID_IQZCommonClassFactory, &pFactory);
    return QZ_SUCCEEDED(res) ? static_cast<IQZCommonClassFactory*>(pFactory) : nullptr;
}

IQZBuffer* NewBuffer(IQZCommonClassFactory* pFactory, QZRESULT& res)
{
    void* pBuffer = nullptr;
    res = pFactory->CreateInstance(IID_IQZBuffer, &pBuffer);
    return QZ_SUCCEEDED(res) ? static_cast<IQZBuffer*>(pBuffer) : nullptr;
}

}  // namespace

QZRESULT PXUtilities::GetNullTerminatedBuffer(IUnknown* pContext, IQZBuffer* pBuffer, IQZBuffer*& pOut)
{
    if (!pContext || !pBuffer)
        return QZR_FAIL;
    const uint32_t ulSize = pBuffer->GetSize();
    if (ulSize > 0 && pBuffer->GetBuffer()[ulSize - 1] == 0) {
        pBuffer->AddRef();
        pOut = pBuffer;
        return QZR_OK;
    }
    QZRESULT res = QZR_OK;
    IQZCommonClassFactory* pFactory = FactoryOfContext(pContext, res);
    if (!pFactory)
        return res;
    IQZBuffer* pNew = NewBuffer(pFactory, res);
    pFactory->Release();
    if (!pNew)
        return res;
    res = pNew->SetSize(ulSize + 1);
    if (QZ_FAILED(res)) {
        pNew->Release();
        return res;
    }
    if (ulSize)
        std::memcpy(pNew->GetBuffer(), pBuffer->GetBuffer(), ulSize);
    pNew->GetBuffer()[ulSize] = 0;
    pOut = pNew;
    return QZR_OK;
}

QZRESULT AddToAutoUpgradeCollection(const char* pszComponent, IUnknown* pContext)
{
    if (!pszComponent || !*pszComponent || !pContext)
        return QZR_FAIL;
    void* pOut = nullptr;
    if (QZ_FAILED(pContext->QueryInterface(IID_IQZUpgradeCollection, &pOut)))
        return QZR_FAIL;
    auto* pCollection = static_cast<IQZUpgradeCollection*>(pOut);
    QZRESULT res = QZR_OK;
    IQZCommonClassFactory* pFactory = FactoryOfContext(pContext, res);
    IQZBuffer* pName = pFactory ? NewBuffer(pFactory, res) : nullptr;
    QZReleaseAndNull(pFactory);
    if (!pName) {
        pCollection->Release();
        return QZR_FAIL;
    }
    res = pName->Set(reinterpret_cast<const uint8_t*>(pszComponent),
                     static_cast<uint32_t>(std::strlen(pszComponent) + 1));
    if (QZ_SUCCEEDED(res))
        res = pCollection->Add(0, pName, 0, 0);
    pName->Release();
    pCollection->Release();
    return res;
}

QZRESULT PackedValues::unpack(uint8_t* pTag, const uint8_t* pData, uint32_t ulLength, IQZValues* pValues,
                              IQZCommonClassFactory* pFactory)
{
    if (!pData || !pValues || ulLength < 12)
        return QZR_FAIL;
    if (pTag)
        std::memcpy(pTag, pData, 4);
    const uint32_t ulCount = QZReadBE32(pData + 8);
    const uint8_t* p = pData + 12;
    const uint8_t* const pEnd = pData + ulLength;
    for (uint32_t i = 0; i < ulCount; ++i) {
        if (pEnd - p < 2)
            return QZR_FAIL;
        const uint8_t ucKind = p[0];
        const uint8_t ucNameLength = p[1];
        const auto* pszName = reinterpret_cast<const char*>(p + 2);
        p += 2;
        if (pEnd - p < ucNameLength + 2 || !std::memchr(pszName, 0, ucNameLength))
            return QZR_FAIL;
        p += ucNameLength;
        const uint32_t ulValueLength = (uint32_t{p[0]} << 8) | p[1];
        const uint8_t* pValue = p + 2;
        if (static_cast<uint32_t>(pEnd - pValue) < ulValueLength)
            return QZR_FAIL;
        p = pValue + ulValueLength;
        if (ucKind == 0) {
            if (pEnd - pValue < 4)
                return QZR_FAIL;
            pValues->SetPropertyULONG32(pszName, QZReadBE32(pValue));
        } else if ((ucKind == 1 || ucKind == 2) && pFactory) {
            QZRESULT res = QZR_OK;
            IQZBuffer* pBuffer = NewBuffer(pFactory, res);
            if (!pBuffer)
                return res;
            res = pBuffer->Set(pValue, ulValueLength);
            if (QZ_SUCCEEDED(res))
                pValues->SetPropertyCString(pszName, pBuffer);
            pBuffer->Release();
        }
    }
    return QZR_OK;
}
