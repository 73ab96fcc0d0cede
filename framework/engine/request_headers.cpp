#include "framework/engine/request_headers.h"

#include <cstring>
#include <memory>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/platform_version.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_cipher.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_string.h"

namespace {

// The registry string as text; empty when it cannot be read.
CQZString ReadRegistryText(IQZRegistry* pRegistry, const char* pszName)
{
    CQZString text;
    IQZBuffer* buffer = nullptr;
    if (QZ_SUCCEEDED(pRegistry->GetStrByName(pszName, buffer)) && buffer && buffer->GetBuffer())
        text = CQZString(reinterpret_cast<const char*>(buffer->GetBuffer()), static_cast<int32_t>(strnlen(
                             reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize())));
    QZReleaseAndNull(buffer);
    return text;
}

bool HasTextHeader(IQZValues* pHeaders, const char* pszName)
{
    IQZBuffer* existing = nullptr;
    const bool present = QZ_SUCCEEDED(pHeaders->GetPropertyCString(pszName, existing)) && existing;
    QZReleaseAndNull(existing);
    return present;
}

// Sets the text header unless present or the text is empty; QZR_OUTOFMEMORY when its buffer
// cannot be made.
QZRESULT SetTextHeaderIfAbsent(IQZValues* pHeaders, const char* pszName, const char* pszText,
                               IQZCommonClassFactory* pFactory)
{
    if (!pszText || !*pszText || HasTextHeader(pHeaders, pszName))
        return QZR_OK;
    IQZBuffer* buffer = nullptr;
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZBuffer, reinterpret_cast<void**>(&buffer), pFactory)) || !buffer)
        return QZR_OUTOFMEMORY;
    QZRESULT res = buffer->Set(reinterpret_cast<const uint8_t*>(pszText), static_cast<uint32_t>(std::strlen(pszText) + 1));
    if (QZ_SUCCEEDED(res))
        res = pHeaders->SetPropertyCString(pszName, buffer);
    buffer->Release();
    return QZ_FAILED(res) ? QZR_OUTOFMEMORY : QZR_OK;
}

} // namespace

QZRESULT SetRequest(const char* pszURL, bool bIsAltURL, IQZPreferences* pPreferences, IQZRegistry* pRegistry,
                    IQZValues* pExtraHeaders, IQZCommonClassFactory* pClassFactory, IQZRequest*& pRequest)
{
    if (!pClassFactory)
        return QZR_FAIL;
    if (!pRequest) {
        if (QZ_FAILED(CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), pClassFactory)) ||
            !pRequest) {
            pRequest = nullptr;
            return QZR_OUTOFMEMORY;
        }
    }
    pRequest->SetURL(pszURL);

    CQZString bandwidth;
    bool bAllowAuthID = false;
    if (pPreferences) {
        ReadPrefCSTRING(pPreferences, "Bandwidth", bandwidth);
        ReadPrefBOOL(pPreferences, "AllowAuthID", bAllowAuthID);
    }

    CQZString clientId;
    CQZString region;
    CQZString language;
    if (pRegistry) {
        clientId = ReadRegistryText(pRegistry, "ApplicationData.Vovezo");
        region = ReadRegistryText(pRegistry, "ApplicationData.RegionData");
        language = ReadRegistryText(pRegistry, "ApplicationData.Language");
    } else {
        _QZVERSIONINFO version{};
        QZGetWinVer(&version);
        clientId = QZGetVerEncodedName(&version, "rovo32", "10.0.0.19915", "EN", "TQ01");
    }

    CQZString guid(QZ_ZERO_GUID_TEXT);
    CQZString scrambled;
    if (pPreferences && bAllowAuthID && QZ_SUCCEEDED(ReadPrefCSTRING(pPreferences, "Dizera", scrambled))) {
        std::unique_ptr<char[]> plain(DeCipher(scrambled));
        if (plain)
            guid = plain.get();
    }

    // A new header set goes to the request at once, so that what was set before a failure
    // stays with the request.
    IQZValues* headers = nullptr;
    pRequest->GetRequestHeaders(headers);
    if (!headers) {
        if (QZ_FAILED(CreateInstanceCCF(IID_IQZValues, reinterpret_cast<void**>(&headers), pClassFactory)) ||
            !headers)
            return QZR_OUTOFMEMORY;
        pRequest->SetRequestHeaders(headers);
    }

    headers->SetPropertyULONG32("IsAltURL", bIsAltURL ? 1 : 0);
    struct TextHeader {
        const char* name;
        const char* text;
    };
    const TextHeader texts[] = {
        {"Bandwidth", bandwidth},
        {"Language", language},
        {"RegionData", region},
        {"ClientID", clientId},
        {"GUID", guid},
        {"SupportsMaximumASMBandwidth", "1"},
    };
    QZRESULT res = QZR_OK;
    for (const TextHeader& header : texts) {
        res = SetTextHeaderIfAbsent(headers, header.name, header.text, pClassFactory);
        if (QZ_FAILED(res))
            break;
    }
    if (QZ_SUCCEEDED(res))
        CQZHeader::mergeHeaders(headers, pExtraHeaders);
    headers->Release();
    return res;
}
