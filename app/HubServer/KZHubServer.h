#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

// The phone's hub server as the devices see it: whether it serves, whether a stop was asked, its port
// and its published name. It posts KZDeviceHubInterfaceChangedNotification when it starts, stops or
// changes its address. Until the server itself lands, the shared one never runs.
class KZHubServer : public NSObject {
public:
    static std::shared_ptr<KZHubServer> sharedServer();
    // Replaces the shared server (tests); null brings back the app's own.
    static void setSharedServer(std::shared_ptr<KZHubServer> server);
    // The DNS-SD service name the server publishes itself under.
    static std::string publishedBonjourServiceName();

    virtual bool isRunning() const { return false; }
    virtual bool isAboutToStop() const { return false; }
    virtual int listeningPort() const { return 0; }
    // The GUID that lets casting receivers in without a signed-in user; empty until the server has one.
    virtual std::string accessGUID() const { return ""; }
    bool isRunningAndIsNotAboutToStop() const { return isRunning() && !isAboutToStop(); }
    virtual std::string bonjourServiceName() const;
};
