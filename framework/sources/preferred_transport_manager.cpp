#include "framework/sources/preferred_transport.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <ctime>
#include <new>

#include "framework/net/net_results.h"
#include "framework/runtime/inet_addr.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/sources/proxy_manager.h"

namespace {

bool IsConnectionFailure(QZRESULT error)
{
    return error == QZR_DNR || error == QZR_DOC_MISSING || error == QZR_NET_CONNECT ||
           error == QZR_SERVER_DISCONNECTED || error == QZR_BAD_SERVER || error == QZR_PROXY_NET_CONNECT;
}

const char* const kRTSPAttempts[] = {"AttemptRTSPvMulticast", "AttemptRTSPvUDP", "AttemptRTSPvTCP",
                                     "AttemptRTSPvHTTP"};
const char* const kQJAAttempts[] = {"AttemptQJAvMulticast", "AttemptQJAvUDP", "AttemptQJAvTCP", "AttemptQJAvHTTP"};

} // namespace

uint32_t TransportNow() { return static_cast<uint32_t>(std::time(nullptr)); }

int32_t FirstTransport(uint32_t ulMask)
{
    for (int32_t lMode = kTransportMulticast; lMode <= kTransportHTTPCloak; ++lMode)
        if (MaskAllows(ulMask, lMode))
            return lMode;
    return kTransportNone;
}

std::string GetMasterDomain(const std::string& host)
{
    std::vector<size_t> dots;
    for (size_t i = 0; i < host.size(); ++i)
        if (host[i] == '.')
            dots.push_back(i);
    if (dots.size() < 2)
        return host;
    std::string last = host.substr(dots.back() + 1);
    static const char* const generic[] = {"com", "net", "org", "edu", "gov", "mil"};
    bool bGeneric = std::any_of(std::begin(generic), std::end(generic),
                                [&](const char* tld) { return strcasecmp(tld, last.c_str()) == 0; });
    size_t keep = bGeneric ? 2 : 3;
    if (dots.size() < keep)
        return host;
    return host.substr(dots[dots.size() - keep] + 1);
}

CQZPreferredTransportManager::CQZPreferredTransportManager(IUnknown* pContext) : m_pContext(pContext) {}

CQZPreferredTransportManager::~CQZPreferredTransportManager() { Close(); }

