#pragma once

// The media channel of a running receiver application: loads content, sends playback commands and
// custom JSON messages, and holds what the receiver last reported (its media status and volume).
// Main thread only.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/value.h"

class CastApplicationSession;
class CastMediaCommand;

// The receiver's player state as reported.
enum CastMediaPlayerState {
    kCastMediaPlayerStateUnknown = -1,
    kCastMediaPlayerStateIdle = 0,
    kCastMediaPlayerStatePaused = 1,
    kCastMediaPlayerStatePlaying = 2,
    kCastMediaPlayerStateBuffering = 3,
};

class CastMediaCommandDelegate {
public:
    virtual ~CastMediaCommandDelegate() = default;
    virtual void mediaCommandDidComplete(const std::shared_ptr<CastMediaCommand>&) {}
    virtual void mediaCommandWasCancelled(const std::shared_ptr<CastMediaCommand>&) {}
};

// One request on the channel, answered once.
class CastMediaCommand {
public:
    CastMediaCommand(std::string type, std::uint64_t sequenceNumber)
        : type_(std::move(type)), sequenceNumber_(sequenceNumber) {}
    const std::string& type() const { return type_; }
    std::uint64_t sequenceNumber() const { return sequenceNumber_; }
    bool hasError() const { return hasError_; }
    void setDelegate(std::weak_ptr<CastMediaCommandDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<CastMediaCommandDelegate> delegate() const { return delegate_.lock(); }
    void setHasError(bool hasError) { hasError_ = hasError; }

private:
    std::string type_;
    std::uint64_t sequenceNumber_;
    bool hasError_ = false;
    std::weak_ptr<CastMediaCommandDelegate> delegate_;
};

using CastMediaCommandPtr = std::shared_ptr<CastMediaCommand>;

class CastMediaChannelDelegate {
public:
    virtual ~CastMediaChannelDelegate() = default;
    virtual void mediaChannelDidUpdateStatus() {}
    virtual void mediaChannelDidUpdateTracks() {}
    virtual void mediaChannelDidReceiveError(const Value& /*message*/) {}
};

struct CastMediaMetadata {
    std::string title;
    std::string imageURL;
    Value customData;  // a dictionary sent as the load's custom data
};

class CastMediaChannel : public std::enable_shared_from_this<CastMediaChannel> {
public:
    void setDelegate(std::weak_ptr<CastMediaChannelDelegate> delegate) { delegate_ = std::move(delegate); }
    void setCommandDelegate(std::weak_ptr<CastMediaCommandDelegate> delegate) { commandDelegate_ = std::move(delegate); }
    bool isAttached() const { return !session_.expired(); }

    // None when the channel is not attached.
    CastMediaCommandPtr load(const std::string& contentID, const CastMediaMetadata& metadata, bool autoplay);
    bool playFrom(double position);
    bool resume();
    bool stop();
    bool setVolume(double volume);
    bool setMuted(bool muted);
    bool requestStatus();
    // A JSON object on the media namespace.
    bool sendMessage(const Value& message);

    // The last report.
    const std::string& contentID() const { return contentID_; }
    const Value& customData() const { return customData_; }
    int playerState() const { return playerState_; }
    // The reported position, moved on by the time since the report while the receiver plays (receivers
    // report on changes, not as they play).
    double streamPosition() const;
    double streamDuration() const { return streamDuration_; }
    const std::string& mediaTitle() const { return mediaTitle_; }
    const std::string& mediaImageURL() const { return mediaImageURL_; }
    double volume() const { return volume_; }
    bool muted() const { return muted_; }

    // From the session.
    void attach(const std::shared_ptr<CastApplicationSession>& session) { session_ = session; }
    void detach();
    void receive(const Value& message);
    void receiveReceiverVolume(double level, bool muted);

private:
    std::uint64_t send(Value::Dictionary message, bool withRequest = true);
    void finishCommand(std::uint64_t requestID, bool error, bool cancelled);

    std::weak_ptr<CastApplicationSession> session_;
    std::weak_ptr<CastMediaChannelDelegate> delegate_;
    std::weak_ptr<CastMediaCommandDelegate> commandDelegate_;
    std::map<std::uint64_t, CastMediaCommandPtr> commands_;
    std::int64_t mediaSessionID_ = 0;
    std::string contentID_;
    Value customData_;
    int playerState_ = kCastMediaPlayerStateUnknown;
    double streamPosition_ = 0;
    std::chrono::steady_clock::time_point streamPositionReported_;
    double streamDuration_ = 0;
    std::string mediaTitle_;
    std::string mediaImageURL_;
    double volume_ = 0;
    bool muted_ = false;
};

using CastMediaChannelPtr = std::shared_ptr<CastMediaChannel>;
