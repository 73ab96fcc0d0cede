/*
 * Gives the base audio renderer its Windows Media identity and creates it for the engine. The base
 * class answers the plug-in and renderer queries first, then the fields that differ are
 * overwritten here. The format object is built around the renderer itself and handed out with one
 * reference.
 */
#include "framework/renderers/wm/wm_audio_renderer.h"

#include <new>

#include "framework/renderers/wm/wm_audio_format.h"
#include "framework/renderers/wm/wm_video_renderer.h"

const char* const CWMAudioRenderer::m_ppszStreamMimeType[] = {"audio/x-qz-wma", nullptr};

QZRESULT CWMAudioRenderer::KDACreateInstance(IUnknown** ppOut)
{
    if (!ppOut)
        return QZR_FAIL;
    *ppOut = nullptr;
    auto* renderer = new (std::nothrow) CWMAudioRenderer;
    if (!renderer)
        return QZR_OUTOFMEMORY;
    // Holding a reference across the query means the Release below destroys the renderer if the
    // query fails, and leaves just the caller's reference if it succeeds.
    renderer->AddRef();
    const QZRESULT res = renderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppOut));
    renderer->Release();
    return res;
}

QZRESULT WMARenderCreateInstance(IUnknown*& pOut) { return CWMAudioRenderer::KDACreateInstance(&pOut); }

QZRESULT CWMAudioRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                         const char*& pszMoreInfo, uint32_t& ulVersion)
{
    const QZRESULT res = CAudioRenderer::GetPluginInfo(bLoadMultiple, pszDescription, pszCopyright, pszMoreInfo, ulVersion);
    if (QZ_SUCCEEDED(res)) {
        pszDescription = "Tessolan Windows Media Audio Renderer Plugin";
        pszCopyright = kWMRightsNotice;
        ulVersion = 0xA0002ECE;
    }
    return res;
}

QZRESULT CWMAudioRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    const QZRESULT res = CAudioRenderer::GetRendererInfo(ppMimeTypes, ulGranularity);
    // The base call supplies the granularity; its MIME list is replaced whatever it returned.
    ppMimeTypes = const_cast<const char**>(m_ppszStreamMimeType);
    return res;
}

CAudioFormat* CWMAudioRenderer::CreateFormatObject(IQZValues*)
{
    IQZCommonClassFactory* factory = nullptr;
    if (GetContext())
        GetContext()->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
    // The factory is still null when there is no context, and is passed on that way.
    auto* format = new (std::nothrow) CWMAudioFormat(factory, this);
    if (factory)
        factory->Release();
    if (format)
        format->AddRef();
    return format;
}
