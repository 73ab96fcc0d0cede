// The record control of one source: writes what the source receives (file header, stream
// headers, packets) into a record source from the client's record service and, when the
// record source plays back through this control's format response (pull mode), serves the
// source's packets from the recording again, so that a received presentation can be paused,
// seeked and replayed. Packets the record source cannot take yet are queued and offered
// again in arrival order. All calls come from the owning source on the engine thread; only
// the reference count is atomic.
#pragma once

#include <cstdint>

#include "framework/engine/record_source_interfaces.h"
#include "framework/runtime/ptr_array.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

class CQZPlaybackVelocityProxyRS;
class IQZRecordService;

// A record source refusing a header so that recording stops while the source plays on.
inline constexpr QZRESULT QZR_RECORD = static_cast<QZRESULT>(0x80040083u);
// A record source refusing a header; a stream header refused so gets no renderer.
inline constexpr QZRESULT QZR_RECORD_REFUSED = static_cast<QZRESULT>(0x80040095u);

class QZRecordControl final : public IQZFormatResponse {
public:
    // Takes a record source for the source from the record service of the context (the
    // player), puts a velocity proxy in front of it unless the preference
    // "PlaybackVelocity\DisableRecordSourceVelocity" is on, and offers this control as its
    // format response.
    QZRecordControl(IUnknown* pContext, IUnknown* pSource);
    QZRecordControl(const QZRecordControl&) = delete;
    QZRecordControl& operator=(const QZRecordControl&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Headers and packets from the source.
    QZRESULT OnFileHeader(IQZValues* pHeader);
    QZRESULT OnStreamHeader(IQZValues* pHeader);
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset);
    // Offers the queued packets again; true when none is left queued.
    bool CanAcceptPackets();
    QZRESULT HandleStreamDone(QZRESULT status, uint16_t unStreamNumber);
    void OnEndOfPackets();

    // Playback from the recording (pull mode only).
    QZRESULT GetPacket(uint16_t unStreamNumber, IQZPacket*& pPacket);
    QZRESULT Seek(uint32_t ulTime);

    QZRESULT SetSource(IUnknown* pSource);
    // The record source with one reference for the caller.
    QZRESULT GetRecordSource(IQZRecordSource*& pRecordSource);
    // Tells the end, gives the record source back and releases everything held.
    void Cleanup();

    bool HasRecordSource() const { return m_pRecordSource != nullptr; }
    bool IsPullMode() const { return m_bPullMode; }
    bool IsDeliveredLeadKnown() const { return m_bDeliveredLeadKnown; }
    int32_t GetDeliveredLead() const { return m_lDeliveredLead; }

    // IQZFormatResponse: only delivered packets matter here.
    QZRESULT InitDone(QZRESULT) override { return QZR_OK; }
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    QZRESULT FileHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamDone(uint16_t) override { return QZR_OK; }

private:
    struct StreamState {
        bool sparse = false;
        bool done = false;
    };
    struct PendingPacket {
        IQZPacket* packet;
        int32_t timeOffset;
    };

    virtual ~QZRecordControl();
    // Puts the velocity proxy in front of the record source.
    void WrapInVelocityProxy(IUnknown* pContext);
    void TellEnd();
    void ReleaseHeldPackets();
    void ReleasePendingPackets();
    bool AnyStreamCanGivePacket(uint16_t unExcept);

    IQZRecordSource* m_pRecordSource = nullptr;
    IQZRecordService* m_pRecordService = nullptr;
    // What the service handed out (not held: the velocity proxy in its place holds it), given
    // back to the service on Cleanup.
    IQZRecordSource* m_pObtainedSource = nullptr;
    // The proxy that stands as the record source, or null (not held apart from it).
    CQZPlaybackVelocityProxyRS* m_pVelocityProxy = nullptr;
    // The packet the record source delivered per stream and nobody has taken yet (held).
    CQZPtrArray m_packetSlots;
    uint32_t m_ulStreamCount = 0;
    StreamState* m_pStreamStates = nullptr;
    bool m_bDeliveredLeadKnown = false;
    int32_t m_lDeliveredLead = 0;
    bool m_bEndTold = false;
    bool m_bNoMorePackets = false;
    bool m_bVelocityDisabled = false;
    bool m_bPullMode = false;
    int32_t m_lLastTimeOffset = 0;
    // PendingPacket records, oldest first.
    CQZSimpleList m_pendingPackets;
};
