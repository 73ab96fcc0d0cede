/*
 * Puts one face on interchangeable player engines: calls go to the active engine, or give a
 * neutral value or do nothing when there is none. Setting an asset picks the engine slot from the
 * asset's pipeline, swaps engines if needed, applies the remembered settings and hands over the
 * content last. In the other direction, engines call the post operations, which send notifications
 * in the controller's name. Alongside this, playback calls ask the sleep timer to keep the device
 * awake, and pause, stop, finish and destruction withdraw that request.
 */
#include "app/MediaPlayer/KZMediaPlayerController.h"

#include "app/ApplicationSupport/KZApplicationSleepTimer.h"
#include "platform/foundation/ns_bundle.h"

namespace {

// The controller passes itself as requester here and in letSleep, so both calls speak of the same
// request.
void keepAwake(const NSObject* requester) {
    KZApplicationSleepTimer::sleepTimer()->disableSleepWithRequester(requester);
}

void letSleep(const NSObject* requester) {
    KZApplicationSleepTimer::sleepTimer()->enableSleepWithRequester(requester);
}

}  // namespace

std::shared_ptr<KZMediaPlayerController> KZMediaPlayerController::init() {
    return initWithAsset(nullptr);
}

std::shared_ptr<KZMediaPlayerController> KZMediaPlayerController::initWithAsset(const KZAssetPtr& asset) {
    // The asset is set after make_shared has returned, because making an engine calls
    // shared_from_this(), which does not work inside a constructor. A refused asset goes
    // unreported here and leaves a controller without an engine.
    auto controller = std::make_shared<KZMediaPlayerController>(ConstructionToken{});
    controller->setAsset(asset);
    return controller;
}

KZMediaPlayerController::KZMediaPlayerController(ConstructionToken)
    : notificationCenter_(NSNotificationCenter::defaultCenter()) {}

KZMediaPlayerController::~KZMediaPlayerController() {
    // Withdraws the request, so that a controller destroyed during playback does not go on holding
    // the device awake.
    letSleep(this);
    if (activePlayer_) activePlayer_->notifyVolumeChanges(false);
}

NSErrorPtr KZMediaPlayerController::unknownContentErrorForURL(const NSURL& url) {
    // Told in the words of the player's refusal of a format it cannot play.
    return NSError::errorWithDomain(
        KZMediaPlayerControllerErrorDomain, KZMediaPlayerControllerErrorUnknownContent,
        {{NSURLErrorKey, Value(url)}, {NSLocalizedDescriptionKey, Value(NSLocalizedString("MP_INVALID_FORMAT_ERROR"))}});
}

// No asset is stored here; it is read back through the active engine's content access. After a
// refused asset this still gives the previous one.
KZAssetPtr KZMediaPlayerController::asset() const {
    if (!activePlayer_ || !activePlayer_->assetContentAccess()) return nullptr;
    return activePlayer_->assetContentAccess()->asset();
}

void KZMediaPlayerController::setAsset(const KZAssetPtr& asset) {
    setAsset(asset, nullptr);
}

bool KZMediaPlayerController::setAsset(const KZAssetPtr& asset, NSErrorPtr* error) {
    // Cleared first, so a caller who reuses the variable never sees an old error after a success.
    if (error) *error = nullptr;
    // No asset is a valid request and counts as success: it lets go of all engines.
    if (!asset) {
        tearDown();
        return true;
    }
    // The active engine stops reporting its volume first; an unplayable asset leaves it active
    // with its previous asset.
    if (activePlayer_) activePlayer_->notifyVolumeChanges(false);
    auto contentAccess = asset->assetContentAccess();
    // The slot is optional: an asset without content access maps as an unknown pipeline.
    auto slot = KZMediaPlayerEngineSlotForPipeline(contentAccess ? contentAccess->playbackPipeline()
                                                                 : KZPlaybackPipelineUnknown);
    // A pipeline whose engine is not part of this build is as unknown as no pipeline at all.
    if (!slot || (!engines_[static_cast<int>(*slot)] && !KZIsMediaPlayerEngineRegistered(*slot))) {
        if (error) *error = unknownContentErrorForURL(asset->URL());
        return false;
    }
    activateEngine(*slot);
    // A local strong reference keeps the calls below on one living engine, even if one of them
    // leads back into this controller.
    auto engine = activePlayer_;
    // The remembered settings go in before the content, so the engine already has them when it
    // receives something to play. They are applied on every new asset, including when the engine
    // is reused.
    engine->setInitialPlaybackTime(initialPlaybackTime_);
    engine->setScalingMode(scalingMode_);
    engine->setAllowsAirPlay(allowsAirPlay_);
    engine->notifyVolumeChanges(true);
    engine->setAssetContentAccess(contentAccess);
    return true;
}

