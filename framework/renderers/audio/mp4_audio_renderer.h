// The MPEG-4 audio renderer plug-in: the base audio renderer with its own identity, MIME list
// and format object, for streams whose packets carry MPEG-4 style access units.
#pragma once

#include "framework/renderers/audio/audio_renderer.h"
#include "framework/runtime/unknown.h"

class CMP4AudioRenderer : public CAudioRenderer, public CQZBaseCountingObject {
public:
    static const char* const zm_pStreamMimeTypes[];

    static QZRESULT KDACreateInstance(IUnknown** ppOut);

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    const char* GetRendererName() override { return "MPEG-4 Audio"; }
    const char* GetCodecName() override { return "MPEG-4 Audio"; }
    const char* GetCodecFourCC() override { return "MP4A"; }
    CAudioFormat* CreateFormatObject(IQZValues* pHeader) override;

protected:
    ~CMP4AudioRenderer() override = default;
};

// The plug-in create entry: a new renderer asked for IUnknown.
QZRESULT MP4AudioRendererCreateInstance(IUnknown*& pOut);
// Fills the engine's hook for the MPEG-4 audio renderer.
void InstallMP4AudioRenderer();
