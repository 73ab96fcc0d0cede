#include "framework/sources/preferred_transport.h"

#include <algorithm>
#include <ctime>

#include "framework/runtime/query_helpers.h"

namespace {

// The faster transport an aged entry is offered: multicast or UDP in place of TCP, TCP in
// place of HTTP cloaking.
int32_t FasterTransport(int32_t lMode, uint32_t ulMask)
{
    if (lMode == kTransportHTTPCloak && MaskAllows(ulMask, kTransportTCP))
        return kTransportTCP;
    if (lMode == kTransportHTTPCloak || lMode == kTransportTCP) {
        if (MaskAllows(ulMask, kTransportMulticast))
            return kTransportMulticast;
        if (MaskAllows(ulMask, kTransportUDP))
            return kTransportUDP;
    }
    return lMode;
}

} // namespace

QZPreferredTransport::QZPreferredTransport(CQZPreferredTransportManager* pManager, std::string domain,
                                           uint32_t ulAddress, int32_t lClass, int32_t lProtocol)
    : m_pManager(QZHeld(pManager)), m_domain(std::move(domain)), m_ulAddress(ulAddress), m_lClass(lClass),
      m_lProtocol(lProtocol)
{
}

QZPreferredTransport::~QZPreferredTransport() { Close(); }

QZRESULT QZPreferredTransport::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPreferredTransport), QZ_QI_ENTRY(IQZPreferredTransport)};
    return QIFind(entries, iid, out);
}

void QZPreferredTransport::Close()
{
    for (IQZPreferredTransportSink* pSink : m_sinks)
        pSink->Release();
    m_sinks.clear();
    QZReleaseAndNull(m_pManager);
}

template <class Tell>
void QZPreferredTransport::TellSinks(Tell tell)
{
    // A sink may remove itself while it is told.
    std::vector<IQZPreferredTransportSink*> sinks = m_sinks;
    for (IQZPreferredTransportSink* pSink : sinks)
        pSink->AddRef();
    for (IQZPreferredTransportSink* pSink : sinks) {
        tell(pSink);
        pSink->Release();
    }
}

void QZPreferredTransport::Initialize()
{
    if (!m_pManager)
        return;
    const uint32_t ulMask = m_pManager->MaskOf(m_lProtocol);
    const int32_t lFirst = m_pManager->FirstTransportOf(m_lProtocol);
    if (m_lState == kTransportEstablished && m_ulSuccessTime) {
        if (m_pManager->MaskChangeTime(m_lProtocol) > m_ulSuccessTime) {
            m_lState = kTransportNotEstablished;
            m_unAge = 0;
            m_lTransport = lFirst;
        } else if (m_pManager->InitializationCount() != m_ulInitSnapshot) {
            m_ulInitSnapshot = m_pManager->InitializationCount();
            ++m_unAge;
            if (m_lTransport > lFirst)
                m_pManager->MarkChanged();
            m_unAge %= 3;
            int32_t lFaster = m_unAge == 0 ? FasterTransport(m_lTransport, ulMask) : m_lTransport;
            if (lFaster != m_lTransport) {
                m_lState = kTransportNotEstablished;
                m_lTransport = lFaster;
            }
        }
    }
    if (m_lState == kTransportNotEstablished) {
        m_unAge = 0;
        bool bKnownProtocol = m_lProtocol == kProtocolQJA || m_lProtocol == kProtocolRTSP;
        if (bKnownProtocol && m_lClass == kClassRemote)
            m_lTransport = lFirst;
        else if (bKnownProtocol && m_lClass == kClassLocal)
            m_lTransport = std::max(m_pManager->LocalClassTransport(), lFirst);
        else
            m_lTransport = kTransportNone;
    }
    if (m_lTransport != kTransportNone)
        m_ucTried = static_cast<uint8_t>(1u << m_lTransport);
}

bool QZPreferredTransport::ValidateTransport(int32_t lMode)
{
    return m_pManager && MaskAllows(m_pManager->MaskOf(m_lProtocol), lMode);
}

