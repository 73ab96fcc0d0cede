#include "framework/wrapper/vx_player.h"

#include <algorithm>

#include "framework/wrapper/vx_media_handler_base.h"
#include "framework/wrapper/vx_ns_additions.h"
#include "framework/wrapper/vx_player_notifications.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

std::mutex g_playerListMutex;
std::vector<std::weak_ptr<VXPlayer>>& PlayerList()
{
    static std::vector<std::weak_ptr<VXPlayer>> players;
    return players;
}

void LeavePlayerList(const VXPlayer* player)
{
    std::lock_guard lock(g_playerListMutex);
    auto& players = PlayerList();
    players.erase(std::remove_if(players.begin(), players.end(),
                                 [player](const std::weak_ptr<VXPlayer>& weak) {
                                     auto live = weak.lock();
                                     return !live || live.get() == player;
                                 }),
                  players.end());
}

}  // namespace

std::shared_ptr<VXPlayer> VXPlayer::initWithOwner(std::weak_ptr<NSObject> owner)
{
    auto player = std::make_shared<VXPlayer>(std::move(owner));
    std::lock_guard lock(g_playerListMutex);
    PlayerList().push_back(player);
    return player;
}

VXPlayer::VXPlayer(std::weak_ptr<NSObject> owner) : mOwner(std::move(owner)) {}

VXPlayer::~VXPlayer()
{
    destroy();
}

std::optional<std::vector<std::shared_ptr<VXPlayer>>> VXPlayer::playerList()
{
    std::lock_guard lock(g_playerListMutex);
    std::vector<std::shared_ptr<VXPlayer>> live;
    for (const auto& weak : PlayerList())
        if (auto player = weak.lock())
            live.push_back(player);
    if (live.empty())
        return std::nullopt;
    return live;
}

const VXMediaHandlerClass* VXPlayer::mediaHandlerClassFor(const VXMetaURL& metaURL,
                                                          const VXMediaHandlerClass* afterClass)
{
    for (const VXMediaHandlerClass* handlerClass : VXMediaHandlerBase::mediaHandlerClasses())
        if (handlerClass != afterClass && handlerClass->canOpen && handlerClass->canOpen(metaURL))
            return handlerClass;
    return nullptr;
}

bool VXPlayer::classCanOpen(const VXMetaURL& metaURL)
{
    if (const auto url = metaURL.URL(); url && isContextURL(*url))
        return false;
    return mediaHandlerClassFor(metaURL) != nullptr;
}

bool VXPlayer::hasKaldorExportableMediaHandler()
{
    for (const VXMediaHandlerClass* handlerClass : VXMediaHandlerBase::mediaHandlerClasses())
        if (handlerClass->canExportToKaldor && handlerClass->canExportToKaldor())
            return true;
    return false;
}

std::shared_ptr<VXMediaHandlerProtocol> VXPlayer::mediaHandler() const
{
    std::lock_guard lock(mHandlerMutex);
    return mMediaHandler;
}

void VXPlayer::destroy()
{
    if (mDestroyed)
        return;
    mDestroyed = true;
    NSNotificationCenter::defaultCenter().removeObserver(this);
    closeOpened();
    LeavePlayerList(this);
    mOwner.reset();
}