// Makes the slot's engine the active one. An engine that is already active is kept as it is,
// without stop or dispose; otherwise the old one is retired and its slot emptied, so a later
// return to that slot makes a new engine.
void KZMediaPlayerController::activateEngine(KZMediaPlayerEngineSlot slot) {
    // A reference into the array, so the engine made below is stored in its slot by the
    // assignment.
    auto& engine = engines_[static_cast<int>(slot)];
    // The first test matters at the start: with no active engine and an empty slot both pointers
    // are null and would compare equal, and no engine would be made.
    if (activePlayer_ && activePlayer_ == engine) return;
    if (activePlayer_) {
        retireActiveEngine();
        for (auto& held : engines_)
            if (held == activePlayer_) held = nullptr;
        activePlayer_ = nullptr;
    }
    // Before calling this, setAsset has made sure that the slot holds an engine or has one
    // registered.
    if (!engine) {
        auto self = std::static_pointer_cast<KZMediaPlayerController>(shared_from_this());
        engine = KZMakeMediaPlayerEngine(slot, self);
    }
    activePlayer_ = engine;
}

// Stops the engine unless its playback may go on detached, then takes its content away and
// disposes of it last. The caller clears the pointers afterwards; the local reference keeps the
// engine alive until all three steps are done.
void KZMediaPlayerController::retireActiveEngine() {
    auto engine = activePlayer_;
    if (!engine->canDetach()) engine->stop();
    engine->setAssetContentAccess(nullptr);
    engine->dispose();
}

void KZMediaPlayerController::tearDown() {
    if (activePlayer_) {
        // Volume reporting ends before the engine is retired. The remembered scaling mode, AirPlay
        // choice and initial time survive and go to the next engine.
        activePlayer_->notifyVolumeChanges(false);
        retireActiveEngine();
    }
    activePlayer_ = nullptr;
    for (auto& engine : engines_) engine = nullptr;
}

void KZMediaPlayerController::prepareToPlay() {
    // The request is made even when there is no engine to prepare.
    keepAwake(this);
    if (activePlayer_) activePlayer_->prepareToPlay();
}

void KZMediaPlayerController::play() {
    keepAwake(this);
    if (activePlayer_) activePlayer_->play();
}

void KZMediaPlayerController::pause() {
    // Comes before the engine's pause and does not depend on there being an engine.
    letSleep(this);
    if (activePlayer_) activePlayer_->pause();
}

void KZMediaPlayerController::stop() {
    letSleep(this);
    if (activePlayer_) activePlayer_->stop();
}

void KZMediaPlayerController::beginSeekingForward() {
    // Seeking counts as playback for the sleep timer, also when it starts from a pause.
    keepAwake(this);
    if (activePlayer_) activePlayer_->beginSeekingForward();
}

void KZMediaPlayerController::beginSeekingBackward() {
    keepAwake(this);
    if (activePlayer_) activePlayer_->beginSeekingBackward();
}

// Leaves the sleep request as it is, since playback may go on after the seek; pause, stop or a
// finish withdraws it.
void KZMediaPlayerController::endSeeking() {
    if (activePlayer_) activePlayer_->endSeeking();
}

bool KZMediaPlayerController::isPreparedToPlay() const {
    // The null test comes first, so without an engine the answer is false. The other yes/no
    // queries work the same way.
    return activePlayer_ && activePlayer_->isPreparedToPlay();
}

KZMediaLoadState KZMediaPlayerController::loadState() const {
    return activePlayer_ ? activePlayer_->loadState() : KZMediaLoadStateUnknown;
}

KZMediaPlaybackState KZMediaPlayerController::playbackState() const {
    return activePlayer_ ? activePlayer_->playbackState() : KZMediaPlaybackStateStopped;
}

double KZMediaPlayerController::duration() const {
    return activePlayer_ ? activePlayer_->duration() : 0.0;
}

double KZMediaPlayerController::bufferedDuration() const {
    return activePlayer_ ? activePlayer_->bufferedDuration() : 0.0;
}

// Asks the engine, not the remembered value: without one this is 0.0 even after a time was set,
// while a base engine answers -1.0 for no initial position.
double KZMediaPlayerController::initialPlaybackTime() const {
    return activePlayer_ ? activePlayer_->initialPlaybackTime() : 0.0;
}

