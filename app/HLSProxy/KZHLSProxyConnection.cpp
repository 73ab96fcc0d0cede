#include "app/HLSProxy/KZHLSProxyConnection.h"

#include "app/HLSProxy/KZHLSProxyServer.h"

KZHLSProxyConnection::KZHLSProxyConnection(HTTPConnectionContext context, std::weak_ptr<KZHLSProxyServer> proxyServer)
    : HTTPConnection(std::move(context)), proxyServer_(std::move(proxyServer)) {}

bool KZHLSProxyConnection::acceptsMethod(const std::string& method, const std::string&) {
    return method == "GET" || method == "HEAD";
}

HTTPResponsePtr KZHLSProxyConnection::responseForMethod(const std::string&, const std::string& path) {
    const auto server = proxyServer_.lock();
    if (!server) return nullptr;
    return server->responseForPath(path, std::weak_ptr<HTTPResponseListener>(shared_from_this()));
}
