#pragma once

// Shared pieces of the cast tests: a receiver record for the loopback peer and a session delegate that
// records what it hears.

#include <memory>
#include <string>
#include <vector>

#include "app/ChromeCast/KZChromeDevice.h"
#include "app/ChromeCast/KZChromeSession.h"
#include "tests/support/cast_receiver_peer.h"

namespace chromecast_test {

inline KZChromeDevicePtr receiverFor(const CastReceiverPeer& peer, const std::string& id = "receiver-1",
                                     const std::string& name = "Living room") {
    auto record = std::make_shared<CastDevice>();
    record->deviceID = id;
    record->friendlyName = name;
    record->ipAddress = "127.0.0.1";
    record->servicePort = peer.port();
    return std::make_shared<KZChromeDevice>(record);
}

struct RecordingSessionDelegate : KZChromeSessionDelegate {
    std::vector<std::string> events;
    KZChromeErrorPtr error;
    void chromeSessionReady(const KZChromeSessionPtr&) override { events.push_back("ready"); }
    void chromeSessionDidFailToStartWithError(const KZChromeSessionPtr&, const KZChromeErrorPtr& e) override {
        error = e;
        events.push_back("failed");
    }
    void chromeSessionDidEndWithError(const KZChromeSessionPtr&, const KZChromeErrorPtr& e) override {
        error = e;
        events.push_back("ended");
    }
    void chromeSessionContentLoadCancelled(const KZChromeSessionPtr&) override { events.push_back("cancelled"); }
    void chromeContentLoadOnSession(const KZChromeSessionPtr&, bool success) override {
        events.push_back(success ? "loaded" : "load failed");
    }
    void chromeSessionStatusUpdated(const KZChromeSessionPtr&) override { ++statusUpdates; }
    int statusUpdates = 0;
    bool heard(const std::string& event) const {
        for (const auto& e : events)
            if (e == event) return true;
        return false;
    }
};

}  // namespace chromecast_test