std::shared_ptr<NSObject> VXPlayer::openWith(const VXMetaURLPtr& metaURL, const std::shared_ptr<NSObject>& sender)
{
    if (!metaURL)
        return nullptr;
    const VXMediaHandlerClass* handlerClass = metaURL->mediaHandlerClass();
    if (!handlerClass)
        handlerClass = mediaHandlerClassFor(*metaURL);
    const auto& classes = VXMediaHandlerBase::mediaHandlerClasses();
    if (!handlerClass && !classes.empty())
        handlerClass = classes.front();
    if (!handlerClass)
        return nullptr;
    std::shared_ptr<VXMediaHandlerProtocol> handler = mediaHandler();
    if (!handler || handler->mediaHandlerClass() != handlerClass) {
        closeOpened();
        auto self = std::static_pointer_cast<VXPlayer>(shared_from_this());
        handler = handlerClass->make(std::weak_ptr<VXMediaHandlerOwner>(self));
        if (!handler)
            return nullptr;
        handler->setElapsedTimeNotificationInterval(mElapsedTimeChangedInterval);
        {
            std::lock_guard lock(mHandlerMutex);
            mMediaHandler = handler;
        }
        postNotificationName(VXPlayerDidCreateMediaHandlerNotification);
    }
    std::shared_ptr<NSObject> opened = handler->openWith(metaURL, sender);
    mOpenSender = sender;
    return opened ? shared_from_this() : nullptr;
}

void VXPlayer::closeOpened()
{
    std::shared_ptr<VXMediaHandlerProtocol> handler = mediaHandler();
    if (!handler)
        return;
    stopOpening();
    if (!weak_from_this().expired())
        postNotificationName(VXPlayerWillDestroyMediaHandlerNotification);
    mElapsedTimeChangedInterval = handler->elapsedTimeNotificationInterval();
    handler->destroy();
    {
        std::lock_guard lock(mHandlerMutex);
        mMediaHandler.reset();
    }
    mOpenSender.reset();
}

std::shared_ptr<NSObject> VXPlayer::reopen()
{
    auto handler = mediaHandler();
    return handler ? handler->reopen() : nullptr;
}

VXMetaURLPtr VXPlayer::currentlyOpen() const
{
    auto handler = mediaHandler();
    return handler ? handler->currentlyOpen() : nullptr;
}

void VXPlayer::playWith(const VXMetaURLPtr& metaURL)
{
    if (openWith(metaURL, shared_from_this()))
        play();
}

bool VXPlayer::playWithAnotherMediaHandler(const VXMetaURLPtr& metaURL)
{
    if (!metaURL)
        return false;
    auto handler = mediaHandler();
    const VXMediaHandlerClass* other =
        mediaHandlerClassFor(*metaURL, handler ? handler->mediaHandlerClass() : nullptr);
    if (!other)
        return false;
    VXMetaURLPtr copy = metaURL->copy();
    copy->setMediaHandlerClass(other);
    stopOpening();
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak, copy] {
        if (auto player = std::dynamic_pointer_cast<VXPlayer>(weak.lock()))
            player->playWith(copy);
    });
    return true;
}

void VXPlayer::setVolume(float volume)
{
    if (volume == mVolumePercent)
        return;
    mVolumePercent = std::clamp(volume, 0.0f, 100.0f);
    mute(false);
    updateMediaHandlerVolume();
    postNotificationName(VXPlayerVolumeDidChangeNotification);
}

void VXPlayer::updateMediaHandlerVolume()
{
    auto handler = mediaHandler();
    if (!handler)
        return;
    float from = 0, to = 100;
    handler->volumeRangeFrom(&from, &to);
    handler->setVolume(from + mVolumePercent / 100 * (to - from));
}

void VXPlayer::mute(bool muted)
{
    if (mIsMuted == muted)
        return;
    mIsMuted = muted;
    if (auto handler = mediaHandler())
        handler->mute(muted);
    postNotificationName(VXPlayerMuteDidChangeNotification);
}

void VXPlayer::playerDidCreateMediaEngine()
{
    updateMediaHandlerVolume();
    if (auto handler = mediaHandler())
        handler->mute(mIsMuted);
}

