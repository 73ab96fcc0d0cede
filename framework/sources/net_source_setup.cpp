#include "framework/sources/net_source_setup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>

#include "framework/interfaces/network_services.h"

int32_t ForcedTransportOfURL(const std::string& urlText)
{
    const size_t colon = urlText.find(':');
    if (colon == std::string::npos)
        return kTransportNone;
    return colon == 5 && strncasecmp(urlText.c_str(), "rtspu", 5) == 0 ? kTransportUDP : kTransportNone;
}

namespace {
constexpr size_t kCloakPortsMax = 4;
}

std::vector<uint16_t> CloakPortList(const std::optional<std::string>& optionText, std::optional<uint32_t> optionNumber,
                                    uint16_t unServerPort, bool bRTSP)
{
    std::vector<uint16_t> ports;
    if (!optionText && !optionNumber) {
        if (bRTSP)
            ports = {80, 8080, unServerPort, 7070};
        else
            ports = {80, 8080, 554, unServerPort};
        return ports;
    }
    if (optionText) {
        const std::string& text = *optionText;
        size_t at = 0;
        while (at < text.size() && ports.size() < kCloakPortsMax) {
            const size_t end = text.find_first_of(", \t", at);
            const std::string token = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (token.empty() || token.size() > 5 || !std::all_of(token.begin(), token.end(), ::isdigit))
                continue;
            const unsigned long value = std::stoul(token);
            if (value > 0 && value <= 65535)
                ports.push_back(static_cast<uint16_t>(value));
        }
    } else if (*optionNumber > 0 && *optionNumber <= 65535) {
        ports.push_back(static_cast<uint16_t>(*optionNumber));
    }
    if (ports.size() < kCloakPortsMax && std::find(ports.begin(), ports.end(), unServerPort) == ports.end())
        ports.push_back(unServerPort);
    return ports;
}

namespace {

bool NetPreferenceOn(const std::optional<std::string>& value)
{
    return value && !value->empty() && std::strtol(value->c_str(), nullptr, 10) != 0;
}

uint16_t NetPreferencePort(const std::optional<std::string>& value)
{
    if (!value)
        return 0;
    const long port = std::strtol(value->c_str(), nullptr, 10);
    return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

} // namespace

QZNetProxyChoice ChooseNetProxy(int32_t lPreferredMode, bool bRTSP,
                                const std::function<std::optional<std::string>(const char*)>& preference,
                                const std::string& alternateProxy, uint16_t unAlternatePort)
{
    QZNetProxyChoice choice;
    const char* pszSupport;
    const char* pszHost;
    const char* pszPort;
    if (lPreferredMode == kTransportHTTPCloak) {
        std::optional<std::string> autoConfig = preference("HTTPProxyAutoConfig");
        if (!autoConfig)
            autoConfig = preference("ProxyAutoConfig");
        if (NetPreferenceOn(autoConfig)) {
            choice.bAutoConfig = true;
            choice.bHTTPQuery = true;
            return choice;
        }
        pszSupport = "HTTPProxySupport", pszHost = "HTTPProxyHost", pszPort = "HTTPProxyPort";
    } else {
        if (NetPreferenceOn(preference("RTSPQJMProxyAutoConfig"))) {
            choice.bAutoConfig = true;
            return choice;
        }
        if (bRTSP)
            pszSupport = "RTSPProxySupport", pszHost = "RTSPProxyHost", pszPort = "RTSPProxyPort";
        else
            pszSupport = "QJAProxySupport", pszHost = "QJAProxyHost", pszPort = "QJAProxyPort";
    }
    if (!NetPreferenceOn(preference(pszSupport)))
        return choice;
    if (!alternateProxy.empty()) {
        choice.host = alternateProxy;
        choice.unPort = unAlternatePort;
    } else {
        choice.host = preference(pszHost).value_or("");
        choice.unPort = NetPreferencePort(preference(pszPort));
    }
    choice.bUseProxy = !choice.host.empty();
    return choice;
}

QZRESULT QZNetTransportTrial::Begin(IQZPreferredTransport* pEntry, IQZPreferredTransportSink* pSink, int32_t& lMode,
                                    uint16_t& unCloakPort, int32_t& lConnectionState)
{
    if (!pEntry)
        return QZR_OK;
    m_lState = pEntry->GetState();
    if (m_lState == kTransportTrying) {
        lConnectionState = 4;
        pEntry->AddTransportSink(pSink);
        return QZR_WOULD_BLOCK;
    }
    if (m_lState == kTransportNotEstablished || m_lState == kTransportEstablished)
        return pEntry->GetTransport(lMode, unCloakPort);
    return QZR_OK;
}

void QZNetTransportTrial::Succeeded(IQZPreferredTransport* pEntry, int32_t lWorkedMode, uint16_t unWorkedPort,
                                    int32_t& lMode, uint16_t& unCloakPort, int32_t& lConnectionState)
{
    if (!pEntry)
        return;
    if (m_lState == kTransportTrying) {
        m_lState = kTransportEstablished;
        pEntry->GetTransport(lMode, unCloakPort);
        lConnectionState = 3;
    } else if (m_lState == kTransportNotEstablished) {
        m_lState = kTransportEstablished;
        pEntry->SetTransport(lWorkedMode, unWorkedPort);
    }
}

void QZNetTransportTrial::Aborted(IQZPreferredTransport* pEntry, int32_t& lMode, uint16_t& unCloakPort,
                                  int32_t& lConnectionState)
{
    if (!pEntry || lConnectionState == 8 || lConnectionState == 9)
        return;
    m_lState = pEntry->GetState();
    if (m_lState == kTransportNotEstablished) {
        pEntry->GetTransport(lMode, unCloakPort);
        lConnectionState = 3;
    }
}
