/*
 * Feeds the headers and packets a source receives to a record source, and hands recorded packets
 * back when that record source accepts this control as its format response. A file header sizes
 * the per-stream slots and states, so reads and end marks have no effect before it. Reading is a
 * round trip: GetPacket asks the record source, PacketReady puts its answer into a slot, and
 * GetPacket empties the slot. A failure that ends recording leads to Cleanup, after which the
 * control stays without a record source.
 */
#include "framework/engine/qz_record_control.h"

#include <strings.h>

#include <new>

#include "framework/engine/playback_velocity_proxy_rs.h"
#include "framework/engine/player_navigation_interfaces.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"

namespace {

// Streams whose packets come seldom and do not say how far the recording has been served.
bool IsSparseMimeType(const char* pszMimeType)
{
    static constexpr const char* kSparse[] = {"application/x-qj-tallivo", "syncMM/x-qj-vistrel",
                                              "application/x-qj-vendra", "application/x-qj-imagemap",
                                              "image_map/x-qj-vistrel"};
    // Case is ignored, so "Application/X-QJ-ImageMap" matches too. A match only keeps the stream
    // out of the delivered lead in GetPacket; its packets are recorded and served like the rest.
    for (const char* sparse : kSparse)
        if (strcasecmp(pszMimeType, sparse) == 0)
            return true;
    return false;
}

// Header refusals after which recording goes on.
bool KeepsRecording(QZRESULT res)
{
    // The two refusals have failure values, so a QZ_FAILED test would end recording on them. Any
    // other answer, even a success code that is not QZR_OK, does end it.
    return res == QZR_OK || res == QZR_RECORD || res == QZR_RECORD_REFUSED;
}

// Stream numbers are 16-bit, so no file header can address more streams.
constexpr uint32_t kMaxStreamCount = 0x10000;

} // namespace

QZRecordControl::QZRecordControl(IUnknown* pContext, IUnknown* pSource)
{
    if (IQZPreferences* preferences = QZQueryAs<IQZPreferences>(pContext, IID_IQZPreferences)) {
        ReadPrefBOOL(preferences, "PlaybackVelocity\\DisableRecordSourceVelocity", m_bVelocityDisabled);
        preferences->Release();
    }
    if (IQZRecordManager* manager = QZQueryAs<IQZRecordManager>(pContext, IID_IQZRecordManager)) {
        manager->GetRecordService(m_pRecordService);
        manager->Release();
    }
    if (m_pRecordService && QZ_FAILED(m_pRecordService->ObtainRecordSource(pSource, m_pRecordSource)))
        QZReleaseAndNull(m_pRecordSource);
    if (!m_pRecordSource)
        return;
    // The service must get back the pointer it handed out, so it is kept before the proxy can take
    // its place.
    m_pObtainedSource = m_pRecordSource;
    if (!m_bVelocityDisabled)
        WrapInVelocityProxy(pContext);
    // Offered only after the wrapping, so that the response goes to whatever now stands as the
    // record source. Any answer but QZR_OK leaves the control write-only: GetPacket fails and Seek
    // only flushes.
    m_bPullMode = m_pRecordSource->SetFormatResponse(this) == QZR_OK;
}

QZRecordControl::~QZRecordControl() { Cleanup(); }

void QZRecordControl::WrapInVelocityProxy(IUnknown* pContext)
{
    auto* proxy = new (std::nothrow) CQZPlaybackVelocityProxyRS(pContext, m_pRecordSource);
    if (!proxy)
        return;
    // This local reference keeps the proxy alive through QueryInterface. On success the reference
    // in wrapped outlives the Release below; on failure that Release lets the proxy go and the
    // record source stays unwrapped.
    proxy->AddRef();
    IQZRecordSource* wrapped = nullptr;
    if (QZ_SUCCEEDED(proxy->QueryInterface(IID_IQZRecordSource, reinterpret_cast<void**>(&wrapped))) && wrapped) {
        // The proxy holds the record source now; this control holds the proxy.
        m_pRecordSource->Release();
        m_pRecordSource = wrapped;
        m_pVelocityProxy = proxy;
    }
    proxy->Release();
}

