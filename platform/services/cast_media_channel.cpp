/*
 * Turns playback calls into messages for the receiver and its reports into the state the getters
 * give. Calls go out through the weakly held session, media commands to the application and volume
 * to the receiver platform, and change no playback state themselves. receive() and
 * receiveReceiverVolume() take in the answers, update the fields and tell the delegate. Loads are
 * also kept in commands_ by request number until an answer or detach() finishes them.
 */
#include "platform/services/cast_media_channel.h"

#include <algorithm>

#include "platform/foundation/ns_run_loop.h"
#include "platform/services/cast_application_session.h"
#include "platform/services/cast_protocol.h"

namespace {

int castPlayerStateFromText(const std::string& text) {
    if (text == "IDLE") return kCastMediaPlayerStateIdle;
    if (text == "PAUSED") return kCastMediaPlayerStatePaused;
    if (text == "PLAYING") return kCastMediaPlayerStatePlaying;
    if (text == "BUFFERING") return kCastMediaPlayerStateBuffering;
    return kCastMediaPlayerStateUnknown;
}

}  // namespace

// Returns the request number, or 0 when the session is gone or no number was asked for.
// nextRequestID() increments first and so begins at 1, which leaves 0 free for this.
std::uint64_t CastMediaChannel::send(Value::Dictionary message, bool withRequest) {
    auto session = session_.lock();
    if (!session) return 0;
    std::uint64_t requestID = 0;
    if (withRequest) {
        requestID = session->nextRequestID();
        message["requestId"] = requestID;
    }
    session->sendToApplication(castMediaNamespace(), Value(std::move(message)));
    return requestID;
}

CastMediaCommandPtr CastMediaChannel::load(const std::string& contentID, const CastMediaMetadata& metadata, bool autoplay) {
    if (!isAttached()) return nullptr;
    Value::Dictionary description{{"metadataType", 0}, {"title", metadata.title}};
    if (!metadata.imageURL.empty()) description["images"] = Value::Array{Value::Dictionary{{"url", metadata.imageURL}}};
    Value::Dictionary media{{"contentId", contentID}, {"streamType", "BUFFERED"}, {"metadata", description}};
    if (metadata.customData) media["customData"] = metadata.customData;
    const std::uint64_t requestID = send({{"type", "LOAD"}, {"media", media}, {"autoplay", autoplay}, {"currentTime", 0.0}});
    auto command = std::make_shared<CastMediaCommand>("LOAD", requestID);
    // The delegate is fixed at load time; setting another one later does not reach loads already
    // sent.
    command->setDelegate(commandDelegate_);
    commands_[requestID] = command;
    return command;
}

// Needs the media session number that a MEDIA_STATUS brings; it is 0 before the first one and once
// nothing is loaded. PLAYBACK_START makes a paused receiver play after the seek.
bool CastMediaChannel::playFrom(double position) {
    if (!isAttached() || !mediaSessionID_) return false;
    return send({{"type", "SEEK"}, {"mediaSessionId", mediaSessionID_}, {"currentTime", position}, {"resumeState", "PLAYBACK_START"}}) != 0;
}

bool CastMediaChannel::resume() {
    if (!isAttached() || !mediaSessionID_) return false;
    return send({{"type", "PLAY"}, {"mediaSessionId", mediaSessionID_}}) != 0;
}

// Sends PAUSE, so the media session survives and resume() can continue it.
bool CastMediaChannel::stop() {
    if (!isAttached() || !mediaSessionID_) return false;
    return send({{"type", "PAUSE"}, {"mediaSessionId", mediaSessionID_}}) != 0;
}

// Sends the level alone, which leaves muting as it is. volume_ follows when the receiver reports
// back, and no media needs to be loaded.
bool CastMediaChannel::setVolume(double volume) {
    auto session = session_.lock();
    if (!session) return false;
    session->sendToReceiver(Value::Dictionary{{"type", "SET_VOLUME"}, {"volume", Value::Dictionary{{"level", volume}}},
                                              {"requestId", session->nextRequestID()}});
    return true;
}

bool CastMediaChannel::setMuted(bool muted) {
    auto session = session_.lock();
    if (!session) return false;
    session->sendToReceiver(Value::Dictionary{{"type", "SET_VOLUME"}, {"volume", Value::Dictionary{{"muted", muted}}},
                                              {"requestId", session->nextRequestID()}});
    return true;
}

