// The ASF file-format plug-in as the engine holds it: it publishes the plug-in's identity and
// the MIME types, extensions and URL schemes it claims, and passes every other call to the
// reader it makes when a file is opened; the reader answers the engine through it.
#pragma once

#include <cstdint>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_plugin_properties_interface.h"
#include "framework/runtime/qz_ref_count.h"

class CASFFileFormatXPlatform : public IQZPlugin,
                                public IQZPluginProperties,
                                public IQZFileFormatObject,
                                public IQZFormatResponse,
                                public IQZInterruptSafe,
                                public IQZASMSource,
                                public IQZAdvise,
                                public CQZBaseCountingObject {
public:
    static QZRESULT QZCreateFFInstance(IUnknown** ppObject);

    CASFFileFormatXPlatform() = default;
    virtual ~CASFFileFormatXPlatform();
    CASFFileFormatXPlatform(const CASFFileFormatXPlatform&) = delete;
    CASFFileFormatXPlatform& operator=(const CASFFileFormatXPlatform&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZPlugin
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfoURL, uint32_t& ulVersionNumber) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;
    // IQZPluginProperties: "ClaimedSchemeExtensionPairs".
    QZRESULT GetProperties(IQZValues*& pProperties) override;

    // IQZFileFormatObject
    QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                               const char**& ppFileOpenNames) override;
    QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse, IQZFileObject* pFileObject) override;
    QZRESULT GetFileHeader() override;
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override;
    QZRESULT GetPacket(uint16_t unStreamNumber) override;
    QZRESULT Seek(uint32_t ulTime) override;
    QZRESULT Close() override;

    // IQZFormatResponse: the reader's answers, passed to the engine's response.
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT SeekDone(QZRESULT status) override;
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamDone(uint16_t unStreamNumber) override;

    bool IsInterruptSafe() override { return true; }
    QZRESULT Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) override;
    QZRESULT Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) override;
    QZRESULT Advise(uint32_t ulInfo) override;

    static const char* const m_ppszFileMimeTypes[];
    static const char* const m_ppszFileExtensions[];
    static const char* const m_ppszFileOpenNames[];
    static const char* const m_ppszSchemeExtensionInfo[];

private:
    // Passes a subscription call to the reader's rule-book source.
    QZRESULT CallReaderASMSource(QZRESULT (IQZASMSource::*pCall)(uint16_t, uint16_t), uint16_t unStreamNumber,
                                 uint16_t unRuleNumber);

    IUnknown* m_pContext = nullptr;
    IQZFormatResponse* m_pResponse = nullptr;
    IQZFileFormatObject* m_pReader = nullptr;
};

// The plug-in entry of the ASF file format.
QZRESULT ASFF_QZCREATEINSTANCE(IUnknown** ppObject);
// Fills the file source's ASF hook with ASFF_QZCREATEINSTANCE.
void InstallASFFileFormatHook();
