// The velocity proxy in front of a file format: the consumer drives it as it would drive the
// format; the format answers the proxy.
#pragma once

#include <cstdint>

#include "framework/engine/playback_velocity_proxy.h"
#include "framework/runtime/qz_file_format_interfaces.h"

class CQZPlaybackVelocityProxyFF : public CQZPlaybackVelocityProxy, public IQZFileFormatObject {
public:
    // Holds the context and the format (either may be null).
    CQZPlaybackVelocityProxyFF(IUnknown* pContext, IQZFileFormatObject* pFormat);
    ~CQZPlaybackVelocityProxyFF() override;

    // IQZFileFormatObject first, then the proxy's interfaces and IUnknown; anything else is
    // the format's.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return CQZPlaybackVelocityProxy::AddRef(); }
    uint32_t Release() override { return CQZPlaybackVelocityProxy::Release(); }
    using CQZPlaybackVelocityProxy::PacketReady;

    QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                               const char**& ppFileOpenNames) override;
    // Takes the consumer's response and sets the format up with the proxy as its response.
    QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse, IQZFileObject* pFileObject) override;
    QZRESULT GetFileHeader() override;
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override;
    QZRESULT GetPacket(uint16_t unStreamNumber) override { return ExternalGetPacket(unStreamNumber); }
    QZRESULT Seek(uint32_t ulTime) override { return ExternalSeek(ulTime); }
    // Closes and releases the format, then the proxy.
    QZRESULT Close() override;

protected:
    IUnknown* Wrapped() const override { return m_pFormat; }
    QZRESULT _Seek(uint32_t ulTime) override;
    // A file format's seek is answered through SeekDone: success whenever there is a format.
    QZRESULT SeekAnswer(QZRESULT wrappedResult) override;
    QZRESULT _GetPacket(CORE_CQZStreamInfo* pRecord) override;

private:
    void CloseFormat();

    IQZFileFormatObject* m_pFormat;
};
