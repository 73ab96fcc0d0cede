/*
 * Supplies what sets the MPEG-4 audio renderer apart from its base class: creation, identity,
 * accepted MIME types and the format object for a stream. InstallMP4AudioRenderer puts the create
 * entry and the MIME list into the engine's factory table, and creation through that entry ends in
 * KDACreateInstance. Decoding and timing are left to the format object.
 */
#include "framework/renderers/audio/mp4_audio_renderer.h"

#include <cstring>
#include <new>

#include "framework/renderers/audio/mp4_audio_format.h"
#include "framework/engine/renderer_factories.h"
#include "framework/runtime/qz_buffer_interfaces.h"

// The closing nullptr marks the end of the list, as no count is handed out with it; new types go
// before it.
const char* const CMP4AudioRenderer::zm_pStreamMimeTypes[] = {
    "audio/X-TQ-3GPP-QCELP", "audio/QCELP",          "audio/x-ewlf-mpeg4-generic", "audio/X-TQ-QT-RAWAU",
    "audio/X-TQ-MP4-RAWAU",  "audio/MP4A-LATM",      "audio/mpeg4-simple-A2",      "audio/mpeg4-generic",
    "audio/X-QZ-AAC-GENERIC", "audio/X-QZ-AAC-ADTS", "audio/X-TQ-3GPP-AMR",        "audio/AMR",
    "audio/X-TQ-3GPP-AMR-WB", "audio/AMR-WB",        nullptr};

QZRESULT CMP4AudioRenderer::KDACreateInstance(IUnknown** ppOut)
{
    if (!ppOut)
        return QZR_FAIL;
    *ppOut = nullptr;
    auto* renderer = new (std::nothrow) CMP4AudioRenderer;
    if (!renderer)
        return QZR_OUTOFMEMORY;
    // This temporary reference keeps the object alive through QueryInterface. After the Release
    // below, only the caller's reference remains, or none if the query failed.
    renderer->AddRef();
    const QZRESULT res = renderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppOut));
    renderer->Release();
    if (QZ_FAILED(res))
        *ppOut = nullptr;
    return res;
}

QZRESULT CMP4AudioRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription,
                                          const char*& pszCopyright, const char*& pszMoreInfo, uint32_t& ulVersion)
{
    // The base call comes first so that the description and version set below replace its values.
    CAudioRenderer::GetPluginInfo(bLoadMultiple, pszDescription, pszCopyright, pszMoreInfo, ulVersion);
    pszDescription = "Tessolan MPEG-4 Audio Renderer Plugin";
    ulVersion = 0xA0004171;
    return QZR_OK;
}

QZRESULT CMP4AudioRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    CAudioRenderer::GetRendererInfo(ppMimeTypes, ulGranularity);
    ppMimeTypes = const_cast<const char**>(zm_pStreamMimeTypes);
    return QZR_OK;
}

CAudioFormat* CMP4AudioRenderer::CreateFormatObject(IQZValues* pHeader)
{
    IQZBuffer* mime = nullptr;
    if (pHeader && QZ_SUCCEEDED(pHeader->GetPropertyCString("MimeType", mime)) && mime) {
        if (GetStatistics() && strcmp(reinterpret_cast<const char*>(mime->GetBuffer()), "audio/x-ewlf-mpeg4-generic") == 0)
            GetStatistics()->UpdateEntry(AUDIO_STAT_NAME, "Auvela");
        mime->Release();
    }
    // The caller receives one reference to release, or null when allocation fails. A missing
    // header or MIME type doesn't prevent creation.
    auto* format = new (std::nothrow) CMP4AudioFormat(GetFactory(), this);
    if (format)
        format->AddRef();
    return format;
}

QZRESULT MP4AudioRendererCreateInstance(IUnknown*& pOut) { return CMP4AudioRenderer::KDACreateInstance(&pOut); }

void InstallMP4AudioRenderer()
{
    // Overwrites whatever renderer was installed before.
    QZGetRendererFactories().aud = MP4AudioRendererCreateInstance;
    QZGetRendererFactories().audMimeTypes = CMP4AudioRenderer::zm_pStreamMimeTypes;
}
