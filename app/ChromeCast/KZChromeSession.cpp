/*
 * Connects the app to one receiver by turning the cast library's callbacks into
 * KZChromeSessionDelegate calls and the app's commands into calls on a media channel.
 * startChromeSession() creates the library session, whose start callback leads to
 * applicationStarted(), where the channel is created and attached before the delegate hears that
 * the session is ready. Until then messageStream_ is null: commands send nothing and getters
 * answer with zero, empty or -1. Loads are matched with their completions by sequence number in
 * loadCompletionBlocks_, which completion, cancellation and removal tokens all take entries from.
 */
#include "app/ChromeCast/KZChromeSession.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "platform/foundation/ns_bundle.h"

// Answers the library's session, channel and command callbacks for the session.
class KZChromeSession::Callbacks : public CastApplicationSessionDelegate,
                                   public CastMediaChannelDelegate,
                                   public CastMediaCommandDelegate {
public:
    // The pointer back is a bare one because the session owns this object; a shared pointer would
    // be a cycle that keeps both alive.
    explicit Callbacks(KZChromeSession* owner) : owner_(owner) {}
    void applicationSessionDidStart() override { owner_->applicationStarted(); }
    void applicationSessionDidFailToStart(const CastError& error) override {
        if (auto delegate = owner_->delegate_)
            delegate->chromeSessionDidFailToStartWithError(owner_->self(), std::make_shared<KZChromeError>(error));
    }
    // An end without an error reaches the delegate as a null pointer, so delegates have to test it
    // before reading a code.
    void applicationSessionDidEnd(const std::optional<CastError>& error) override {
        if (auto delegate = owner_->delegate_)
            delegate->chromeSessionDidEndWithError(owner_->self(), error ? std::make_shared<KZChromeError>(*error) : nullptr);
    }
    void mediaChannelDidUpdateStatus() override {
        if (auto delegate = owner_->delegate_) delegate->chromeSessionStatusUpdated(owner_->self());
    }
    // Passes on commands of all types; the session itself picks out the loads.
    void mediaCommandDidComplete(const CastMediaCommandPtr& command) override { owner_->commandCompleted(command); }
    void mediaCommandWasCancelled(const CastMediaCommandPtr& command) override { owner_->commandCancelled(command); }

private:
    KZChromeSession* owner_;
};

KZChromeSession::KZChromeSession(CastContextPtr context, KZChromeDevicePtr device)
    : device_(std::move(device)), context_(std::move(context)), callbacks_(std::make_shared<Callbacks>(this)) {}

KZChromeSession::~KZChromeSession() {
    // Others can keep the library session through session(), and its callbacks point back at this
    // object, so it is detached before the object goes.
    if (session_) session_->setDelegate({});
}

std::string KZChromeSession::receiverApplicationID(unsigned setting) {
    const Value identifiers = NSBundle::mainBundle().objectForInfoDictionaryKey("chromecastReceiverApplicationIDs");
    if (setting < 1 || setting > 4) return {};
    // The setting counts from 1 and the list from 0: setting 3 reads element 2. The check above
    // also keeps 0 out, for which the unsigned subtraction would wrap round to a huge index.
    return identifiers[std::size_t{setting - 1}].stringValue();
}

void KZChromeSession::startChromeSession() {
    session_ = std::make_shared<CastApplicationSession>(context_, device_->backingDevice());
    // The delegate is set before start() so that an early answer is not lost.
    session_->setDelegate(callbacks_);
    // Ending the session leaves the receiver's application running; whether it should wind down is
    // said by the DISCONNECT_INTENT message instead.
    session_->setStopsApplicationOnEnd(false);
    session_->start(receiverApplicationID(KZApplicationSettings::sharedInstance()->chromecastReceiver()));
}

void KZChromeSession::applicationStarted() {
    messageStream_ = std::make_shared<CastMediaChannel>();
    messageStream_->setDelegate(callbacks_);
    // Both delegates are in place before the channel is attached, so the first status update
    // already reaches the session.
    messageStream_->setCommandDelegate(callbacks_);
    if (session_->attachChannel(messageStream_)) {
        if (delegate_) delegate_->chromeSessionReady(self());
        return;
    }
    // A channel that cannot be attached would leave the session never ready: it is reported as a
    // failed start, so the controller lets the receiver go.
    if (delegate_)
        delegate_->chromeSessionDidFailToStartWithError(
            self(), std::make_shared<KZChromeError>(CastError{kCastErrorChannelClosed, "The media channel could not be attached"}));
}

void KZChromeSession::stopChromeSessionAndKeepCasting(bool keepCasting) {
    // The intent travels over the media channel, so it must go out before end() closes the
    // connection. When casting is to go on it is left out, and the receiver sees only the close.
    if (!keepCasting) disconnectIntent();
    if (session_) session_->end();
}

