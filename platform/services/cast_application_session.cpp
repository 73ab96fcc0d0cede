/*
 * Runs one receiver application on a cast device, from connecting and launching to the end of the
 * session. start opens the TLS stream on a global queue, and the connection result, incoming
 * messages and closing all hop to the main queue, where the unlocked state flags are used. Once
 * connected, the session sends CONNECT and LAUNCH, and a receiver status listing the application
 * turns starting_ into started_. A session ends once, through fail if it did not start or through
 * finish otherwise, and cannot be started again.
 */
#include "platform/services/cast_application_session.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_timer.h"
#include "platform/services/cast_protocol.h"
#include "platform/services/cast_tls_stream.h"

namespace {
constexpr double kCastHeartbeatInterval = 5.0;
}  // namespace

CastApplicationSession::CastApplicationSession(CastContextPtr context, CastDevicePtr device)
    : context_(std::move(context)), device_(std::move(device)) {}

CastApplicationSession::~CastApplicationSession() {
    // The timer's block holds the session weakly, so the session can go away while the timer is
    // still scheduled; this stops it.
    if (heartbeat_) heartbeat_->invalidate();
}

void CastApplicationSession::start(const std::string& applicationID) {
    if (starting_ || started_ || ended_) return;
    starting_ = true;
    applicationID_ = applicationID;
    // Every block holds the session weakly, so a slow connection does not keep a released session
    // alive. The session itself must be owned by a shared_ptr.
    std::weak_ptr<CastApplicationSession> weak = shared_from_this();
    // Host and port are copied here, so the background block does not touch the session's members
    // from another thread.
    DispatchQueue::global()->async([weak, host = device_->ipAddress, port = device_->servicePort] {
        auto onMessage = [weak](const CastMessage& message) {
            DispatchQueue::main()->async([weak, message] {
                if (auto self = weak.lock()) self->receive(message.sourceID, message.nameSpace, message.payload);
            });
        };
        auto onClose = [weak](const std::string& reason) {
            DispatchQueue::main()->async([weak, reason] {
                if (auto self = weak.lock()) self->closed(reason);
            });
        };
        std::string error;
        auto stream = connectCastTLSStream(host, port, onMessage, onClose, &error);
        // A block that captures a unique_ptr cannot be copied, so the stream travels in a shared
        // holder. If the session is gone by then, the stream is destroyed with the holder.
        auto holder = std::make_shared<std::unique_ptr<CastTLSStream>>(std::move(stream));
        DispatchQueue::main()->async([weak, holder, error] {
            auto self = weak.lock();
            if (!self) return;
            if (*holder) self->connected(std::move(*holder));
            else self->fail(kCastErrorNetwork, error);
        });
    });
}

void CastApplicationSession::connected(std::unique_ptr<CastTLSStream> stream) {
    // The session may have ended while the connection was being made; the new stream is then
    // destroyed on return.
    if (ended_) return;
    // Must come before the sends below, since sendRaw drops messages while there is no stream.
    stream_ = std::move(stream);
    sendRaw(kCastReceiverPlatformID, castConnectionNamespace(),
            Value::Dictionary{{"type", "CONNECT"}, {"userAgent", context_->userAgent()}});
    launchRequest_ = nextRequestID();
    sendRaw(kCastReceiverPlatformID, castReceiverNamespace(),
            Value::Dictionary{{"type", "LAUNCH"}, {"appId", applicationID_}, {"requestId", launchRequest_}});
    std::weak_ptr<CastApplicationSession> weak = shared_from_this();
    heartbeat_ = NSTimer::scheduledTimerWithTimeInterval(kCastHeartbeatInterval, true, [weak](NSTimer&) {
        if (auto self = weak.lock())
            self->sendRaw(kCastReceiverPlatformID, castHeartbeatNamespace(), Value::Dictionary{{"type", "PING"}});
    });
}

void CastApplicationSession::sendRaw(const std::string& destination, const std::string& nameSpace, const Value& message) {
    // A message sent before the connection exists is dropped, not queued.
    if (!stream_) return;
    stream_->send({kCastSenderID, destination, nameSpace, NSJSONSerialization::stringWithJSONObject(message)});
}

void CastApplicationSession::sendToApplication(const std::string& nameSpace, const Value& message) {
    // The application's transport is only known once the session has started, so earlier messages
    // are dropped.
    if (started_ && !ended_) sendRaw(transportID_, nameSpace, message);
}

void CastApplicationSession::sendToReceiver(const Value& message) {
    // Unlike application messages, these may go out while the launch is still under way.
    if (!ended_) sendRaw(kCastReceiverPlatformID, castReceiverNamespace(), message);
}

void CastApplicationSession::receive(const std::string& source, const std::string& nameSpace, const std::string& payload) {
    // After end() the stream may still deliver messages that were already queued on the main
    // queue; they must not change the state any more.
    if (ended_ || ending_) return;
    const Value message = NSJSONSerialization::JSONObjectWithString(payload);
    if (!message.isDictionary()) return;
    const std::string type = message["type"].stringValue();
    if (nameSpace == castHeartbeatNamespace()) {
        if (type == "PING") sendRaw(source, nameSpace, Value::Dictionary{{"type", "PONG"}});
    } else if (nameSpace == castReceiverNamespace()) {
        if (type == "RECEIVER_STATUS") receiverStatus(message["status"]);
        else if (type == "LAUNCH_ERROR" && starting_)
            fail(kCastErrorLaunchFailed, message["reason"].stringValue());
    } else if (nameSpace == castConnectionNamespace()) {
        // Only a CLOSE from the application's own transport ends the session; one from another
        // source is ignored.
        if (type == "CLOSE" && started_ && source == transportID_)
            finish(CastError{kCastErrorChannelClosed, castErrorDescription(kCastErrorChannelClosed)});
    } else if (started_ && source == transportID_) {
        // The channel is held weakly, so media messages are dropped once its owner has let it go.
        if (auto channel = channel_.lock(); channel && nameSpace == castMediaNamespace()) channel->receive(message);
    }
}

