#include "app/HubServer/KZHubServer.h"

#include <unistd.h>

#include <mutex>

namespace {
std::mutex sharedHubServerMutex;
std::shared_ptr<KZHubServer>& installedHubServer() {
    static std::shared_ptr<KZHubServer> server;
    return server;
}
}  // namespace

std::shared_ptr<KZHubServer> KZHubServer::sharedServer() {
    std::lock_guard lock(sharedHubServerMutex);
    auto& server = installedHubServer();
    if (!server) server = std::make_shared<KZHubServer>();
    return server;
}

void KZHubServer::setSharedServer(std::shared_ptr<KZHubServer> server) {
    std::lock_guard lock(sharedHubServerMutex);
    installedHubServer() = std::move(server);
}

std::string KZHubServer::publishedBonjourServiceName() { return sharedServer()->bonjourServiceName(); }

std::string KZHubServer::bonjourServiceName() const {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "mirovo";
    return host;
}
