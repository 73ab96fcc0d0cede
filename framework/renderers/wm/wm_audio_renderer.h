// CWMAudioRenderer: the Windows Media audio renderer, the base audio renderer with its own
// identity and the Windows Media audio format object.
#pragma once

#include "framework/renderers/audio/audio_renderer.h"

class CWMAudioRenderer : public CAudioRenderer {
public:
    static QZRESULT KDACreateInstance(IUnknown** ppOut);
    static const char* const m_ppszStreamMimeType[];

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    const char* GetRendererName() override { return "Windows Media Audio"; }
    const char* GetCodecName() override { return "Windows Media Audio 10"; }
    const char* GetCodecFourCC() override { return "wmaA"; }
    CAudioFormat* CreateFormatObject(IQZValues* pHeader) override;

protected:
    ~CWMAudioRenderer() override = default;
};

QZRESULT WMARenderCreateInstance(IUnknown*& pOut);