void CastApplicationSession::receiverStatus(const Value& status) {
    // Volume belongs to the device, so it is passed on whether or not the application is listed in
    // this status.
    if (auto channel = channel_.lock(); channel && status["volume"].isDictionary())
        channel->receiveReceiverVolume(status["volume"]["level"].doubleValue(), status["volume"]["muted"].boolValue());
    const Value* running = nullptr;
    if (const auto* applications = status["applications"].asArray()) {
        for (const Value& application : *applications) {
            // Until the session ID is known, any instance of the application matches. Afterwards
            // the ID must match as well, so if the same application is launched anew under another
            // ID, this session counts as no longer running.
            if (application["appId"].stringValue() == applicationID_ &&
                (sessionID_.empty() || application["sessionId"].stringValue() == sessionID_)) {
                running = &application;
                break;
            }
        }
    }
    if (starting_ && running) {
        transportID_ = (*running)["transportId"].stringValue();
        sessionID_ = (*running)["sessionId"].stringValue();
        if (const auto* namespaces = (*running)["namespaces"].asArray()) {
            speaksMedia_ = false;
            for (const Value& entry : *namespaces) speaksMedia_ = speaksMedia_ || entry["name"].stringValue() == castMediaNamespace();
        }
        // The connection to the receiver does not cover the application, which has its own
        // transport and needs its own CONNECT before other messages.
        sendRaw(transportID_, castConnectionNamespace(), Value::Dictionary{{"type", "CONNECT"}, {"userAgent", context_->userAgent()}});
        starting_ = false;
        // The flags are set before the delegate is told, so it can attach a channel or send
        // messages from within the callback.
        started_ = true;
        if (auto delegate = delegate_.lock()) delegate->applicationSessionDidStart();
    } else if (started_ && !running) {
        // While starting, a status without the application only means that the launch is not done
        // yet; after the start it means the application is gone.
        finish(CastError{kCastErrorApplicationNotRunning, castErrorDescription(kCastErrorApplicationNotRunning)});
    }
}

bool CastApplicationSession::attachChannel(const CastMediaChannelPtr& channel) {
    if (!started_ || ended_ || !speaksMedia_ || !channel) return false;
    // Set before the status request, so that the answer finds its channel. The caller has to keep
    // the channel alive.
    channel_ = channel;
    channel->attach(shared_from_this());
    // What the application holds now comes back as the channel's first status.
    channel->requestStatus();
    return true;
}

// The order matters: STOP and CLOSE need the open stream, so they go out before it is closed.
// finish then runs in a later main queue block, so the delegate is not called from inside this
// method, and is not called at all if the session is released first.
void CastApplicationSession::end() {
    if (ended_ || ending_) return;
    if (started_ && stopsApplicationOnEnd_) sendToReceiver(Value::Dictionary{{"type", "STOP"}, {"sessionId", sessionID_}, {"requestId", nextRequestID()}});
    if (!transportID_.empty()) sendRaw(transportID_, castConnectionNamespace(), Value::Dictionary{{"type", "CLOSE"}});
    if (stream_) stream_->close();
    // From here receive and closed return at once, so the closing asked for here is not reported
    // as a network error.
    ending_ = true;
    std::weak_ptr<CastApplicationSession> weak = shared_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->finish(std::nullopt);
    });
}

void CastApplicationSession::closed(const std::string& reason) {
    if (ended_ || ending_) return;
    // The same loss of connection is a failed start before the application runs and an ended
    // session with an error after it.
    if (starting_) fail(kCastErrorNetwork, reason);
    else if (started_) finish(CastError{kCastErrorNetwork, reason.empty() ? castErrorDescription(kCastErrorNetwork) : reason});
}

void CastApplicationSession::fail(int code, const std::string& why) {
    if (ended_) return;
    // Set first, so that anything the calls below trigger, such as the delegate calling end(),
    // returns early.
    ended_ = true;
    starting_ = false;
    if (heartbeat_) heartbeat_->invalidate();
    if (stream_) stream_->close();
    if (auto delegate = delegate_.lock())
        delegate->applicationSessionDidFailToStart(CastError{code, why.empty() ? castErrorDescription(code) : why});
}

// No error means the end was asked for. After end() the stream gets close() a second time here, so
// closing has to tolerate a repeat.
void CastApplicationSession::finish(const std::optional<CastError>& error) {
    if (ended_) return;
    ended_ = true;
    started_ = false;
    if (heartbeat_) heartbeat_->invalidate();
    if (stream_) stream_->close();
    // The channel is detached before the delegate hears of the end, so the delegate finds it
    // already cut off from the session.
    if (auto channel = channel_.lock()) channel->detach();
    if (auto delegate = delegate_.lock()) delegate->applicationSessionDidEnd(error);
}
