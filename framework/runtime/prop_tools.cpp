#include "framework/runtime/prop_tools.h"

#include <string>

#include "framework/runtime/qz_guids.h"

namespace {

enum class PropertyKind { Number, CString, Buffer };

void Remove(QZRESULT& res, IQZValues* pValues, const char* pszName, PropertyKind kind)
{
    if (QZ_FAILED(res))
        return;
    if (!pszName || !pValues) {
        res = QZR_INVALID_PARAMETER;
        return;
    }
    IQZValuesRemove* pRemove = nullptr;
    res = pValues->QueryInterface(IID_IQZValuesRemove, reinterpret_cast<void**>(&pRemove));
    if (QZ_FAILED(res))
        return;
    switch (kind) {
    case PropertyKind::Number:
        res = pRemove->RemoveULONG32(pszName);
        break;
    case PropertyKind::CString:
        res = pRemove->RemoveCString(pszName);
        break;
    case PropertyKind::Buffer:
        res = pRemove->RemoveBuffer(pszName);
        break;
    }
    pRemove->Release();
}

std::string Companion(const char* pszName)
{
    return std::string(pszName) + PropTools::kTextEncodingSuffix;
}

} // namespace

namespace PropTools {

void RemovePropertyULONG32(QZRESULT& res, IQZValues* pValues, const char* pszName)
{
    Remove(res, pValues, pszName, PropertyKind::Number);
}

void RemovePropertyCString(QZRESULT& res, IQZValues* pValues, const char* pszName)
{
    Remove(res, pValues, pszName, PropertyKind::CString);
}

void RemovePropertyBuffer(QZRESULT& res, IQZValues* pValues, const char* pszName)
{
    Remove(res, pValues, pszName, PropertyKind::Buffer);
    if (QZ_SUCCEEDED(res))
        RemovePropertyULONG32(res, pValues, Companion(pszName).c_str());
}

QZRESULT RemovePropertyULONG32(IQZValues* pValues, const char* pszName)
{
    QZRESULT res = QZR_OK;
    RemovePropertyULONG32(res, pValues, pszName);
    return res;
}

QZRESULT RemovePropertyBuffer(IQZValues* pValues, const char* pszName)
{
    QZRESULT res = QZR_OK;
    RemovePropertyBuffer(res, pValues, pszName);
    return res;
}

void CopyPropertyULONG32(QZRESULT& res, IQZValues* pTarget, IQZValues* pSource, const char* pszName,
                         bool bRemoveIfAbsent)
{
    if (QZ_FAILED(res) || !pszName)
        return;
    res = QZR_OK;
    uint32_t ulValue = 0;
    if (QZ_SUCCEEDED(pSource->GetPropertyULONG32(pszName, ulValue)))
        res = pTarget->SetPropertyULONG32(pszName, ulValue);
    else if (bRemoveIfAbsent)
        RemovePropertyULONG32(res, pTarget, pszName);
}

void CopyPropertyCString(QZRESULT& res, IQZValues* pTarget, IQZValues* pSource, const char* pszName,
                         bool bRemoveIfAbsent)
{
    if (QZ_FAILED(res) || !pszName)
        return;
    res = QZR_OK;
    IQZBuffer* pBuffer = nullptr;
    if (QZ_SUCCEEDED(pSource->GetPropertyCString(pszName, pBuffer)) && pBuffer) {
        res = pTarget->SetPropertyCString(pszName, pBuffer);
        pBuffer->Release();
    } else if (bRemoveIfAbsent) {
        RemovePropertyCString(res, pTarget, pszName);
    }
}

void CopyPropertyBuffer(QZRESULT& res, IQZValues* pTarget, IQZValues* pSource, const char* pszName,
                        bool bRemoveIfAbsent)
{
    if (QZ_FAILED(res) || !pszName)
        return;
    res = QZR_OK;
    IQZBuffer* pBuffer = nullptr;
    if (QZ_SUCCEEDED(pSource->GetPropertyBuffer(pszName, pBuffer)) && pBuffer) {
        res = pTarget->SetPropertyBuffer(pszName, pBuffer);
        pBuffer->Release();
        uint32_t ulEncoding = 0;
        const std::string companion = Companion(pszName);
        if (QZ_SUCCEEDED(res) && QZ_SUCCEEDED(pSource->GetPropertyULONG32(companion.c_str(), ulEncoding)))
            res = pTarget->SetPropertyULONG32(companion.c_str(), ulEncoding);
    } else if (bRemoveIfAbsent) {
        RemovePropertyBuffer(res, pTarget, pszName);
    }
}

bool CopyPropertyULONG32(uint32_t& ulValue, IQZValues* pSource, const char* pszName)
{
    ulValue = 0;
    if (!pszName || !pSource)
        return false;
    if (QZ_SUCCEEDED(pSource->GetPropertyULONG32(pszName, ulValue)))
        return true;
    ulValue = 0;
    return false;
}

void CopyPropertyULONG32(IQZValues* pTarget, bool bValid, uint32_t ulValue, const char* pszName,
                         bool bRemoveIfInvalid)
{
    if (!pszName || !pTarget)
        return;
    if (bValid) {
        pTarget->SetPropertyULONG32(pszName, ulValue);
    } else if (bRemoveIfInvalid) {
        QZRESULT res = QZR_OK;
        RemovePropertyULONG32(res, pTarget, pszName);
    }
}

} // namespace PropTools