QZRESULT QZRecordControl::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFormatResponse), QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT QZRecordControl::OnFileHeader(IQZValues* pHeader)
{
    uint32_t count = 0;
    // A bad count is turned away before anything changes, so an earlier layout stays in use.
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyULONG32("StreamCount", count)) || count == 0 ||
        count > kMaxStreamCount)
        return QZR_FAIL;

    // The slots hold references as plain void pointers, so they are released while the array still
    // has its old size; shrinking it first would lose the packets beyond the new count.
    ReleaseHeldPackets();
    delete[] m_pStreamStates;
    m_ulStreamCount = count;
    m_pStreamStates = new (std::nothrow) StreamState[count];
    if (!m_pStreamStates) {
        m_ulStreamCount = 0;
        return QZR_OUTOFMEMORY;
    }
    m_bEndTold = false;
    m_bNoMorePackets = false;
    m_packetSlots.SetSize(static_cast<int32_t>(count));

    if (!m_pRecordSource)
        return QZR_OK;
    const QZRESULT res = m_pRecordSource->OnFileHeader(pHeader);
    if (!KeepsRecording(res))
        Cleanup();
    return res;
}

QZRESULT QZRecordControl::OnStreamHeader(IQZValues* pHeader)
{
    if (!m_pRecordSource) {
        Cleanup();
        return QZR_FAIL;
    }
    const QZRESULT res = m_pRecordSource->OnStreamHeader(pHeader);
    if (!KeepsRecording(res)) {
        Cleanup();
        return res;
    }
    uint32_t number = 0;
    IQZBuffer* mimeType = nullptr;
    if (pHeader && QZ_SUCCEEDED(pHeader->GetPropertyULONG32("StreamNumber", number)) &&
        QZ_SUCCEEDED(pHeader->GetPropertyCString("MimeType", mimeType)) && mimeType) {
        if (m_pStreamStates && number < m_ulStreamCount)
            m_pStreamStates[number].sparse =
                IsSparseMimeType(reinterpret_cast<const char*>(mimeType->GetBuffer()));
    }
    QZReleaseAndNull(mimeType);
    return res;
}

QZRESULT QZRecordControl::OnPacket(IQZPacket* pPacket, int32_t lTimeOffset)
{
    m_lLastTimeOffset = lTimeOffset;
    QZRESULT res = QZR_UNEXPECTED;
    if (pPacket && m_pRecordSource) {
        // Once one packet waits, later ones queue without being offered, or they would overtake
        // it. A queued packet counts as accepted: the caller sees QZR_OK, not QZR_RETRY.
        res = m_pendingPackets.IsEmpty() ? m_pRecordSource->OnPacket(pPacket, lTimeOffset) : QZR_RETRY;
        if (res == QZR_RETRY) {
            auto* pending = new (std::nothrow) PendingPacket{pPacket, lTimeOffset};
            res = pending ? QZR_OK : QZR_OUTOFMEMORY;
            if (pending) {
                pPacket->AddRef();
                m_pendingPackets.AddTail(pending);
            }
        }
    }
    if (QZ_FAILED(res))
        Cleanup();
    return res;
}

bool QZRecordControl::CanAcceptPackets()
{
    if (!m_pRecordSource)
        return false;
    while (!m_pendingPackets.IsEmpty()) {
        // The head is only looked at until the record source answers something other than
        // QZR_RETRY, so a refused packet keeps its place and its reference.
        auto* head = static_cast<PendingPacket*>(m_pendingPackets.GetHead());
        if (m_pRecordSource->OnPacket(head->packet, head->timeOffset) == QZR_RETRY)
            return false;
        m_pendingPackets.RemoveHead();
        head->packet->Release();
        delete head;
    }
    return true;
}