void KZMediaPlayerController::setInitialPlaybackTime(double initialPlaybackTime) {
    // Kept for engines made later and handed over with each new asset, so a value set for one
    // asset also applies to the next until it is changed.
    initialPlaybackTime_ = initialPlaybackTime;
    if (activePlayer_) activePlayer_->setInitialPlaybackTime(initialPlaybackTime);
}

double KZMediaPlayerController::currentPlaybackTime() const {
    return activePlayer_ ? activePlayer_->currentPlaybackTime() : 0.0;
}

// Unlike the initial time, a position set without an engine is dropped, not remembered.
void KZMediaPlayerController::setCurrentPlaybackTime(double currentPlaybackTime) {
    if (activePlayer_) activePlayer_->setCurrentPlaybackTime(currentPlaybackTime);
}

std::vector<CMTimeRange> KZMediaPlayerController::seekableTimeRanges() const {
    return activePlayer_ ? activePlayer_->seekableTimeRanges() : std::vector<CMTimeRange>{};
}

float KZMediaPlayerController::volume() const {
    return activePlayer_ ? activePlayer_->volume() : 0.0f;
}

// Not remembered either: without an engine the call has no effect and volume() reads 0.
void KZMediaPlayerController::setVolume(float volume) {
    if (activePlayer_) activePlayer_->setVolume(volume);
}

std::vector<std::string> KZMediaPlayerController::availablePlaybackQualities() const {
    return activePlayer_ ? activePlayer_->availablePlaybackQualities() : std::vector<std::string>{};
}

std::string KZMediaPlayerController::currentPlaybackQuality() const {
    return activePlayer_ ? activePlayer_->currentPlaybackQuality() : std::string();
}

void KZMediaPlayerController::setCurrentPlaybackQuality(const std::string& quality) {
    if (activePlayer_) activePlayer_->setCurrentPlaybackQuality(quality);
}

CGSize KZMediaPlayerController::naturalSize() const {
    return activePlayer_ ? activePlayer_->naturalSize() : CGSize{};
}

void KZMediaPlayerController::setScalingMode(KZMediaScalingMode scalingMode) {
    // Remembered first, so a mode chosen before any asset still reaches the engine.
    scalingMode_ = scalingMode;
    if (activePlayer_) activePlayer_->setScalingMode(scalingMode);
}

KZMediaTypes KZMediaPlayerController::mediaTypes() const {
    return activePlayer_ ? activePlayer_->mediaTypes() : 0;
}

KZMediaSourceType KZMediaPlayerController::mediaSourceType() const {
    return activePlayer_ ? activePlayer_->mediaSourceType() : KZMediaSourceTypeUnknown;
}

void KZMediaPlayerController::setAllowsAirPlay(bool allowsAirPlay) {
    // Stored like the scaling mode; setAsset passes it to the engine before the content.
    allowsAirPlay_ = allowsAirPlay;
    if (activePlayer_) activePlayer_->setAllowsAirPlay(allowsAirPlay);
}

bool KZMediaPlayerController::isAirPlayVideoActive() const {
    return activePlayer_ && activePlayer_->isAirPlayVideoActive();
}

bool KZMediaPlayerController::canSeek() const {
    return activePlayer_ && activePlayer_->canSeek();
}

bool KZMediaPlayerController::canPlayAfterScrubbing() const {
    return activePlayer_ && activePlayer_->canPlayAfterScrubbing();
}

bool KZMediaPlayerController::canDetach() const {
    return activePlayer_ && activePlayer_->canDetach();
}

bool KZMediaPlayerController::attachAsLoad() const {
    return activePlayer_ && activePlayer_->attachAsLoad();
}

// This flag, like forceLoad, lives in the engine alone. It has to be set after the asset, and a
// change of engine loses it.
void KZMediaPlayerController::setAttachAsLoad(bool attachAsLoad) {
    if (activePlayer_) activePlayer_->setAttachAsLoad(attachAsLoad);
}

bool KZMediaPlayerController::forceLoad() const {
    return activePlayer_ && activePlayer_->forceLoad();
}

void KZMediaPlayerController::setForceLoad(bool forceLoad) {
    if (activePlayer_) activePlayer_->setForceLoad(forceLoad);
}

// The view belongs to the active engine, so it has to be fetched again after an asset that changes
// the engine.
UIViewPtr KZMediaPlayerController::view() const {
    return activePlayer_ ? activePlayer_->view() : nullptr;
}