void VXPlayer::postNotificationName(const std::string& name, const ValueDictionary& userInfo)
{
    auto handler = mediaHandler();
    if (name == VXPlayerVisualStateDidChangeNotification) {
        const bool visual = handler && handler->isVisualMedia();
        if (visual == mWasMediaVisual)
            return;
        mWasMediaVisual = visual;
    } else if (name == VXPlayerVolumeDidChangeNotification && handler) {
        float from = 0, to = 100;
        handler->volumeRangeFrom(&from, &to);
        if (to != from)
            mVolumePercent = (handler->volume() - from) / (to - from) * 100;
    } else if (name == VXPlayerMuteDidChangeNotification && handler) {
        mIsMuted = handler->isMuted();
    }
    std::shared_ptr<NSObject> self = weak_from_this().lock();
    if (!self)
        return;
    NSNotificationCenter::defaultCenter().postNotificationName(name, Value(self), userInfo);
}

#define VX_FORWARD(expression, fallback)        \
    do {                                        \
        auto handler = mediaHandler();          \
        return handler ? (expression) : (fallback); \
    } while (false)

void VXPlayer::play()
{
    if (auto handler = mediaHandler())
        handler->play();
}

void VXPlayer::pause()
{
    if (auto handler = mediaHandler())
        handler->pause();
}

void VXPlayer::stop()
{
    if (auto handler = mediaHandler())
        handler->stop();
}

void VXPlayer::stepForward()
{
    if (auto handler = mediaHandler())
        handler->stepForward();
}

void VXPlayer::stepBack()
{
    if (auto handler = mediaHandler())
        handler->stepBack();
}

void VXPlayer::setLayer(VideoLayerWrapper* layer)
{
    if (auto handler = mediaHandler())
        handler->setLayer(layer);
}

void VXPlayer::stopSeeking()
{
    if (auto handler = mediaHandler())
        handler->stopSeeking();
}

void VXPlayer::setScaledSize(CGSize size)
{
    if (auto handler = mediaHandler())
        handler->setScaledSize(size);
}

int32_t VXPlayer::playState() const { VX_FORWARD(handler->playState(), 0); }
float VXPlayer::bufferProgress() const { VX_FORWARD(handler->bufferProgress(), 0.0f); }
std::string VXPlayer::playStatus() const { VX_FORWARD(handler->playStatus(), std::string()); }
double VXPlayer::elapsedTime() const { VX_FORWARD(handler->elapsedTime(), 0.0); }
double VXPlayer::duration() const { VX_FORWARD(handler->duration(), 0.0); }
double VXPlayer::encodedBitrate() const { VX_FORWARD(handler->encodedBitrate(), 0.0); }
bool VXPlayer::startSeeking() { VX_FORWARD(handler->startSeeking(), false); }
bool VXPlayer::canSeekFrom(double* from, double* to) const { VX_FORWARD(handler->canSeekFrom(from, to), false); }
bool VXPlayer::hasBufferedFrom(double* from, double* to, double* max) const
{
    VX_FORWARD(handler->hasBufferedFrom(from, to, max), false);
}
bool VXPlayer::shouldUpdateDuringPause() const { VX_FORWARD(handler->shouldUpdateDuringPause(), false); }
bool VXPlayer::isVisualMedia() const { VX_FORWARD(handler->isVisualMedia(), false); }
std::shared_ptr<NSObject> VXPlayer::window() const { VX_FORWARD(handler->window(), nullptr); }
std::shared_ptr<NSObject> VXPlayer::view() const { VX_FORWARD(handler->view(), nullptr); }
std::optional<Value> VXPlayer::backgroundColor() const { VX_FORWARD(handler->backgroundColor(), std::nullopt); }
std::optional<std::string> VXPlayer::codecImageName() const { VX_FORWARD(handler->codecImageName(), std::nullopt); }
ValueArray VXPlayer::codecFourCCSet() const { VX_FORWARD(handler->codecFourCCSet(), ValueArray{}); }
CGSize VXPlayer::idealSize() const { VX_FORWARD(handler->idealSize(), (CGSize{0, 0})); }
CGSize VXPlayer::currentScaledSize() const { VX_FORWARD(handler->currentScaledSize(), (CGSize{0, 0})); }
bool VXPlayer::isOpenedSecure() const { VX_FORWARD(handler->isOpenedSecure(), false); }
int32_t VXPlayer::audioChannels() const { VX_FORWARD(handler->audioChannels(), 0); }
std::optional<std::string> VXPlayer::errorString() const { VX_FORWARD(handler->errorString(), std::nullopt); }
bool VXPlayer::authenticateForUser(const std::string& user, const std::string& password)
{
    VX_FORWARD(handler->authenticateForUser(user, password), false);
}
std::optional<NSURL> VXPlayer::contextURL() const { VX_FORWARD(handler->contextURL(), std::nullopt); }
uint16_t VXPlayer::openedCount() const { VX_FORWARD(handler->openedCount(), 0); }
uint16_t VXPlayer::currentlyOpenIndex() const { VX_FORWARD(handler->currentlyOpenIndex(), 0); }
bool VXPlayer::setCurrentlyOpenIndex(uint16_t index)
{
    VX_FORWARD(handler->setCurrentlyOpenIndex(index), index == currentlyOpenIndex());
}
bool VXPlayer::setElapsedTime(double seconds) { VX_FORWARD(handler->setElapsedTime(seconds), seconds == elapsedTime()); }
VXMetaURLPtr VXPlayer::openedByIndex(uint16_t index) const { VX_FORWARD(handler->openedByIndex(index), nullptr); }
std::optional<VXMetaURLArray> VXPlayer::openedList() const { VX_FORWARD(handler->openedList(), std::nullopt); }
std::string VXPlayer::title() const
{
    VX_FORWARD(handler->title(), NSBundle::mainBundle().localizedStringForKey("NotLoaded"));
}
std::string VXPlayer::author() const { VX_FORWARD(handler->author(), std::string()); }
std::string VXPlayer::copyright() const { VX_FORWARD(handler->copyright(), std::string()); }
std::optional<ValueDictionary> VXPlayer::nowPlayingDetails() const
{
    VX_FORWARD(handler->nowPlayingDetails(), std::nullopt);
}

