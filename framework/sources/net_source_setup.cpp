#include "framework/sources/net_source_setup.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "framework/engine/network_services.h"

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
