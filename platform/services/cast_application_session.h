#pragma once

// A session with one receiver application: the TLS channel to the receiver (with its connection and
// heartbeat messages), the launch of the application by its identifier, and the media channel attached
// to it. Main thread only; every report comes on the main queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/services/cast_device.h"
#include "platform/services/cast_media_channel.h"

class CastTLSStream;
class NSTimer;

class CastApplicationSessionDelegate {
public:
    virtual ~CastApplicationSessionDelegate() = default;
    virtual void applicationSessionDidStart() {}
    virtual void applicationSessionDidFailToStart(const CastError&) {}
    virtual void applicationSessionDidEnd(const std::optional<CastError>&) {}
};

class CastApplicationSession : public std::enable_shared_from_this<CastApplicationSession> {
public:
    CastApplicationSession(CastContextPtr context, CastDevicePtr device);
    ~CastApplicationSession();

    void setDelegate(std::weak_ptr<CastApplicationSessionDelegate> delegate) { delegate_ = std::move(delegate); }
    // Whether ending the session stops the receiver application too (YES at start).
    void setStopsApplicationOnEnd(bool stops) { stopsApplicationOnEnd_ = stops; }
    const CastDevicePtr& device() const { return device_; }

    // Connects and launches the application (or joins it when it already runs).
    void start(const std::string& applicationID);
    // Leaves the application (stopping it when so set) and closes the channel; the end is reported.
    void end();
    bool isStarted() const { return started_; }
    const std::string& sessionID() const { return sessionID_; }

    // Attaches a media channel to the running application; false before the start, or when the
    // application does not speak the media namespace.
    bool attachChannel(const CastMediaChannelPtr& channel);

    // From the media channel: a message to the application, or to the receiver platform.
    void sendToApplication(const std::string& nameSpace, const Value& message);
    void sendToReceiver(const Value& message);
    std::uint64_t nextRequestID() { return ++requestID_; }

private:
    void connected(std::unique_ptr<CastTLSStream> stream);
    void receive(const std::string& source, const std::string& nameSpace, const std::string& payload);
    void receiverStatus(const Value& status);
    void closed(const std::string& reason);
    void fail(int code, const std::string& why);
    void finish(const std::optional<CastError>& error);
    void sendRaw(const std::string& destination, const std::string& nameSpace, const Value& message);

    CastContextPtr context_;
    CastDevicePtr device_;
    std::weak_ptr<CastApplicationSessionDelegate> delegate_;
    bool stopsApplicationOnEnd_ = true;
    std::string applicationID_;
    std::unique_ptr<CastTLSStream> stream_;
    std::shared_ptr<NSTimer> heartbeat_;
    std::weak_ptr<CastMediaChannel> channel_;
    std::uint64_t launchRequest_ = 0;
    std::uint64_t requestID_ = 0;
    bool starting_ = false;
    bool started_ = false;
    bool ending_ = false;  // end() ran; the end is reported next
    bool ended_ = false;
    bool speaksMedia_ = true;
    std::string transportID_;
    std::string sessionID_;
};

using CastApplicationSessionPtr = std::shared_ptr<CastApplicationSession>;
