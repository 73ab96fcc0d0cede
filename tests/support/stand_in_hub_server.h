#pragma once

// The phone's hub server as the devices see it, played by a test: it serves while `running` says so,
// on the given port, and counts how often it was asked.

#include <atomic>

#include "app/HubServer/KZHubServer.h"

class StandInHubServer : public KZHubServer {
public:
    explicit StandInHubServer(int port = 18080) : port_(port) {}

    bool isRunning() const override {
        ++queries;
        return running;
    }
    bool isAboutToStop() const override { return aboutToStop; }
    int listeningPort() const override { return port_; }
    std::string accessGUID() const override { return accessGUIDValue; }

    std::atomic<bool> running{true};
    std::atomic<bool> aboutToStop{false};
    mutable std::atomic<int> queries{0};
    std::string accessGUIDValue;

private:
    int port_;
};

// Installs a stand-in hub server for the life of the object.
class StandInHubServerInstallation {
public:
    explicit StandInHubServerInstallation(int port = 18080) : server(std::make_shared<StandInHubServer>(port)) {
        KZHubServer::setSharedServer(server);
    }
    ~StandInHubServerInstallation() { KZHubServer::setSharedServer(nullptr); }
    std::shared_ptr<StandInHubServer> server;
};
