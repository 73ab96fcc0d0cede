#pragma once

// Discovery of cast receivers: while a scan runs, every receiver announced on the local network is
// reported online once its device description has been read (or could not be), and every receiver whose
// announcement is withdrawn offline. Everything happens on the main thread. A new scan reports again
// every receiver still announced.

#include <map>
#include <memory>
#include <string>

#include "platform/services/cast_device.h"

class NetServiceBrowser;

class CastDeviceManagerListener {
public:
    virtual ~CastDeviceManagerListener() = default;
    virtual void deviceManagerDidStartScan() {}
    virtual void deviceManagerDidStopScan() {}
    virtual void deviceDidComeOnline(const CastDevicePtr&) {}
    virtual void deviceDidGoOffline(const CastDevicePtr&) {}
};

class CastDeviceManager {
public:
    explicit CastDeviceManager(CastContextPtr context);
    virtual ~CastDeviceManager();

    const CastContextPtr& context() const { return context_; }
    void setListener(std::weak_ptr<CastDeviceManagerListener> listener) { listener_ = std::move(listener); }

    virtual void startScan();
    virtual void stopScan();
    virtual bool isScanning() const { return scanning_; }

    // Reads a receiver's device description from http://<address>:<port>/ssdp/device-desc.xml (at most
    // 64 KiB, 2 s): manufacturer, model and icons (URLs made absolute on the receiver's address).
    static void readDeviceDescription(CastDevice& device, int httpPort, const std::string& userAgent);

protected:
    std::shared_ptr<CastDeviceManagerListener> listener() const { return listener_.lock(); }

private:
    CastContextPtr context_;
    std::weak_ptr<CastDeviceManagerListener> listener_;
    bool scanning_ = false;
    unsigned generation_ = 0;
    std::unique_ptr<NetServiceBrowser> browser_;
    // DNS-SD name to the record reported online in this scan.
    std::map<std::string, CastDevicePtr> online_;
    // Description reads in flight hold it weakly: they are dropped once the manager is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
