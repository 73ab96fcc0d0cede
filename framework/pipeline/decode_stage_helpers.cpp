/*
 * Gives the decode-only stages stateless helpers for the span from plug-in to packet.
 * FindPluginForMime looks up and starts a plug-in and reports failures through
 * ReportPluginFailure; the copy functions and MakeOneStreamFileHeader fill outgoing headers, and
 * MakeStagePacket wraps decoded data. Objects given out carry a reference that the caller must
 * release, and the out pointers of the functions that make or find something are null after a
 * failure.
 */
#include "framework/pipeline/decode_stage_helpers.h"

#include <cstdio>
#include <cstring>

#include "framework/pipeline/header_metadata.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"

bool OptionBit(IQZValues* pOptions, const char* pszName)
{
    uint32_t ulValue = 0;
    return pOptions && QZ_SUCCEEDED(pOptions->GetPropertyULONG32(pszName, ulValue)) && ulValue != 0;
}

QZRESULT MakeOneStreamFileHeader(IQZValues* pInput, IUnknown* pContext, IQZValues*& pOut)
{
    pOut = nullptr;
    if (!pInput)
        return QZR_FAIL;
    QZRESULT res = CreateValuesCCF(pOut, pContext);
    // A success status without an object is turned into QZR_FAIL, so callers need not test for
    // both.
    if (QZ_FAILED(res) || !pOut)
        return QZ_FAILED(res) ? res : QZR_FAIL;
    pOut->SetPropertyULONG32("StreamCount", 1);
    pOut->SetPropertyULONG32("IsTessolanDataType", 0);
    IQZBuffer* pAudioFormat = nullptr;
    if (QZ_SUCCEEDED(pInput->GetPropertyCString("AudioFormat", pAudioFormat)) && pAudioFormat) {
        pOut->SetPropertyCString("AudioFormat", pAudioFormat);
        pAudioFormat->Release();
    }
    CopyKnownHeaderMetaData(pOut, pInput);
    return QZR_OK;
}

void ReportPluginFailure(IQZErrorMessages* pErrors, QZRESULT code, const char* pszWhat, const char* pszWord,
                         const std::string& mime)
{
    if (!pErrors)
        return;
    // The fixed text with "find" and "renderer" takes 46 characters, so 100 beyond the MIME type
    // is ample: for "audio/x-qz-wma" the buffer has 114 bytes and the text 60. Longer words are
    // cut by snprintf, and the else branch then trims to what was written.
    std::string text(mime.size() + 100, '\0');
    const int n = snprintf(text.data(), text.size(), "Failed to %s %s for Stream Mime-Type: %s", pszWord, pszWhat,
                           mime.c_str());
    if (n >= 0 && static_cast<size_t>(n) < text.size())
        text.resize(static_cast<size_t>(n));
    else
        text.resize(strlen(text.c_str()));
    pErrors->Report(3, code, 0, text.c_str(), nullptr);
}

namespace {

// The renderer's property interface, held, or null when there is no renderer or it does not offer
// one. The callers treat null as a source without properties.
IQZValues* RendererValues(IUnknown* pRenderer)
{
    IQZValues* pValues = nullptr;
    if (pRenderer && QZ_FAILED(pRenderer->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pValues))))
        pValues = nullptr;
    return pValues;
}

}  // namespace

void CopySourcePropertyCString(IQZValues* pTarget, const char* pszName, IQZValues* pFileHeader,
                               IQZValues* pStreamHeader, IUnknown* pRenderer)
{
    if (!pTarget)
        return;
    IQZValues* pRendererValues = RendererValues(pRenderer);
    // The order is the precedence: a value in the file header hides one in the stream header,
    // which hides the renderer's.
    IQZValues* sources[] = {pFileHeader, pStreamHeader, pRendererValues};
    for (IQZValues* pSource : sources) {
        IQZBuffer* pValue = nullptr;
        // A success that brings no buffer counts as absent, and the search moves on to the next
        // source.
        if (pSource && QZ_SUCCEEDED(pSource->GetPropertyCString(pszName, pValue)) && pValue) {
            pTarget->SetPropertyCString(pszName, pValue);
            pValue->Release();
            break;
        }
    }
    if (pRendererValues)
        pRendererValues->Release();
}

