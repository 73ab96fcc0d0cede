#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/network/http_connection.h"

class KZHLSProxyServer;

// One connection of the HLS proxy: GET and HEAD only, each request routed to the server that
// accepted it.
class KZHLSProxyConnection : public HTTPConnection {
public:
    KZHLSProxyConnection(HTTPConnectionContext context, std::weak_ptr<KZHLSProxyServer> proxyServer);

    bool acceptsMethod(const std::string& method, const std::string& path) override;
    bool acceptsHost(const std::optional<std::string>& host) override;
    HTTPResponsePtr responseForMethod(const std::string& method, const std::string& path) override;

private:
    std::weak_ptr<KZHLSProxyServer> proxyServer_;
};