void VXPlayer::setElapsedTimeNotificationInterval(double interval)
{
    if (auto handler = mediaHandler())
        handler->setElapsedTimeNotificationInterval(interval);
    else
        mElapsedTimeChangedInterval = interval;
}

double VXPlayer::elapsedTimeNotificationInterval() const
{
    VX_FORWARD(handler->elapsedTimeNotificationInterval(), mElapsedTimeChangedInterval);
}

std::optional<std::vector<std::string>> VXPlayer::tracksArray() const
{
    const auto list = openedList();
    if (!list || list->empty())
        return std::nullopt;
    std::vector<std::string> titles;
    for (const VXMetaURLPtr& item : *list)
        titles.push_back(item->lastOpenedTitle().value_or(""));
    return titles;
}

bool VXPlayer::requestAuthenticationFrom(const std::string&, const std::string&, bool)
{
    // The app-facing player does not answer it.
    return false;
}

VXAudioAttributesProtocol* VXPlayer::audioAttributesHandler() const
{
    return dynamic_cast<VXAudioAttributesProtocol*>(mediaHandler().get());
}

VXAudioEQProtocol* VXPlayer::audioEQHandler() const { return dynamic_cast<VXAudioEQProtocol*>(mediaHandler().get()); }

VXVideoAttributesProtocol* VXPlayer::videoAttributesHandler() const
{
    return dynamic_cast<VXVideoAttributesProtocol*>(mediaHandler().get());
}

VXVideoControlsProtocol* VXPlayer::videoControlsHandler() const
{
    return dynamic_cast<VXVideoControlsProtocol*>(mediaHandler().get());
}