QZRESULT QZRecordControl::HandleStreamDone(QZRESULT, uint16_t unStreamNumber)
{
    if (!m_pStreamStates || unStreamNumber >= m_ulStreamCount)
        return QZR_OK;
    m_pStreamStates[unStreamNumber].done = true;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i)
        if (!m_pStreamStates[i].done)
            return QZR_OK;
    TellEnd();
    return QZR_OK;
}

void QZRecordControl::OnEndOfPackets()
{
    if (!m_pStreamStates || m_ulStreamCount == 0)
        return;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i)
        m_pStreamStates[i].done = true;
    TellEnd();
}

void QZRecordControl::TellEnd()
{
    if (m_bEndTold)
        return;
    // Set before the call, so that a nested call made during it does not tell the end twice.
    m_bEndTold = true;
    if (m_pRecordSource)
        m_pRecordSource->OnEndOfPackets();
}

QZRESULT QZRecordControl::GetPacket(uint16_t unStreamNumber, IQZPacket*& pPacket)
{
    pPacket = nullptr;
    if (!m_pRecordSource || !m_bPullMode)
        return QZR_FAIL;
    if (m_bNoMorePackets || m_packetSlots.IsEmpty())
        return QZR_NO_DATA;
    if (unStreamNumber >= m_ulStreamCount)
        return QZR_INVALID_PARAMETER;

    if (!m_packetSlots[unStreamNumber]) {
        // The packet comes through PacketReady. If the answer is a success but the slot is still
        // empty, the caller is told to retry.
        const QZRESULT res = m_pRecordSource->GetPacket(unStreamNumber);
        if (res == QZR_RETRY)
            return QZR_RETRY;
        if (QZ_FAILED(res)) {
            // A refusal is the end of the recording only if the end was told, the record source is
            // not merely blocked and no other stream has a packet left. The mark set below stops
            // reads of all streams until a seek or a new file header, so other refusals go out
            // unchanged.
            if (!m_bEndTold || res == QZR_WOULD_BLOCK || AnyStreamCanGivePacket(unStreamNumber))
                return res;
            m_bNoMorePackets = true;
            return QZR_NO_DATA;
        }
        if (!m_packetSlots[unStreamNumber])
            return QZR_RETRY;
    }

    pPacket = static_cast<IQZPacket*>(m_packetSlots[unStreamNumber]);
    m_packetSlots[unStreamNumber] = nullptr;
    if (!m_pStreamStates[unStreamNumber].sparse) {
        // The lead is packet time minus the last written time offset, and the largest is kept:
        // 1000 with offset 200 gives 800, then 1500 gives 1300. The 64-bit step lets a time below
        // the offset give a negative lead.
        const auto lead = static_cast<int32_t>(static_cast<int64_t>(pPacket->GetTime()) - m_lLastTimeOffset);
        if (!m_bDeliveredLeadKnown || lead > m_lDeliveredLead) {
            m_lDeliveredLead = lead;
            m_bDeliveredLeadKnown = true;
        }
    }
    return QZR_OK;
}

bool QZRecordControl::AnyStreamCanGivePacket(uint16_t unExcept)
{
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        if (i == unExcept)
            continue;
        // Asking can bring in a packet; it then stays in that stream's slot for its own next
        // GetPacket.
        if (m_packetSlots[static_cast<int32_t>(i)] ||
            m_pRecordSource->GetPacket(static_cast<uint16_t>(i)) == QZR_OK)
            return true;
    }
    return false;
}