KZChromeSession::LoadToken KZChromeSession::loadURL(const std::string& url, const std::string& title, const std::string& imageURL,
                                                    const Value& contentInfo, LoadCompletion completion) {
    // A null token means that no load was sent. The completion is then dropped without being
    // called, so the caller has to check the token.
    if (!messageStream_) return nullptr;
    auto command = messageStream_->load(url, {title, imageURL, contentInfo}, false);
    if (!command) return nullptr;
    command->setDelegate(callbacks_);
    // The number ties the answer to this load: with two loads under way, each answer finds its own
    // completion.
    const std::uint64_t sequence = command->sequenceNumber();
    if (completion) loadCompletionBlocks_[sequence] = std::move(completion);
    // The token holds the session weakly, so keeping a token does not keep the session alive. Run
    // late or twice it changes nothing, because erasing a missing number has no effect.
    std::weak_ptr<KZChromeSession> weak = self();
    return [weak, sequence] {
        if (auto session = weak.lock()) session->loadCompletionBlocks_.erase(sequence);
    };
}

void KZChromeSession::commandCompleted(const CastMediaCommandPtr& command) {
    if (command->type() != "LOAD") return;
    const bool success = !command->hasError();
    if (delegate_) delegate_->chromeContentLoadOnSession(self(), success);
    // Looked up only after the delegate call, as the delegate may have removed the completion
    // through its token.
    auto at = loadCompletionBlocks_.find(command->sequenceNumber());
    if (at == loadCompletionBlocks_.end()) return;
    // Moved out and erased before it is called. A completion that runs its own token would
    // otherwise destroy the function while it is executing.
    LoadCompletion completion = std::move(at->second);
    loadCompletionBlocks_.erase(at);
    completion(success);
}

void KZChromeSession::commandCancelled(const CastMediaCommandPtr& command) {
    if (command->type() != "LOAD") return;
    if (delegate_) delegate_->chromeSessionContentLoadCancelled(self());
    // A cancelled load drops its completion uncalled; the delegate is the only one told.
    loadCompletionBlocks_.erase(command->sequenceNumber());
}

void KZChromeSession::playFrom(double position) {
    if (messageStream_) messageStream_->playFrom(position);
}

void KZChromeSession::resume() {
    if (messageStream_) messageStream_->resume();
}

bool KZChromeSession::stop() { return messageStream_ && messageStream_->stop(); }

void KZChromeSession::setVolume(double volume) {
    if (messageStream_) messageStream_->setVolume(volume);
}

void KZChromeSession::setMuted(bool muted) {
    if (messageStream_) messageStream_->setMuted(muted);
}

void KZChromeSession::_updateStats() {
    // Only asks. The answer arrives later as a status update, and the getters show the old values
    // until then.
    if (messageStream_) messageStream_->requestStatus();
}

// Announces the message that disconnectIntent() sends. Nothing in this class calls it, so the
// session's user does so once the session is ready.
void KZChromeSession::publishCapabilities() {
    if (messageStream_)
        messageStream_->sendMessage(
            Value::Dictionary{{"type", "CAPABILITIES"}, {"capabilities", Value::Dictionary{{"disconnect_intent", true}}}});
}

void KZChromeSession::disconnectIntent() {
    if (messageStream_) messageStream_->sendMessage(Value::Dictionary{{"type", "DISCONNECT_INTENT"}});
}

std::string KZChromeSession::contentID() const { return messageStream_ ? messageStream_->contentID() : std::string(); }

Value KZChromeSession::contentInfo() const {
    // Custom data that is not a dictionary counts as no information, so the readers below see
    // either the app's keys or an empty value.
    if (!messageStream_ || !messageStream_->customData().isDictionary()) return Value();
    return messageStream_->customData();
}

namespace {
std::string chromeSessionInfoString(const Value& info, const char* key) {
    const Value& value = info[key];
    // Only real strings are taken: a "content_id" of 7 gives an empty string, not "7".
    return value.isString() ? *value.asString() : std::string();
}
}  // namespace

std::string KZChromeSession::contentItemId() const { return chromeSessionInfoString(contentInfo(), "content_id"); }
std::string KZChromeSession::contentSourceDeviceId() const { return chromeSessionInfoString(contentInfo(), "source_device_id"); }
std::string KZChromeSession::contentSourceDeviceType() const { return chromeSessionInfoString(contentInfo(), "source_device_type"); }

CGSize KZChromeSession::contentVideoSize() const {
    const Value size = contentInfo()["size"];
    // One unusable side voids the whole size: width 640 with a null height gives 0 by 0, not 640
    // by 0.
    if (!size["width"].isNumber() || !size["height"].isNumber()) return {0, 0};
    return {static_cast<float>(size["width"].doubleValue()), static_cast<float>(size["height"].doubleValue())};
}

int KZChromeSession::playerState() const {
    if (!messageStream_) return -1;
    const int state = messageStream_->playerState();
    // States from -1 to 2 pass through and others become -1: a 3 from the channel is answered as
    // -1, the same as having no channel.
    return state >= -1 && state <= 2 ? state : -1;
}

double KZChromeSession::streamPosition() const { return messageStream_ ? messageStream_->streamPosition() : 0.0; }
double KZChromeSession::streamDuration() const { return messageStream_ ? messageStream_->streamDuration() : 0.0; }
std::string KZChromeSession::mediaTitle() const { return messageStream_ ? messageStream_->mediaTitle() : std::string(); }
std::string KZChromeSession::mediaImageURL() const { return messageStream_ ? messageStream_->mediaImageURL() : std::string(); }
double KZChromeSession::volume() const { return messageStream_ ? messageStream_->volume() : 0.0; }
bool KZChromeSession::muted() const { return messageStream_ && messageStream_->muted(); }
