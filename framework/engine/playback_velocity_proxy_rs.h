// The velocity proxy in front of a record source: the record control drives it as it would
// drive the record source; the record source answers the proxy.
#pragma once

#include <cstdint>

#include "framework/engine/playback_velocity_proxy.h"
#include "framework/engine/record_source_interfaces.h"

class CQZPlaybackVelocityProxyRS : public CQZPlaybackVelocityProxy, public IQZRecordSource {
public:
    // Holds the context and the record source (either may be null).
    CQZPlaybackVelocityProxyRS(IUnknown* pContext, IQZRecordSource* pRecordSource);
    ~CQZPlaybackVelocityProxyRS() override;

    // IQZRecordSource first, then the proxy's interfaces and IUnknown; anything else is the
    // record source's.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return CQZPlaybackVelocityProxy::AddRef(); }
    uint32_t Release() override { return CQZPlaybackVelocityProxy::Release(); }
    using CQZPlaybackVelocityProxy::PacketReady;

    QZRESULT OnFileHeader(IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(IQZValues* pHeader) override;
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override;
    QZRESULT OnEndOfPackets() override;
    QZRESULT Flush() override;
    // Takes the consumer's response and gives the record source the proxy as its response.
    QZRESULT SetFormatResponse(IQZFormatResponse* pResponse) override;
    QZRESULT GetFormatResponse(IQZFormatResponse*& pResponse) override;
    QZRESULT GetFileHeader() override;
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override;
    QZRESULT GetPacket(uint16_t unStreamNumber) override { return ExternalGetPacket(unStreamNumber); }
    QZRESULT Seek(uint32_t ulTime) override { return ExternalSeek(ulTime); }
    QZRESULT Pause() override;
    QZRESULT SetSource(IUnknown* pSource) override;
    // Releases the record source (without closing it), then closes the proxy.
    QZRESULT Close() override;

protected:
    IUnknown* Wrapped() const override { return m_pRecordSource; }
    QZRESULT _Seek(uint32_t ulTime) override;
    QZRESULT SeekAnswer(QZRESULT wrappedResult) override { return wrappedResult; }
    QZRESULT _GetPacket(CORE_CQZStreamInfo* pRecord) override;

private:
    IQZRecordSource* m_pRecordSource;
};