QZRESULT QZRecordControl::Seek(uint32_t ulTime)
{
    if (!m_pRecordSource)
        return QZR_NOT_INITIALIZED;
    m_bDeliveredLeadKnown = false;
    m_lDeliveredLead = 0;

    QZRESULT res = QZR_FAIL;
    if (m_bPullMode) {
        res = m_pRecordSource->Seek(ulTime);
        if (res == QZR_OK) {
            // A finished recording is read again from the new position.
            m_bNoMorePackets = false;
            for (uint32_t i = 0; m_pStreamStates && i < m_ulStreamCount; ++i)
                m_pStreamStates[i].done = false;
            // Each slot is emptied before the request, so that a packet from the new position is
            // not dropped with the old one. m_bEndTold stays set on this path, because GetPacket
            // needs it to answer QZR_NO_DATA again.
            for (uint32_t i = 0; i < m_ulStreamCount && m_pRecordSource; ++i) {
                auto* held = static_cast<IQZPacket*>(m_packetSlots[static_cast<int32_t>(i)]);
                m_packetSlots[static_cast<int32_t>(i)] = nullptr;
                QZReleaseAndNull(held);
                m_pRecordSource->GetPacket(static_cast<uint16_t>(i));
            }
            return QZR_OK;
        }
    }

    // Without playback, or after a failed seek, the recording is flushed and starts over, so the
    // end has to be told afresh.
    m_bEndTold = false;
    m_bNoMorePackets = false;
    for (uint32_t i = 0; m_pStreamStates && i < m_ulStreamCount; ++i)
        m_pStreamStates[i].done = false;
    m_pRecordSource->Flush();
    ReleaseHeldPackets();
    return res;
}

QZRESULT QZRecordControl::SetSource(IUnknown* pSource)
{
    return m_pRecordSource ? m_pRecordSource->SetSource(pSource) : QZR_OK;
}

QZRESULT QZRecordControl::GetRecordSource(IQZRecordSource*& pRecordSource)
{
    if (!m_pRecordSource)
        return QZR_FAIL;
    // The argument is released first, so the caller must pass null or a reference it owns.
    QZReleaseAndNull(pRecordSource);
    m_pRecordSource->AddRef();
    pRecordSource = m_pRecordSource;
    return QZR_OK;
}

QZRESULT QZRecordControl::PacketReady(QZRESULT, IQZPacket* pPacket)
{
    if (!pPacket || !m_pStreamStates || pPacket->GetStreamNumber() >= m_packetSlots.GetSize())
        return QZR_UNEXPECTED;
    void*& slot = m_packetSlots[pPacket->GetStreamNumber()];
    // The new reference is taken before the old one goes, since both may be the same packet. An
    // untaken packet is replaced, so a slot holds one at most.
    pPacket->AddRef();
    if (slot)
        static_cast<IQZPacket*>(slot)->Release();
    slot = pPacket;
    return QZR_OK;
}

void QZRecordControl::ReleaseHeldPackets()
{
    for (int32_t i = 0; i < m_packetSlots.GetSize(); ++i) {
        if (auto* held = static_cast<IQZPacket*>(m_packetSlots[i]))
            held->Release();
        m_packetSlots[i] = nullptr;
    }
}

void QZRecordControl::ReleasePendingPackets()
{
    while (!m_pendingPackets.IsEmpty()) {
        auto* pending = static_cast<PendingPacket*>(m_pendingPackets.RemoveHead());
        pending->packet->Release();
        delete pending;
    }
}

void QZRecordControl::Cleanup()
{
    // The end is told first, while the stream states and the record source still exist. The source
    // is then dropped while m_pRecordSource, directly or through the proxy, still holds it.
    OnEndOfPackets();
    ReleaseHeldPackets();
    if (m_pRecordService) {
        if (m_pObtainedSource)
            m_pRecordService->DropRecordSource(m_pObtainedSource);
        QZReleaseAndNull(m_pRecordService);
    }
    m_pObtainedSource = nullptr;
    // The record source holds the proxy as its response: Close breaks that hold.
    if (m_pVelocityProxy)
        m_pVelocityProxy->Close();
    m_pVelocityProxy = nullptr;
    QZReleaseAndNull(m_pRecordSource);
    delete[] m_pStreamStates;
    m_pStreamStates = nullptr;
    ReleasePendingPackets();
}
