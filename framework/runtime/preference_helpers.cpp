#include "framework/runtime/preference_helpers.h"

#include <cstdio>
#include <cstdlib>

#include "framework/runtime/factory_conveniences.h"

namespace {

// The preference's text, bounded by its buffer even when the NUL is missing.
QZRESULT ReadPrefText(IQZPreferences* pPrefs, const char* pszName, CQZString& strText)
{
    if (!pPrefs || !pszName)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(pPrefs->ReadPref(pszName, pBuffer)) || !pBuffer)
        return QZR_FAIL;
    uint8_t* pData = nullptr;
    uint32_t ulLength = 0;
    pBuffer->Get(pData, ulLength);
    strText = CQZString(reinterpret_cast<const char*>(pData), static_cast<int32_t>(ulLength));
    pBuffer->Release();
    return QZR_OK;
}

// Decimal conversion as the C library's: blanks, sign, digits; wraps to 32 bits.
QZRESULT ReadDecimal(IQZPreferences* pPrefs, const char* pszName, long long& llValue)
{
    CQZString strText;
    QZRESULT res = ReadPrefText(pPrefs, pszName, strText);
    if (QZ_SUCCEEDED(res))
        llValue = std::strtoll(strText, nullptr, 10);
    return res;
}

IQZPreferences* PrefsOf(IUnknown* pContext)
{
    void* pPrefs = nullptr;
    if (!pContext || QZ_FAILED(pContext->QueryInterface(IID_IQZPreferences, &pPrefs)))
        return nullptr;
    return static_cast<IQZPreferences*>(pPrefs);
}

template <class T>
QZRESULT ReadThroughContext(IUnknown* pContext, const char* pszName, T& value)
{
    IQZPreferences* pPrefs = PrefsOf(pContext);
    if (!pPrefs)
        return QZR_FAIL;
    QZRESULT res = ReadPrefUINT32(pPrefs, pszName, value);
    pPrefs->Release();
    return res;
}

}  // namespace

QZRESULT ReadPrefUINT32(IQZPreferences* pPrefs, const char* pszName, uint32_t& ulValue)
{
    long long llValue = 0;
    QZRESULT res = ReadDecimal(pPrefs, pszName, llValue);
    if (QZ_SUCCEEDED(res))
        ulValue = static_cast<uint32_t>(llValue);
    return res;
}

QZRESULT ReadPrefUINT16(IQZPreferences* pPrefs, const char* pszName, uint16_t& unValue)
{
    long long llValue = 0;
    QZRESULT res = ReadDecimal(pPrefs, pszName, llValue);
    if (QZ_SUCCEEDED(res))
        unValue = static_cast<uint16_t>(llValue);
    return res;
}

QZRESULT ReadPrefUINT8(IQZPreferences* pPrefs, const char* pszName, uint8_t& ucValue)
{
    long long llValue = 0;
    QZRESULT res = ReadDecimal(pPrefs, pszName, llValue);
    if (QZ_SUCCEEDED(res))
        ucValue = static_cast<uint8_t>(llValue);
    return res;
}

QZRESULT ReadPrefBOOL(IQZPreferences* pPrefs, const char* pszName, bool& bValue)
{
    long long llValue = 0;
    QZRESULT res = ReadDecimal(pPrefs, pszName, llValue);
    if (QZ_SUCCEEDED(res))
        bValue = static_cast<uint32_t>(llValue) != 0;
    return res;
}

QZRESULT ReadPrefFLOAT(IQZPreferences* pPrefs, const char* pszName, float& fValue)
{
    CQZString strText;
    QZRESULT res = ReadPrefText(pPrefs, pszName, strText);
    if (QZ_SUCCEEDED(res))
        fValue = static_cast<float>(std::strtod(strText, nullptr));
    return res;
}

QZRESULT ReadPrefCSTRING(IQZPreferences* pPrefs, const char* pszName, CQZString& strValue)
{
    return ReadPrefText(pPrefs, pszName, strValue);
}

QZRESULT ReadPrefUINT32Array(IQZPreferences* pPrefs, const char* pszName, uint32_t ulCount, uint32_t* pulValues)
{
    if (!pPrefs || !pszName || ulCount == 0 || !pulValues)
        return QZR_FAIL;
    for (uint32_t i = 0; i < ulCount; ++i) {
        CQZString strEntry;
        strEntry.Format("%s%lu", pszName, static_cast<unsigned long>(i));
        QZRESULT res = ReadPrefUINT32(pPrefs, strEntry, pulValues[i]);
        if (QZ_FAILED(res))
            return res;
    }
    return QZR_OK;
}

QZRESULT ReadPrefUINT32(IUnknown* pContext, const char* pszName, uint32_t& ulValue)
{
    return ReadThroughContext(pContext, pszName, ulValue);
}

QZRESULT ReadPrefBOOL(IUnknown* pContext, const char* pszName, bool& bValue)
{
    IQZPreferences* pPrefs = PrefsOf(pContext);
    if (!pPrefs)
        return QZR_FAIL;
    QZRESULT res = ReadPrefBOOL(pPrefs, pszName, bValue);
    pPrefs->Release();
    return res;
}

QZRESULT ReadPrefFLOAT(IUnknown* pContext, const char* pszName, float& fValue)
{
    IQZPreferences* pPrefs = PrefsOf(pContext);
    if (!pPrefs)
        return QZR_FAIL;
    QZRESULT res = ReadPrefFLOAT(pPrefs, pszName, fValue);
    pPrefs->Release();
    return res;
}

QZRESULT WritePrefCSTRING(IUnknown* pContext, const char* pszName, const CQZString& strValue)
{
    if (!pContext || !pszName)
        return QZR_INVALID_PARAMETER;
    void* pFactory = nullptr;
    QZRESULT res = pContext->QueryInterface(IID_IQZCommonClassFactory, &pFactory);
    if (QZ_FAILED(res))
        return res;
    static_cast<IQZCommonClassFactory*>(pFactory)->Release();
    void* pPrefs = nullptr;
    res = pContext->QueryInterface(IID_IQZPreferences, &pPrefs);
    if (QZ_FAILED(res))
        return res;
    IQZBuffer* pBuffer = nullptr;
    res = CreateBufferCCF(pBuffer, pContext);
    if (QZ_SUCCEEDED(res)) {
        res = pBuffer->Set(reinterpret_cast<const uint8_t*>(static_cast<const char*>(strValue)),
                           static_cast<uint32_t>(strValue.GetLength()) + 1);
        if (QZ_SUCCEEDED(res))
            res = static_cast<IQZPreferences*>(pPrefs)->WritePref(pszName, pBuffer);
        pBuffer->Release();
    }
    static_cast<IQZPreferences*>(pPrefs)->Release();
    return res;
}

QZRESULT WritePrefUINT32(IUnknown* pContext, const char* pszName, uint32_t ulValue)
{
    CQZString strValue;
    strValue.Format("%lu", static_cast<unsigned long>(ulValue));
    return WritePrefCSTRING(pContext, pszName, strValue);
}
