// The SDP stream-description plug-in: SDP text ("application/sdp") to a file header and one
// stream header per media description, and the RTP payload questions of the static payload
// table. Made by SDP_QZCREATEINSTANCE; SDPInstallStreamDescriptionCreator makes it the
// runtime's stream-description object.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/stream_description_helper.h"
#include "framework/runtime/unknown.h"

class SDPMediaDescParser;

inline constexpr GUID IID_IQZPayloadFormatInfo = {
    0x00001901, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZDescriptionOptions = {
    0x00001902, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// Options of a description writer, by name.
class IQZDescriptionOptions : public IUnknown {
public:
    // The value is a NUL-terminated string.
    virtual QZRESULT SetOption(const char* pszName, IQZBuffer* pValue) = 0;
    virtual QZRESULT GetOption(const char* pszName, IQZBuffer*& pValue) = 0;

protected:
    ~IQZDescriptionOptions() = default;
};

// What a description format knows of RTP payload types.
class IQZPayloadFormatInfo : public IUnknown {
public:
    virtual bool IsPayloadSupported(uint32_t ulPayloadType) = 0;
    // RTP clock ticks per framework-factor milliseconds; both 0 for unknown types.
    virtual QZRESULT GetTimestampConversionFactors(uint32_t ulPayloadType, uint32_t& ulRTPFactor,
                                                   uint32_t& ulFrameworkFactor) = 0;
    virtual bool IsTimestampDeliverable(uint32_t ulPayloadType) = 0;

protected:
    ~IQZPayloadFormatInfo() = default;
};

class CSDPStreamDescription final : public IQZPlugin,
                                    public IQZStreamDescription,
                                    public IQZDescriptionOptions,
                                    public IQZPayloadFormatInfo {
public:
    // Major version 10, minor version 0.
    static constexpr uint32_t kVersion = 0xA0000201;

    CSDPStreamDescription();
    ~CSDPStreamDescription();
    CSDPStreamDescription(const CSDPStreamDescription&) = delete;
    CSDPStreamDescription& operator=(const CSDPStreamDescription&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Several instances may exist; the description, legal notice, more information and version.
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    // Keeps the context; QZR_FAIL when it has no class factory, else the parser's Init.
    QZRESULT InitPlugin(IUnknown* pContext) override;

    QZRESULT GetStreamDescriptionInfo(const char*& pszMimeType) override;
    // A description that needs a newer parser files an upgrade request and gives
    // QZR_REQUEST_UPGRADE.
    QZRESULT GetValues(IQZBuffer* pDescription, uint16_t& usCount, IQZValues**& ppValues) override;
    // No SDP is written: QZR_UNEXPECTED.
    QZRESULT GetDescription(uint16_t usCount, IQZValues** ppValues, IQZBuffer*& pDescription) override;

    // The writer's options have nothing to act on: QZR_FAIL for well-formed calls.
    QZRESULT SetOption(const char* pszName, IQZBuffer* pValue) override;
    QZRESULT GetOption(const char* pszName, IQZBuffer*& pValue) override;

    bool IsPayloadSupported(uint32_t ulPayloadType) override;
    QZRESULT GetTimestampConversionFactors(uint32_t ulPayloadType, uint32_t& ulRTPFactor,
                                           uint32_t& ulFrameworkFactor) override;
    bool IsTimestampDeliverable(uint32_t ulPayloadType) override;

    // The objects alive in the process.
    static int32_t LiveObjects();

private:
    QZRESULT Update();

    SDPMediaDescParser* m_pParser = nullptr;
    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pCCF = nullptr;
};

// A new description object with one reference; QZR_OUTOFMEMORY when none can be made.
// SDPInstallStreamDescriptionCreator (framework/interfaces/network_services.h) makes it the
// runtime's stream-description creator.
QZRESULT SDP_QZCREATEINSTANCE(IUnknown** ppObject);
