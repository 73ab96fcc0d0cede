// The velocity proxy's calls on a wrapped record source.
#include "framework/engine/playback_velocity_proxy_rs.h"

// Connects the velocity proxy to a wrapped record source. Headers and packets are handed in
// through the On... calls and passed on to the source, which answers to the proxy because
// SetFormatResponse registers it as the response. Seeks and packet requests reach the source
// through _Seek and _GetPacket. After Close the source is gone and the forwarded calls return
// QZR_UNEXPECTED.
CQZPlaybackVelocityProxyRS::CQZPlaybackVelocityProxyRS(IUnknown* pContext, IQZRecordSource* pRecordSource)
    : CQZPlaybackVelocityProxy(pContext), m_pRecordSource(pRecordSource)
{
    if (m_pRecordSource)
        m_pRecordSource->AddRef();
}

CQZPlaybackVelocityProxyRS::~CQZPlaybackVelocityProxyRS()
{
    QZReleaseAndNull(m_pRecordSource);
}

QZRESULT CQZPlaybackVelocityProxyRS::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_NOINTERFACE;
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZRecordSource), QZ_QI_UNKNOWN_ENTRY(IQZRecordSource)};
    if (QIFind(entries, iid, out) == QZR_OK || QueryProxyInterface(iid, out) == QZR_OK)
        return QZR_OK;
    return QueryWrapped(iid, out);
}

// The source is released but not closed, so another holder can go on using it. A second call finds
// the pointer null.
QZRESULT CQZPlaybackVelocityProxyRS::Close()
{
    QZReleaseAndNull(m_pRecordSource);
    CloseProxy();
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxyRS::SetFormatResponse(IQZFormatResponse* pResponse)
{
    if (!m_pRecordSource)
        return QZR_UNEXPECTED;
    // Runs before the source learns of the proxy, so a failed Init leaves the source's response
    // untouched.
    const QZRESULT res = Init(pResponse);
    if (QZ_FAILED(res))
        return res;
    return m_pRecordSource->SetFormatResponse(this);
}

// Returns the consumer's response rather than the proxy that the source was given. The caller owns
// the added reference; on failure pResponse is null.
QZRESULT CQZPlaybackVelocityProxyRS::GetFormatResponse(IQZFormatResponse*& pResponse)
{
    pResponse = m_pResponse;
    if (!pResponse)
        return QZR_FAIL;
    pResponse->AddRef();
    return QZR_OK;
}

// The proxy reads the header before the source does, and a header it rejects does not reach the
// source.
QZRESULT CQZPlaybackVelocityProxyRS::OnFileHeader(IQZValues* pHeader)
{
    QZRESULT res = InitFileHeader(pHeader);
    if (QZ_FAILED(res))
        return res;
    return m_pRecordSource ? m_pRecordSource->OnFileHeader(pHeader) : QZR_UNEXPECTED;
}

// Handled like the file header: the proxy's stream setup must succeed before the source sees it.
QZRESULT CQZPlaybackVelocityProxyRS::OnStreamHeader(IQZValues* pHeader)
{
    QZRESULT res = InitStreamHeader(pHeader);
    if (QZ_FAILED(res))
        return res;
    return m_pRecordSource ? m_pRecordSource->OnStreamHeader(pHeader) : QZR_UNEXPECTED;
}

// Passed on with its time unchanged; re-stamping happens later, when the source delivers the
// packet through PacketReady.
QZRESULT CQZPlaybackVelocityProxyRS::OnPacket(IQZPacket* pPacket, int32_t lTimeOffset)
{
    return m_pRecordSource ? m_pRecordSource->OnPacket(pPacket, lTimeOffset) : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyRS::OnEndOfPackets()
{
    return m_pRecordSource ? m_pRecordSource->OnEndOfPackets() : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyRS::Flush()
{
    return m_pRecordSource ? m_pRecordSource->Flush() : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyRS::GetFileHeader()
{
    return m_pRecordSource ? m_pRecordSource->GetFileHeader() : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyRS::GetStreamHeader(uint16_t unStreamNumber)
{
    return m_pRecordSource ? m_pRecordSource->GetStreamHeader(unStreamNumber) : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyRS::Pause()
{
    return m_pRecordSource ? m_pRecordSource->Pause() : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyRS::SetSource(IUnknown* pSource)
{
    return m_pRecordSource ? m_pRecordSource->SetSource(pSource) : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyRS::_Seek(uint32_t ulTime)
{
    return m_pRecordSource ? m_pRecordSource->Seek(ulTime) : QZR_UNEXPECTED;
}

// The record holds a wider stream number than the source's interface takes, hence the narrowing.
QZRESULT CQZPlaybackVelocityProxyRS::_GetPacket(CORE_CQZStreamInfo* pRecord)
{
    if (!pRecord || !m_pRecordSource)
        return QZR_UNEXPECTED;
    return m_pRecordSource->GetPacket(static_cast<uint16_t>(pRecord->ulStreamNumber));
}
