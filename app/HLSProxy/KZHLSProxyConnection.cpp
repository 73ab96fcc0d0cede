/*
 * Answers the method and Host checks for one connection and passes the path on to the proxy
 * server, held weakly so that an open connection does not keep a server alive.
 */
#include "app/HLSProxy/KZHLSProxyConnection.h"

#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/HLSProxy/KZHLSProxyServer.h"

KZHLSProxyConnection::KZHLSProxyConnection(HTTPConnectionContext context, std::weak_ptr<KZHLSProxyServer> proxyServer)
    : HTTPConnection(std::move(context)), proxyServer_(std::move(proxyServer)) {}

bool KZHLSProxyConnection::acceptsMethod(const std::string& method, const std::string&) {
    return method == "GET" || method == "HEAD";
}

bool KZHLSProxyConnection::acceptsHost(const std::optional<std::string>& host) {
    // An HTTP/1.0 client may leave the header out.
    return host ? KZNetUtils::isHostOfThisMachine(*host) : requestVersion() == 10;
}

HTTPResponsePtr KZHLSProxyConnection::responseForMethod(const std::string&, const std::string& path) {
    const auto server = proxyServer_.lock();
    // With the server gone there are no tables left to look in, so the request gets no response.
    if (!server) return nullptr;
    return server->responseForPath(path, std::weak_ptr<HTTPResponseListener>(shared_from_this()));
}