bool CastMediaChannel::requestStatus() {
    if (!isAttached()) return false;
    return send({{"type", "GET_STATUS"}}) != 0;
}

bool CastMediaChannel::sendMessage(const Value& message) {
    auto session = session_.lock();
    if (!session || !message.isDictionary()) return false;
    session->sendToApplication(castMediaNamespace(), message);
    return true;
}

void CastMediaChannel::detach() {
    session_.reset();
    // Moved out before the delegates are called, so that one which calls back into the channel
    // cannot change the map being walked.
    auto pending = std::move(commands_);
    commands_.clear();
    for (auto& [requestID, command] : pending)
        if (auto delegate = command->delegate()) delegate->mediaCommandWasCancelled(command);
}

void CastMediaChannel::receiveReceiverVolume(double level, bool muted) {
    volume_ = level;
    muted_ = muted;
    if (auto delegate = delegate_.lock()) delegate->mediaChannelDidUpdateStatus();
}

// Numbers that are not in commands_ are ignored, such as those of seeks and pauses, which are not
// tracked. The entry is erased before the delegate is called, so a command is finished once.
void CastMediaChannel::finishCommand(std::uint64_t requestID, bool error, bool cancelled) {
    auto at = commands_.find(requestID);
    if (at == commands_.end()) return;
    CastMediaCommandPtr command = at->second;
    commands_.erase(at);
    command->setHasError(error);
    if (auto delegate = command->delegate()) {
        if (cancelled) delegate->mediaCommandWasCancelled(command);
        else delegate->mediaCommandDidComplete(command);
    }
}

// While playing, the time since the last report is added: 12 reported 3 seconds ago gives 15, and
// after 60 more the 75 is cut to a duration of 42.5. A duration of 0 means unknown and sets no
// cap.
double CastMediaChannel::streamPosition() const {
    if (playerState_ != kCastMediaPlayerStatePlaying) return streamPosition_;
    const double position = streamPosition_ + std::chrono::duration<double>(NSRunLoop::now() - streamPositionReported_).count();
    return streamDuration_ > 0 ? std::min(position, streamDuration_) : position;
}

void CastMediaChannel::receive(const Value& message) {
    const std::string type = message["type"].stringValue();
    const auto requestID = static_cast<std::uint64_t>(message["requestId"].integerValue());
    if (type == "MEDIA_STATUS") {
        const Value& status = message["status"][std::size_t{0}];
        if (status.isDictionary()) {
            mediaSessionID_ = status["mediaSessionId"].integerValue();
            playerState_ = castPlayerStateFromText(status["playerState"].stringValue());
            streamPosition_ = status["currentTime"].doubleValue();
            streamPositionReported_ = NSRunLoop::now();
            // A status may come without its media part; the content fields then keep their earlier
            // values.
            if (status["media"].isDictionary()) {
                const Value& media = status["media"];
                contentID_ = media["contentId"].stringValue();
                customData_ = media["customData"];
                if (media["duration"].isNumber()) streamDuration_ = media["duration"].doubleValue();
                mediaTitle_ = media["metadata"]["title"].stringValue();
                mediaImageURL_ = media["metadata"]["images"][std::size_t{0}]["url"].stringValue();
            }
        } else {
            // No media session: nothing is loaded any more.
            mediaSessionID_ = 0;
            playerState_ = kCastMediaPlayerStateIdle;
            contentID_.clear();
            customData_ = Value();
            streamPosition_ = streamDuration_ = 0;
            mediaTitle_.clear();
            mediaImageURL_.clear();
        }
        // Told before the command is finished, so a completion handler already sees the new state.
        if (auto delegate = delegate_.lock()) delegate->mediaChannelDidUpdateStatus();
        if (requestID) finishCommand(requestID, false, false);
    } else if (type == "LOAD_FAILED" || type == "INVALID_REQUEST" || type == "INVALID_PLAYER_STATE") {
        if (auto delegate = delegate_.lock()) delegate->mediaChannelDidReceiveError(message);
        if (requestID) finishCommand(requestID, true, false);
    } else if (type == "LOAD_CANCELLED") {
        // Neither the state nor the channel's delegate is touched here; the command's own delegate
        // alone hears of the cancellation.
        if (requestID) finishCommand(requestID, false, true);
    }
}