bool KZMediaPlayerController::canGenerateThumbnails() const {
    return activePlayer_ && activePlayer_->canGenerateThumbnails();
}

bool KZMediaPlayerController::canHideUI() const {
    return activePlayer_ && activePlayer_->canHideUI();
}

KZPlaybackPipeline KZMediaPlayerController::activePlaybackPipeline() const {
    return activePlayer_ ? activePlayer_->activePlaybackPipeline() : KZPlaybackPipelineUnknown;
}

void KZMediaPlayerController::requestThumbnailImageWithSize(const CGSize& maximumSize, double time, int timeOption,
                                                            KZMediaPlayerThumbnailHandler completionHandler) {
    // Without an engine the handler is dropped and never called, so a caller must not wait for it.
    if (activePlayer_)
        activePlayer_->requestThumbnailImageWithSize(maximumSize, time, timeOption, std::move(completionHandler));
}

void KZMediaPlayerController::cancelAllThumbnailImageRequests() {
    if (activePlayer_) activePlayer_->cancelAllThumbnailImageRequests();
}

// The one gate for what engines report: a post is dropped if isActive() turns its player down, so
// a late event from a replaced engine does not pass for news of the current one. The sender named
// is the controller, which must still be owned by a shared_ptr; listeners therefore need not
// register again when the engine changes.
void KZMediaPlayerController::post(const char* name, const KZMediaPlayer* player, ValueDictionary userInfo) {
    if (!isActive(player)) return;
    notificationCenter_.postNotificationName(name, Value(shared_from_this()), std::move(userInfo));
}

void KZMediaPlayerController::postPrepareToPlayProgressNotificationWithProgress(float progress,
                                                                                const KZMediaPlayer* player) {
    // Progress travels in the user info as the engine gave it, without scaling or clamping.
    post(KZMediaPlayerPrepareToPlayProgressNotification, player,
         {{KZMediaPlayerPrepareToPlayProgressUserInfoKey, Value(progress)}});
}

// The notification carries no state. A listener reads loadState() from the controller, which asks
// the engine in turn, so the engine must have stored the new state before it calls this.
void KZMediaPlayerController::postLoadStateDidChangeNotificationFromPlayer(const KZMediaPlayer* player) {
    post(KZMediaPlayerLoadStateDidChangeNotification, player);
}

void KZMediaPlayerController::postPlaybackStateDidChangeNotificationFromPlayer(const KZMediaPlayer* player) {
    post(KZMediaPlayerPlaybackStateDidChangeNotification, player);
}

void KZMediaPlayerController::postPlaybackDidFinishNotificationWithError(const NSErrorPtr& error,
                                                                         const KZMediaPlayer* player) {
    letSleep(this);
    // The error alone decides the reason: null means that playback reached its end.
    ValueDictionary userInfo{{KZMediaPlayerPlaybackDidFinishReasonUserInfoKey,
                              Value(error ? KZMediaPlayerPlaybackDidFinishReasonPlaybackError
                                          : KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)}};
    // The error key is present only after a failure, so listeners must not assume it.
    if (error) userInfo[KZMediaPlayerPlaybackDidFinishErrorUserInfoKey] = Value(error);
    post(KZMediaPlayerPlaybackDidFinishNotification, player, std::move(userInfo));
}

void KZMediaPlayerController::postMediaSourceTypeAvailableNotificationFromPlayer(const KZMediaPlayer* player) {
    post(KZMediaSourceTypeAvailableNotification, player);
}

void KZMediaPlayerController::postMediaTypesAvailableNotificationFromPlayer(const KZMediaPlayer* player) {
    post(KZMediaMediaTypesAvailableNotification, player);
}

// Sent without the value; listeners read duration() from the controller, as they read the other
// media properties.
void KZMediaPlayerController::postMediaDurationAvailableNotificationFromPlayer(const KZMediaPlayer* player) {
    post(KZMediaDurationAvailableNotification, player);
}

void KZMediaPlayerController::postNaturalMovieSizeAvailableNotificationFromPlayer(const KZMediaPlayer* player) {
    post(KZMediaNaturalMovieSizeAvailableNotification, player);
}

void KZMediaPlayerController::postCurrentPlaybackTimeDidChangeNotificationFromPlayer(const KZMediaPlayer* player) {
    // Carries no time either; currentPlaybackTime() gives the position at the moment the listener
    // asks.
    post(KZMediaPlayerCurrentPlaybackTimeDidChangeNotification, player);
}