void CopySourcePropertyULONG32(IQZValues* pTarget, const char* pszName, IQZValues* pFileHeader,
                               IQZValues* pStreamHeader, IUnknown* pRenderer)
{
    if (!pTarget)
        return;
    IQZValues* pRendererValues = RendererValues(pRenderer);
    IQZValues* sources[] = {pFileHeader, pStreamHeader, pRendererValues};
    for (IQZValues* pSource : sources) {
        uint32_t ulValue = 0;
        // Presence decides, not the value: a 0 in the file header is copied and ends the search,
        // even if the stream header holds 3000.
        if (pSource && QZ_SUCCEEDED(pSource->GetPropertyULONG32(pszName, ulValue))) {
            pTarget->SetPropertyULONG32(pszName, ulValue);
            break;
        }
    }
    if (pRendererValues)
        pRendererValues->Release();
}

QZRESULT MakeStagePacket(IQZCommonClassFactory* pFactory, IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStream,
                         uint8_t unFlags, uint16_t unRule, IQZPacket*& pPacket)
{
    pPacket = nullptr;
    if (!pBuffer || !pFactory)
        return QZR_FAIL;
    // Kept in a local until Set has succeeded, so that a half-made packet is released here and the
    // caller sees null.
    IQZPacket* pMade = nullptr;
    QZRESULT res = pFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pMade));
    if (QZ_FAILED(res) || !pMade)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    res = pMade->Set(pBuffer, ulTime, unStream, unFlags, unRule);
    if (QZ_FAILED(res)) {
        pMade->Release();
        return res;
    }
    pPacket = pMade;
    return QZR_OK;
}

uint32_t ULONG32Or(IQZValues* pValues, const char* pszName, uint32_t ulFallback)
{
    // A property that is present with the value 0 gives 0, not the fallback.
    uint32_t ulValue = 0;
    if (pValues && QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulValue)))
        return ulValue;
    return ulFallback;
}

QZRESULT FindPluginForMime(IUnknown* pContext, IQZErrorMessages* pErrors, const char* pszWhat, const char* pszType,
                           const char* pszMimeKey, const std::string& mime, const char* pszStartWord,
                           IUnknown*& pInstance)
{
    pInstance = nullptr;
    if (!pContext)
        return QZR_FAIL;
    IQZPlugin2Handler* pHandler = nullptr;
    QZRESULT res = pContext->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&pHandler));
    if (QZ_FAILED(res) || !pHandler)
        return QZ_FAILED(res) ? res : QZR_NOINTERFACE;

    IUnknown* pFound = nullptr;
    // Two properties are matched, the plug-in type and the MIME key; the third name and value pair
    // stays unused.
    res = pHandler->FindPluginByProperties("PluginType", pszType, pszMimeKey, mime.c_str(), nullptr, nullptr, pFound);
    pHandler->Release();
    if (QZ_FAILED(res) || !pFound) {
        // Finding nothing can come with a success status, so a failure code is put in before it is
        // reported and returned.
        if (QZ_SUCCEEDED(res))
            res = QZR_FAIL;
        ReportPluginFailure(pErrors, res, pszWhat, "find", mime);
        return res;
    }

    IQZPlugin* pPlugin = nullptr;
    res = pFound->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pPlugin));
    if (QZ_SUCCEEDED(res) && pPlugin) {
        // Starting needs the IQZPlugin face for this one call; pFound keeps the instance alive
        // after that face is released.
        res = pPlugin->InitPlugin(pContext);
        pPlugin->Release();
    } else if (QZ_SUCCEEDED(res)) {
        res = QZR_NOINTERFACE;
    }
    if (QZ_FAILED(res)) {
        // A plug-in that did not start is let go here, and pInstance stays null.
        pFound->Release();
        ReportPluginFailure(pErrors, res, pszWhat, pszStartWord, mime);
        return res;
    }
    // The reference from the look-up passes to the caller, so there is no AddRef.
    pInstance = pFound;
    return QZR_OK;
}