QZRESULT QZPreferredTransport::GetTransport(int32_t& lMode, uint16_t& unCloakPort)
{
    lMode = kTransportNone;
    unCloakPort = 0;
    if (m_lState == kTransportTrying)
        return QZR_WOULD_BLOCK;
    if (m_lState == kTransportEstablished || m_lState == kTransportNotEstablished) {
        lMode = m_lTransport;
        unCloakPort = m_unCloakPort;
        if (m_lState == kTransportNotEstablished)
            m_lState = kTransportTrying;
    }
    // Multicast and UDP do not pass a VPN: start on the next transport that does.
    if (m_pManager && m_pManager->SawVPN())
        while (lMode == kTransportMulticast || lMode == kTransportUDP)
            SwitchTransport(QZR_OK, lMode);
    if (lMode == kTransportNone)
        lMode = m_lTransport;
    return QZR_OK;
}

QZRESULT QZPreferredTransport::SetTransport(int32_t lMode, uint16_t unCloakPort)
{
    if (!m_pManager)
        return QZR_FAIL;
    if (!ValidateTransport(lMode)) {
        m_lState = kTransportNotEstablished;
        return QZR_OK;
    }
    if (lMode == kTransportUDP && ValidateTransport(kTransportMulticast))
        lMode = kTransportMulticast;
    // A newly established entry must reach the file as well as a changed transport.
    if (lMode != m_lTransport || m_lState != kTransportEstablished) {
        if (lMode != m_lTransport)
            m_unAge = 0;
        m_pManager->MarkChanged();
    }
    m_lState = kTransportEstablished;
    m_unCloakPort = unCloakPort;
    m_ulSuccessTime = TransportNow();
    m_lTransport = lMode;
    TellSinks([&](IQZPreferredTransportSink* pSink) { pSink->TransportSucceeded(m_lTransport, unCloakPort); });
    m_pManager->SetClassTransport(m_lClass, m_lTransport);
    return QZR_OK;
}

QZRESULT QZPreferredTransport::SwitchTransport(QZRESULT error, int32_t& lMode)
{
    return m_pManager ? m_pManager->SwitchTransport(error, this, lMode) : QZR_FAIL;
}

QZRESULT QZPreferredTransport::RemoveTransport()
{
    if (m_lState == kTransportEstablished && m_pManager)
        m_pManager->MarkChanged();
    m_lState = kTransportRemoved;
    m_unAge = 0;
    m_unCloakPort = 0;
    m_lTransport = kTransportNone;
    m_ulSuccessTime = 0;
    TellSinks([](IQZPreferredTransportSink* pSink) { pSink->TransportFailed(); });
    return QZR_OK;
}

QZRESULT QZPreferredTransport::AbortTransport()
{
    m_lState = kTransportNotEstablished;
    TellSinks([](IQZPreferredTransportSink* pSink) { pSink->TransportAborted(); });
    return QZR_OK;
}

QZRESULT QZPreferredTransport::AddTransportSink(IQZPreferredTransportSink* pSink)
{
    if (!pSink)
        return QZR_FAIL;
    if (std::find(m_sinks.begin(), m_sinks.end(), pSink) == m_sinks.end())
        m_sinks.push_back(QZHeld(pSink));
    return QZR_OK;
}

QZRESULT QZPreferredTransport::RemoveTransportSink(IQZPreferredTransportSink* pSink)
{
    auto it = std::find(m_sinks.begin(), m_sinks.end(), pSink);
    if (it == m_sinks.end())
        return QZR_UNEXPECTED;
    m_sinks.erase(it);
    pSink->Release();
    return QZR_OK;
}

QZRESULT QZPreferredTransport::SetAutoBWDetectionValue(uint32_t ulBandwidth)
{
    m_ulBandwidth = ulBandwidth;
    return QZR_OK;
}

QZRESULT QZPreferredTransport::GetAutoBWDetectionValue(uint32_t& ulBandwidth)
{
    if (!m_ulBandwidth)
        return QZR_FAIL;
    ulBandwidth = m_ulBandwidth;
    return QZR_OK;
}

void QZPreferredTransport::Restore(const Saved& saved)
{
    m_lTransport = saved.lTransport;
    m_unCloakPort = saved.unCloakPort;
    m_ulSuccessTime = saved.ulSuccessTime;
    m_lHTTPNG = saved.lHTTPNG;
    m_unAge = saved.unAge;
    m_ulBandwidth = saved.ulBandwidth;
    m_lState = kTransportEstablished;
}

QZPreferredTransport::Saved QZPreferredTransport::Values() const
{
    return {m_lTransport, m_unCloakPort, m_ulSuccessTime, m_lHTTPNG, m_unAge, m_ulBandwidth};
}
