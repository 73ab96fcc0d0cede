#include "framework/engine/renderer_factories.h"

#include <strings.h>

#include "framework/codecs/audio/stream_param.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"

QZRendererFactories QZDefaultRendererFactories()
{
    QZRendererFactories factories;
    factories.readOneEWHeader = [](const uint8_t* pData, uint32_t ulLength) {
        CStreamParam param;
        return QZ_SUCCEEDED(param.ReadOneEWHeader(pData, ulLength)) ? param.codecId : std::string();
    };
    return factories;
}

QZRendererFactories& QZGetRendererFactories()
{
    static QZRendererFactories factories = QZDefaultRendererFactories();
    return factories;
}

namespace {

QZRESULT CallHook(const QZRendererFactories::CreateInstance& hook, IUnknown*& pOut)
{
    pOut = nullptr;
    if (!hook)
        return QZR_NOTIMPL;
    const QZRESULT res = hook(pOut);
    if (QZ_FAILED(res) && pOut) {
        pOut->Release();
        pOut = nullptr;
    }
    return QZ_SUCCEEDED(res) && !pOut ? QZR_FAIL : res;
}

// The codec identifier in a stream header's "OpaqueData", empty without one.
std::string AudioFamilyCodec(IQZValues* pHeader)
{
    const auto& reader = QZGetRendererFactories().readOneEWHeader;
    IQZBuffer* opaque = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyBuffer("OpaqueData", opaque)) || !opaque)
        return {};
    std::string codec = reader ? reader(opaque->GetBuffer(), opaque->GetSize()) : std::string();
    opaque->Release();
    return codec;
}

QZRESULT CreateAudioFamilyRenderer(IQZValues* pHeader, IUnknown*& pOut)
{
    if (AudioFamilyCodec(pHeader) != "ewac")
        return EWRENDER_QZCREATEINSTANCE(pOut);
    pOut = nullptr;
    const auto& newHwRenderer = QZGetRendererFactories().newHwRenderer;
    IUnknown* renderer = newHwRenderer ? newHwRenderer() : nullptr;
    if (!renderer)
        return newHwRenderer ? QZR_OUTOFMEMORY : QZR_NOTIMPL;
    renderer->AddRef();
    const QZRESULT res = renderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pOut));
    renderer->Release();
    if (QZ_FAILED(res))
        pOut = nullptr;
    return res;
}

// The MPEG-4 audio renderer, or the last plug-in of the factory the create entry gives.
QZRESULT CreateMpeg4AudioRenderer(IUnknown*& pOut)
{
    IUnknown* made = nullptr;
    QZRESULT res = AUD_QZCREATEINSTANCE(made);
    pOut = nullptr;
    if (QZ_FAILED(res))
        return res;
    IQZPluginFactory* factory = nullptr;
    if (QZ_FAILED(made->QueryInterface(IID_IQZPluginFactory, reinterpret_cast<void**>(&factory))) || !factory) {
        pOut = made;
        return QZR_OK;
    }
    const uint16_t count = factory->GetNumPlugins();
    res = factory->GetPlugin(static_cast<uint16_t>(count - 1), pOut);
    factory->Release();
    made->Release();
    if (QZ_SUCCEEDED(res) && pOut)
        return QZR_OK;
    if (pOut) {
        pOut->Release();
        pOut = nullptr;
    }
    return QZ_FAILED(res) ? res : QZR_FAIL;
}

} // namespace

QZRESULT SMMRENDER_QZCREATEINSTANCE(IUnknown*& pOut) { return CallHook(QZGetRendererFactories().smmRender, pOut); }
QZRESULT EWRENDER_QZCREATEINSTANCE(IUnknown*& pOut) { return CallHook(QZGetRendererFactories().ewRender, pOut); }
QZRESULT TWX_QZCREATEINSTANCE(IUnknown*& pOut) { return CallHook(QZGetRendererFactories().twx, pOut); }
QZRESULT IMGMAPRENDER_QZCREATEINSTANCE(IUnknown*& pOut) { return CallHook(QZGetRendererFactories().imgMapRender, pOut); }
QZRESULT WMARENDER_QZCREATEINSTANCE(IUnknown*& pOut) { return CallHook(QZGetRendererFactories().wmaRender, pOut); }
QZRESULT WMVRENDER_QZCREATEINSTANCE(IUnknown*& pOut) { return CallHook(QZGetRendererFactories().wmvRender, pOut); }
QZRESULT AUD_QZCREATEINSTANCE(IUnknown*& pOut) { return CallHook(QZGetRendererFactories().aud, pOut); }

QZRESULT QZCreateRendererForMimeType(const char* pszMimeType, IQZValues* pHeader, IUnknown*& pOut)
{
    using Create = QZRESULT (*)(IUnknown*&);
    struct Row {
        const char* mimeType;
        Create create;
    };
    static const Row kRows[] = {
        {"video/x-qj-vistrel", &TWX_QZCREATEINSTANCE},
        {"video/x-qj-multirate-vistrel", &TWX_QZCREATEINSTANCE},
        {"application/x-qj-tallivo", &SMMRENDER_QZCREATEINSTANCE},
        {"application/x-qj-imagemap", &IMGMAPRENDER_QZCREATEINSTANCE},
        {"audio/x-qz-wma", &WMARENDER_QZCREATEINSTANCE},
        {"video/x-qz-wmv", &WMVRENDER_QZCREATEINSTANCE},
        {"audio/x-ewlf-mpeg4-generic", &CreateMpeg4AudioRenderer},
    };
    pOut = nullptr;
    if (!pszMimeType)
        return QZR_NO_RENDERER;
    if (strcasecmp(pszMimeType, "audio/x-qj-auvela") == 0)
        return CreateAudioFamilyRenderer(pHeader, pOut);
    for (const Row& row : kRows) {
        if (strcasecmp(pszMimeType, row.mimeType) == 0)
            return row.create(pOut);
    }
    for (const char* const* type = QZGetRendererFactories().audMimeTypes; type && *type; ++type) {
        if (strcasecmp(pszMimeType, *type) == 0)
            return CreateMpeg4AudioRenderer(pOut);
    }
    return QZR_NO_RENDERER;
}
