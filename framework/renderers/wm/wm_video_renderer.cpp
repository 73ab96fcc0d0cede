#include "framework/renderers/wm/wm_video_renderer.h"

#include <cmath>
#include <new>

#include "framework/renderers/wm/wm_video_format.h"

const char* const CWMVideoRenderer::m_ppszStreamMimeTypes[] = {"video/x-qz-wmv", nullptr};

QZRESULT CWMVideoRenderer::KDACreateInstance(IUnknown** ppOut)
{
    if (!ppOut)
        return QZR_FAIL;
    *ppOut = nullptr;
    auto* renderer = new (std::nothrow) CWMVideoRenderer;
    if (!renderer)
        return QZR_OUTOFMEMORY;
    renderer->AddRef();
    const QZRESULT res = renderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppOut));
    renderer->Release();
    return res;
}

QZRESULT WMVRenderCreateInstance(IUnknown*& pOut) { return CWMVideoRenderer::KDACreateInstance(&pOut); }

CWMVideoRenderer::~CWMVideoRenderer()
{
    if (m_pOutputAllocator)
        m_pOutputAllocator->Release();
}

QZRESULT CWMVideoRenderer::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                         const char*& pszMoreInfo, uint32_t& ulVersion)
{
    const QZRESULT res = CVideoRenderer::GetPluginInfo(bLoadMultiple, pszDescription, pszCopyright, pszMoreInfo, ulVersion);
    if (QZ_SUCCEEDED(res)) {
        pszDescription = "Tessolan Windows Media Video Renderer Plugin";
        pszCopyright = kWMRightsNotice;
        ulVersion = 0xA0002E3C;
    }
    return res;
}

QZRESULT CWMVideoRenderer::GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity)
{
    const QZRESULT res = CVideoRenderer::GetRendererInfo(ppMimeTypes, ulGranularity);
    ppMimeTypes = const_cast<const char**>(m_ppszStreamMimeTypes);
    return res;
}

CVideoFormat* CWMVideoRenderer::CreateFormatObject(IQZValues*)
{
    return new (std::nothrow) CWMVideoFormat(classFactory, this);
}

void CWMVideoRenderer::SetupBitmapDefaults(IQZValues* pHeader, QZBitmapInfoHeader& bitmap)
{
    CVideoRenderer::SetupBitmapDefaults(pHeader, bitmap);
    bitmap.bitCount = 12;
    bitmap.compression = kFourCC_I420;
    const uint64_t bits = uint64_t(uint32_t(bitmap.width)) * uint32_t(bitmap.height) * 12;
    bitmap.imageSize = uint32_t((bits + 7) / 8);
}

QZRESULT CWMVideoRenderer::EndStream()
{
    // The base frees the frame on display with the stream.
    CVideoRenderer::EndStream();
    return QZR_OK;
}

QZRESULT CWMVideoRenderer::GetOutputAllocator(IQZ20MemoryAllocator** ppAllocator)
{
    if (!ppAllocator || !m_pOutputAllocator)
        return QZR_FAIL;
    m_pOutputAllocator->AddRef();
    *ppAllocator = m_pOutputAllocator;
    return QZR_OK;
}

QZRESULT CWMVideoRenderer::SetOutputAllocator(IQZ20MemoryAllocator* pAllocator)
{
    if (!pAllocator)
        return QZR_FAIL;
    pAllocator->AddRef();
    if (m_pOutputAllocator)
        m_pOutputAllocator->Release();
    m_pOutputAllocator = pAllocator;
    return QZR_OK;
}

QZRESULT CWMVideoRenderer::GetCurrentPushdown(uint32_t& ulPushdownMs, uint32_t& ulNumFrames)
{
    const QZRESULT res = BasePushdown(ulPushdownMs, ulNumFrames);
    const double ratio = m_dDecodeTimeRatio.load();
    if (ratio == 0.0) {
        ulPushdownMs = 0;
        ulNumFrames = 0;
    } else if (ratio >= 0.5 && ratio < 1.0) {
        // Decoding close to play-back speed: a short pushdown is not trusted.
        const auto threshold = uint32_t((ratio - 0.5) * 2 * 800 + 400);
        if (ulPushdownMs < threshold) {
            ulPushdownMs = 0;
            ulNumFrames = 0;
        }
    } else if (ratio >= 1.0 || std::isnan(ratio)) {
        if (ulPushdownMs < 1200)
            ulPushdownMs = 0;
    }
    return res;
}