float VXPlayer::bass() const
{
    auto* family = audioAttributesHandler();
    return family ? family->bass() : 0;
}
bool VXPlayer::setBass(float value)
{
    auto* family = audioAttributesHandler();
    return family ? family->setBass(value) : value == bass();
}
float VXPlayer::treble() const
{
    auto* family = audioAttributesHandler();
    return family ? family->treble() : 0;
}
bool VXPlayer::setTreble(float value)
{
    auto* family = audioAttributesHandler();
    return family ? family->setTreble(value) : value == treble();
}
float VXPlayer::balance() const
{
    auto* family = audioAttributesHandler();
    return family ? family->balance() : 0;
}
bool VXPlayer::setBalance(float value)
{
    auto* family = audioAttributesHandler();
    return family ? family->setBalance(value) : value == balance();
}
void VXPlayer::enableEQ(bool enable)
{
    if (auto* family = audioEQHandler())
        family->enableEQ(enable);
}
bool VXPlayer::isEQEnabled() const
{
    auto* family = audioEQHandler();
    return family && family->isEQEnabled();
}
int VXPlayer::numberOfEQBands() const
{
    auto* family = audioEQHandler();
    return family ? family->numberOfEQBands() : 0;
}
void VXPlayer::setEQGainForBand(long gain, int band)
{
    if (auto* family = audioEQHandler())
        family->setEQGainForBand(gain, band);
}
long VXPlayer::eqGainForBand(int band) const
{
    auto* family = audioEQHandler();
    return family ? family->eqGainForBand(band) : 0;
}
void VXPlayer::setEQPreGain(long gain)
{
    if (auto* family = audioEQHandler())
        family->setEQPreGain(gain);
}
long VXPlayer::eqPreGain() const
{
    auto* family = audioEQHandler();
    return family ? family->eqPreGain() : 0;
}
void VXPlayer::enableEQAutoPreGain(bool enable)
{
    if (auto* family = audioEQHandler())
        family->enableEQAutoPreGain(enable);
}
bool VXPlayer::isEQAutoPreGainEnabled() const
{
    auto* family = audioEQHandler();
    return family && family->isEQAutoPreGainEnabled();
}
void VXPlayer::setEQReverb(long reverb)
{
    if (auto* family = audioEQHandler())
        family->setEQReverb(reverb);
}
long VXPlayer::eqReverb() const
{
    auto* family = audioEQHandler();
    return family ? family->eqReverb() : 0;
}
void VXPlayer::setEQRoomSize(long roomSize)
{
    if (auto* family = audioEQHandler())
        family->setEQRoomSize(roomSize);
}
long VXPlayer::eqRoomSize() const
{
    auto* family = audioEQHandler();
    return family ? family->eqRoomSize() : 0;
}
std::optional<ValueDictionary> VXPlayer::eqSettings() const
{
    auto* family = audioEQHandler();
    return family ? std::optional<ValueDictionary>(family->eqSettings()) : std::nullopt;
}
void VXPlayer::setEQSettings(const ValueDictionary& settings)
{
    if (auto* family = audioEQHandler())
        family->setEQSettings(settings);
}
bool VXPlayer::hasVideoAttribute(float* value, int key) const
{
    auto* family = videoAttributesHandler();
    return family && family->hasVideoAttribute(value, key);
}
bool VXPlayer::setVideoAttribute(float value, int key)
{
    auto* family = videoAttributesHandler();
    return family && family->setVideoAttribute(value, key);
}
std::optional<ValueArray> VXPlayer::videoSettings() const
{
    auto* family = videoAttributesHandler();
    return family ? family->videoSettings() : std::nullopt;
}
void VXPlayer::setVideoSettings(const std::optional<ValueArray>& settings)
{
    if (auto* family = videoAttributesHandler())
        family->setVideoSettings(settings);
}
bool VXPlayer::canShowVideoControls() const
{
    auto* family = videoControlsHandler();
    return family && family->canShowVideoControls();
}
void VXPlayer::showVideoControls(bool show)
{
    if (auto* family = videoControlsHandler())
        family->showVideoControls(show);
}
bool VXPlayer::areVideoControlsShown() const
{
    auto* family = videoControlsHandler();
    return family && family->areVideoControlsShown();
}