QZRESULT CQZPreferredTransportManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IQZPreferredTransportManager*>(this)},
        {&IID_IQZPreferredTransportManager, static_cast<IQZPreferredTransportManager*>(this)},
        {&IID_IQZNetInterfacesAdviseSink, static_cast<IQZNetInterfacesAdviseSink*>(this)},
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZPreferredTransportManager::_Initialize()
{
    if (!m_pContext)
        return QZR_FAIL;
    if (!m_pPrefs)
        m_pPrefs = QZQueryAs<IQZPreferences>(m_pContext, IID_IQZPreferences);
    if (!m_pSubnets)
        m_pSubnets = std::make_unique<QZSubnetManager>(m_pContext);
    if (!m_bProxyManagerAsked) {
        m_bProxyManagerAsked = true;
        m_pProxyManager = QZQueryAs<IQZProxyManager>(m_pContext, IID_IQZProxyManager);
    }
    CollectNetworkInfo();
    PrepPrefTransport();
    OpenPrefTransport();
    m_bInitialized = true;
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::Initialize()
{
    QZRESULT result = m_bInitialized ? QZR_OK : _Initialize();
    ReleaseEntries(m_previousEntries);
    bool bMaskChanged = false;
    auto refresh = [&](int32_t lProtocol, uint32_t& ulMask, uint32_t& ulChangeTime) {
        uint32_t ulRead = ReadPreferences(lProtocol);
        if (ulRead != ulMask) {
            ulMask = ulRead;
            ulChangeTime = TransportNow();
            bMaskChanged = true;
        }
    };
    refresh(kProtocolRTSP, m_ulRTSPMask, m_ulRTSPChangeTime);
    refresh(kProtocolQJA, m_ulQJAMask, m_ulQJAChangeTime);
    m_lFirstRTSP = FirstTransport(m_ulRTSPMask);
    m_lFirstQJA = FirstTransport(m_ulQJAMask);
    if (bMaskChanged) {
        m_lLocalClassTransport = m_lRemoteClassTransport = std::min(m_lFirstRTSP, m_lFirstQJA);
        m_bChanged = true;
    }
    if (m_pSubnets)
        m_pSubnets->Initialize();
    if (m_pProxyManager)
        m_pProxyManager->Initialize(m_pContext);
    ++m_ulInitCount;
    return result;
}

uint32_t CQZPreferredTransportManager::ReadPreferences(int32_t lProtocol)
{
    IQZPreferences* pPrefs = m_pPrefs;
    const char* const* names = lProtocol == kProtocolQJA ? kQJAAttempts : kRTSPAttempts;
    bool bAuto = true;
    ReadPrefBOOL(pPrefs, "AutoTransport", bAuto);
    uint32_t ulMask = 0;
    if (bAuto) {
        ulMask = kAllTransportsMask;
        for (int i = 0; i < 4; ++i)
            WritePrefUINT32(m_pContext, names[i], 1);
    } else {
        for (int i = 0; i < 4; ++i) {
            bool bOn = false;
            ReadPrefBOOL(pPrefs, names[i], bOn);
            if (bOn)
                ulMask |= 1u << i;
        }
    }
    return ulMask;
}

QZRESULT CQZPreferredTransportManager::CollectNetworkInfo()
{
    m_bVPN = false;
    if (!m_pNetInterfaces) {
        m_pNetInterfaces = QZQueryAs<IQZNetInterfaces>(m_pContext, IID_IQZNetInterfaces);
        if (!m_pNetInterfaces)
            return QZR_FAIL;
        m_pNetInterfaces->AddAdviseSink(this);
    }
    bool bFound = false;
    QZNetInterfaceInfo chosen;
    const uint32_t ulCount = m_pNetInterfaces->GetNumOfNetInterfaces();
    for (uint32_t i = 0; i < ulCount; ++i) {
        QZNetInterfaceInfo info;
        if (QZ_FAILED(m_pNetInterfaces->GetNetInterface(i, info)))
            continue;
        if (info.description.find("Cisco Systems VPN") != std::string::npos)
            m_bVPN = true;
        if (info.status != kNetInterfaceUp || info.type == kNetInterfaceLoopback || !info.hasAddress)
            continue;
        if (!bFound || info.type == kNetInterfacePointToPoint) {
            chosen = info;
            bFound = true;
        }
    }
    if (!bFound)
        return QZR_FAIL;
    m_ulLocalAddress = chosen.localAddress;
    m_ulNetworkNumber = chosen.networkNumber;
    uint32_t ulPrefix = std::min<uint32_t>(chosen.prefixLength, 32);
    m_ulSubnetMask = ulPrefix == 0 ? 0 : 0xFFFFFFFFu << (32 - ulPrefix);
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::GetPrefTransport(const char* pszHost, int32_t lProtocol,
                                                        IQZPreferredTransport*& pEntry)
{
    pEntry = nullptr;
    if (!m_pContext)
        return QZR_FAIL;
    if (!m_bInitialized)
        _Initialize();
    std::string domain;
    uint32_t ulAddress = 0;
    int32_t lClass = kClassRemote;
    if (pszHost) {
        std::string host(pszHost);
        if (IsNumericAddr(pszHost, static_cast<uint32_t>(host.size()))) {
            ulAddress = ntohl(QZinet_addr(pszHost));
            domain = host;
        } else {
            domain = GetMasterDomain(host);
        }
        if ((m_ulSubnetMask && m_ulNetworkNumber && (ulAddress & m_ulSubnetMask) == m_ulNetworkNumber) ||
            (m_pSubnets && m_pSubnets->IsSubnet(pszHost)) ||
            (m_pProxyManager && m_pProxyManager->IsExemptionHost(pszHost)))
            lClass = kClassLocal;
        for (QZPreferredTransport* pKnown : m_entries) {
            if (!pKnown->Domain().empty() && strcasecmp(pKnown->Domain().c_str(), domain.c_str()) == 0 &&
                pKnown->Protocol() == lProtocol && pKnown->GetClass() == lClass) {
                pKnown->MarkFound();
                pKnown->Initialize();
                pEntry = QZHeld<IQZPreferredTransport>(pKnown);
                return QZR_OK;
            }
        }
    }
    auto* pNew = new (std::nothrow) QZPreferredTransport(this, domain, ulAddress, lClass, lProtocol);
    if (!pNew)
        return QZR_OUTOFMEMORY;
    pNew->AddRef();
    pNew->Initialize();
    m_entries.push_back(pNew);
    pEntry = QZHeld<IQZPreferredTransport>(pNew);
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::RemovePrefTransport(IQZPreferredTransport* pEntry)
{
    auto it = std::remove(m_entries.begin(), m_entries.end(), static_cast<QZPreferredTransport*>(pEntry));
    for (auto drop = it; drop != m_entries.end(); ++drop)
        (*drop)->Release();
    m_entries.erase(it, m_entries.end());
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::GetTransportPreference(int32_t lProtocol, uint32_t& ulMask)
{
    if (lProtocol != kProtocolQJA && lProtocol != kProtocolRTSP)
        return QZR_FAIL;
    ulMask = MaskOf(lProtocol);
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::SetAutoBWDetectionValue(uint32_t ulBandwidth)
{
    m_ulBandwidth = ulBandwidth;
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::GetAutoBWDetectionValue(uint32_t& ulBandwidth)
{
    if (!m_ulBandwidth)
        return QZR_FAIL;
    ulBandwidth = m_ulBandwidth;
    return QZR_OK;
}

QZRESULT CQZPreferredTransportManager::NetInterfacesUpdated()
{
    if (m_bChanged)
        SavePrefTransport();
    ReleaseEntries(m_previousEntries);
    m_previousEntries.swap(m_entries);
    m_path.clear();
    m_bInitialized = false;
    return QZR_OK;
}

uint32_t CQZPreferredTransportManager::MaskOf(int32_t lProtocol) const
{
    if (lProtocol == kProtocolQJA)
        return m_ulQJAMask;
    return lProtocol == kProtocolRTSP ? m_ulRTSPMask : kAllTransportsMask;
}

uint32_t CQZPreferredTransportManager::MaskChangeTime(int32_t lProtocol) const
{
    return lProtocol == kProtocolQJA ? m_ulQJAChangeTime : lProtocol == kProtocolRTSP ? m_ulRTSPChangeTime : 0;
}

int32_t CQZPreferredTransportManager::FirstTransportOf(int32_t lProtocol) const
{
    return lProtocol == kProtocolQJA ? m_lFirstQJA : lProtocol == kProtocolRTSP ? m_lFirstRTSP : kTransportNone;
}

void CQZPreferredTransportManager::SetClassTransport(int32_t lClass, int32_t lMode)
{
    int32_t& lHeld = lClass == kClassLocal ? m_lLocalClassTransport : m_lRemoteClassTransport;
    if (lHeld != lMode) {
        lHeld = lMode;
        m_bChanged = true;
    }
}

QZRESULT CQZPreferredTransportManager::SwitchTransport(QZRESULT error, QZPreferredTransport* pEntry, int32_t& lMode)
{
    const uint32_t ulMask = MaskOf(pEntry->Protocol());
    uint8_t& tried = pEntry->Tried();
    if ((tried & kAllModesTried) == kAllModesTried) {
        lMode = kTransportNone;
        return QZR_OK;
    }
    if (IsConnectionFailure(error)) {
        // The server could not be reached at all: only cloaking (or, from cloaking, a direct
        // transport) is worth one more try.
        if (lMode != kTransportHTTPCloak)
            lMode = MaskAllows(ulMask, kTransportHTTPCloak) ? kTransportHTTPCloak : kTransportNone;
        else
            lMode = FirstTransport(ulMask & 7);
        tried = kAllModesTried;
        return QZR_OK;
    }
    const bool bBothDatagram = MaskAllows(ulMask, kTransportMulticast) && MaskAllows(ulMask, kTransportUDP);
    int32_t lNext = lMode < 0 ? kTransportHTTPCloak : lMode;
    for (;;) {
        lNext = (lNext + 1) % 4;
        bool bTwin = bBothDatagram && ((lNext == kTransportUDP && (tried & (1u << kTransportMulticast))) ||
                                       (lNext == kTransportMulticast && (tried & (1u << kTransportUDP))));
        tried |= static_cast<uint8_t>(1u << lNext);
        if (MaskAllows(ulMask, lNext) && !bTwin) {
            lMode = lNext;
            return QZR_OK;
        }
        if ((tried & kAllModesTried) == kAllModesTried) {
            lMode = kTransportNone;
            return QZR_OK;
        }
    }
}

void CQZPreferredTransportManager::ReleaseEntries(std::vector<QZPreferredTransport*>& entries)
{
    for (QZPreferredTransport* pEntry : entries) {
        pEntry->Close();
        pEntry->Release();
    }
    entries.clear();
}

void CQZPreferredTransportManager::Close()
{
    if (m_bChanged)
        SavePrefTransport();
    ReleaseEntries(m_entries);
    ReleaseEntries(m_previousEntries);
    m_pSubnets.reset();
    if (m_pNetInterfaces) {
        m_pNetInterfaces->RemoveAdviseSink(this);
        QZReleaseAndNull(m_pNetInterfaces);
    }
    QZReleaseAndNull(m_pProxyManager);
    QZReleaseAndNull(m_pPrefs);
    m_bProxyManagerAsked = false;
    m_pContext = nullptr;
    m_path.clear();
    m_bInitialized = false;
}

QZPreferredTransportManager* MakePreferredTransportManager(IUnknown* pContext)
{
    return new (std::nothrow) CQZPreferredTransportManager(pContext);
}
