#pragma once

// A cast receiver for tests: a TLS server (its certificate made once per executable) that speaks the
// cast channel on connection, heartbeat, receiver and media namespaces; it launches the application
// it is asked for, answers loads, playback commands and status requests, and reports scripted states,
// content and errors to every connected sender. Beside it, a file server answers the receiver's HTTP
// (the running-application description "/apps" and the device description "/ssdp/device-desc.xml").

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

class CastReceiverPeer {
public:
    struct Received {
        std::string source;
        std::string destination;
        std::string nameSpace;
        Value message;
    };

    // Listens on bindAddress (a numeric IPv4 address) and a free port.
    explicit CastReceiverPeer(const std::string& bindAddress = "127.0.0.1");
    ~CastReceiverPeer();
    CastReceiverPeer(const CastReceiverPeer&) = delete;
    CastReceiverPeer& operator=(const CastReceiverPeer&) = delete;

    int port() const;
    int httpPort() const;
    // The transport id of the launched application.
    static const char* transportID() { return "web-5"; }

    // Scripting.
    void setLaunchFails(bool fails);
    void setApplicationSpeaksMedia(bool speaks);
    // Loads are answered with LOAD_FAILED (or, cancelled, LOAD_CANCELLED).
    void setLoadFails(bool fails);
    void setLoadCancelled(bool cancelled);
    // A seek leaves the player buffering at the new position (until a report says otherwise).
    void setSeeksBuffer(bool buffers);
    // The duration loads report (seconds; 0: none reported).
    void setDuration(double duration);
    // The application runs already with this content playing (as if another sender had loaded it).
    void setRunning(const std::string& appID, const std::string& contentID, const Value& customData,
                    const std::string& playerState, double position);
    // Changes the player state and position and reports them to every sender.
    void report(const std::string& playerState, double position);
    // The receiver ends the playback ("IDLE", finished) and reports it.
    void finish();
    // Another sender, on its own connection, loads this content; returns once the receiver reported it.
    bool loadFromSecondSender(const std::string& contentID, const Value& customData, const std::string& title,
                              const std::string& imageURL);
    // Closes every connection.
    void dropConnections();
    void setAppsDocument(const std::string& body);
    void setDeviceDescription(const std::string& body);

    // What the senders sent (heartbeats left out).
    std::vector<Received> received() const;
    std::vector<Received> receivedOfType(const std::string& type) const;
    std::string playerState() const;
    double position() const;
    std::string contentID() const;
    int connectionCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
