// The Vortane handler's operation groups beyond playing: metadata and presentation, the opened
// list, the equaliser, video attributes, view source, statistics and the extended buffer.
#include "framework/clientkit/qz_client_player.h"
#include "framework/clientkit/qz_client_view.h"
#include "framework/wrapper/vx_media_handler_vortane.h"
#include "framework/wrapper/vx_player_notifications.h"
#include "framework/wrapper/vx_player_utils.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_window.h"

namespace {

// In seconds; setPreferredLumbrelDuration() hands it to the client player as 5000 milliseconds.
constexpr double kPreferredLumbrelSeconds = 5.0;

std::string StatisticText(const Value& value) { return value.isString() ? *value.asString() : std::string(); }

}  // namespace

std::string VXMediaHandlerVortane::author() const
{
    return mClientPlayer ? StatisticText(mClientPlayer->copyStatisticsFor("Author")) : std::string();
}

std::string VXMediaHandlerVortane::copyright() const
{
    return mClientPlayer ? StatisticText(mClientPlayer->copyStatisticsFor("Copyright")) : std::string();
}

std::optional<NSURL> VXMediaHandlerVortane::contextURL() const
{
    return mClientPlayer ? mClientPlayer->contextURL() : std::nullopt;
}

// Worked out anew from the client player's current title at each call; nothing is cached here, so
// a changed title shows at once.
std::optional<ValueDictionary> VXMediaHandlerVortane::nowPlayingDetails() const
{
    if (!mClientPlayer)
        return std::nullopt;
    return VXPlayerUtils::extractRadioDetailsFromClipInfoTitle(mClientPlayer->title());
}

std::shared_ptr<NSObject> VXMediaHandlerVortane::window() const
{
    return mClientView ? mClientView->window() : nullptr;
}

std::shared_ptr<NSObject> VXMediaHandlerVortane::view() const { return mClientView; }

bool VXMediaHandlerVortane::isVisualMedia() const { return mClientPlayer && mClientPlayer->hasVisualContent(); }

// The same black with or without a client player. VXMediaView takes it as a colour object and
// keeps it, since it drops only white.
std::optional<Value> VXMediaHandlerVortane::backgroundColor() const { return Value(UIColor::blackColor()); }

CGSize VXMediaHandlerVortane::idealSize() const
{
    return mClientPlayer ? mClientPlayer->idealSize() : CGSize{0, 0};
}

// The client player's groups serve as the opened list. Without a player the count is 0, which also
// makes openedByIndex() and openedList() come back with nothing.
uint16_t VXMediaHandlerVortane::openedCount() const { return mClientPlayer ? mClientPlayer->groupCount() : 0; }

uint16_t VXMediaHandlerVortane::currentlyOpenIndex() const
{
    return mClientPlayer ? mClientPlayer->currentGroup() : 0;
}

bool VXMediaHandlerVortane::setCurrentlyOpenIndex(uint16_t index)
{
    return mClientPlayer && mClientPlayer->setCurrentGroup(index);
}

VXMetaURLPtr VXMediaHandlerVortane::openedByIndex(uint16_t index) const
{
    // The range check covers the missing client player too: openedCount() is then 0 and no index
    // passes, so mClientPlayer may be used below without a test of its own.
    if (index >= openedCount() || !mMetaURL)
        return nullptr;
    // The index and the URL are set on a copy, so that asking for one entry leaves mMetaURL as it
    // was and each entry carries its own position.
    VXMetaURLPtr item = mMetaURL->copy();
    item->setLastOpenedIndex(index);
    item->setLastOpenedURL(mClientPlayer->groupURLByIndex(index));
    return item;
}

std::optional<VXMetaURLArray> VXMediaHandlerVortane::openedList() const
{
    const uint16_t count = openedCount();
    if (count == 0)
        return std::nullopt;
    VXMetaURLArray list;
    // Null entries are left out. With groups but no mMetaURL the result is an empty list, whereas
    // no groups at all gives no list.
    for (uint16_t index = 0; index < count; ++index)
        if (VXMetaURLPtr item = openedByIndex(index))
            list.push_back(item);
    return list;
}

// Like the other equaliser setters, this passes the value straight on. Nothing is remembered in
// the handler, so a setting made before a client player exists is dropped.
void VXMediaHandlerVortane::enableEQ(bool enable)
{
    if (mClientPlayer)
        mClientPlayer->enableEQ(enable);
}

bool VXMediaHandlerVortane::isEQEnabled() const { return mClientPlayer && mClientPlayer->isEQEnabled(); }

void VXMediaHandlerVortane::setEQGainForBand(long gain, int band)
{
    if (mClientPlayer)
        mClientPlayer->setEQGainForBand(gain, band);
}

// The 0 given without a client player looks the same as a real gain of 0; callers that care have
// to know whether a player exists.
long VXMediaHandlerVortane::eqGainForBand(int band) const
{
    return mClientPlayer ? mClientPlayer->eqGainForBand(band) : 0;
}

void VXMediaHandlerVortane::setEQPreGain(long gain)
{
    if (mClientPlayer)
        mClientPlayer->setEQPreGain(gain);
}

long VXMediaHandlerVortane::eqPreGain() const { return mClientPlayer ? mClientPlayer->eqPreGain() : 0; }

void VXMediaHandlerVortane::enableEQAutoPreGain(bool enable)
{
    if (mClientPlayer)
        mClientPlayer->enableEQAutoPreGain(enable);
}

bool VXMediaHandlerVortane::isEQAutoPreGainEnabled() const
{
    return mClientPlayer && mClientPlayer->isEQAutoPreGainEnabled();
}

void VXMediaHandlerVortane::setEQReverb(long reverb)
{
    if (mClientPlayer)
        mClientPlayer->setEQReverb(reverb);
}

long VXMediaHandlerVortane::eqReverb() const { return mClientPlayer ? mClientPlayer->eqReverb() : 0; }

void VXMediaHandlerVortane::setEQRoomSize(long roomSize)
{
    if (mClientPlayer)
        mClientPlayer->setEQRoomSize(roomSize);
}

long VXMediaHandlerVortane::eqRoomSize() const { return mClientPlayer ? mClientPlayer->eqRoomSize() : 0; }

ValueDictionary VXMediaHandlerVortane::eqSettings() const
{
    ValueArray gains;
    // One gain for each band, its position in the array being the band number. Without a client
    // player the dictionary keeps its full shape, with zeros and false as values.
    for (int band = 0; band < numberOfEQBands(); ++band)
        gains.push_back(Value(eqGainForBand(band)));
    return {
        {VXEQSettingsGainBands, Value(gains)},
        {VXEQSettingsPregain, Value(eqPreGain())},
        {VXEQSettingsAutoPregainEnabled, Value(isEQAutoPreGainEnabled())},
        {VXEQSettingsReverb, Value(eqReverb())},
        {VXEQSettingsRoomSize, Value(eqRoomSize())},
    };
}

// The value comes back through the pointer, and the result tells whether the key exists.
// videoSettings() relies on both to walk the keys.
bool VXMediaHandlerVortane::hasVideoAttribute(float* value, int key) const
{
    return mClientPlayer && mClientPlayer->hasVideoAttribute(value, key);
}

bool VXMediaHandlerVortane::setVideoAttribute(float value, int key)
{
    if (!mClientPlayer || !mClientPlayer->setVideoAttribute(value, key))
        return false;
    // A single change is stored and announced at once. While setVideoSettings() or
    // updateVideoSettings() holds the counter above 0 this step is skipped, so a batch of four
    // attributes does not send four notifications.
    if (mIsSettingVideoSettings == 0) {
        // The complete array is read back from the player, not just the changed key, because the
        // meta URL stores the settings as one value.
        if (mMetaURL)
            mMetaURL->setVideoSettings(videoSettings() ? Value(*videoSettings()) : Value());
        postNotificationName(VXPlayerVideoAttributesDidChangeNotification);
    }
    return true;
}

std::optional<ValueArray> VXMediaHandlerVortane::videoSettings() const
{
    ValueArray settings;
    float value = 0;
    // The loop condition also fills in the value. Keys run from 0 up to the first one refused: if
    // 0 to 3 exist and 4 does not, the result has four numbers, and a key 5 would not be reached.
    for (int key = 0; hasVideoAttribute(&value, key); ++key)
        settings.push_back(Value(value));
    if (settings.empty())
        return std::nullopt;
    return settings;
}

void VXMediaHandlerVortane::setVideoSettings(const std::optional<ValueArray>& settings)
{
    if (!settings)
        return;
    // A counter and not a flag, so that nested batches stay quiet until the outermost one ends.
    ++mIsSettingVideoSettings;
    bool anySet = false;
    // The call stands left of the || on purpose. The other way round, the first success would
    // short-circuit the rest: with {0.2, 0.5} only key 0 would be set.
    for (size_t key = 0; key < settings->size(); ++key)
        anySet = setVideoAttribute(static_cast<float>((*settings)[key].doubleValue()), static_cast<int>(key)) || anySet;
    --mIsSettingVideoSettings;
    // One write and one notification for the whole batch, and neither if the player refused every
    // attribute.
    if (mIsSettingVideoSettings == 0 && anySet) {
        if (mMetaURL)
            mMetaURL->setVideoSettings(videoSettings() ? Value(*videoSettings()) : Value());
        postNotificationName(VXPlayerVideoAttributesDidChangeNotification);
    }
}

// Carries the settings stored in the meta URL over to the client player. It raises the counter but
// announces nothing afterwards, and does not write back, as the values came from the meta URL in
// the first place.
void VXMediaHandlerVortane::updateVideoSettings()
{
    if (!mMetaURL)
        return;
    // Held in a local because the array pointer below points into it and must stay valid through
    // the loop.
    const Value stored = mMetaURL->videoSettings();
    const ValueArray* wanted = stored.asArray();
    if (!wanted)
        return;
    // Leaves the player alone when it already has exactly these settings. With no current settings
    // the stored ones are still tried.
    const auto current = videoSettings();
    if (current && Value(*current) == stored)
        return;
    ++mIsSettingVideoSettings;
    for (size_t key = 0; key < wanted->size(); ++key)
        setVideoAttribute(static_cast<float>((*wanted)[key].doubleValue()), static_cast<int>(key));
    --mIsSettingVideoSettings;
}

void VXMediaHandlerVortane::viewSource()
{
    if (mClientPlayer)
        mClientPlayer->viewSource();
}

// The answer is cached, so mCanViewSource is only as fresh as the last call made here.
void VXMediaHandlerVortane::updateViewBools() { mCanViewSource = mClientPlayer && mClientPlayer->canViewSource(); }

Value VXMediaHandlerVortane::copyStatisticsFor(const std::string& name)
{
    return mClientPlayer ? mClientPlayer->copyStatisticsFor(name) : Value();
}

void VXMediaHandlerVortane::addObserverForStatistic(const std::string& name, unsigned long userInfo)
{
    // Observing creates the client player when there is none yet. setupLoggingObservers() comes
    // through here, so a filled logging preference is enough to bring a player into being.
    if (!createClientPlayer())
        return;
    mClientPlayer->addObserver(mObserverSelf, name, userInfo);
}

void VXMediaHandlerVortane::removeObserverForStatistic(const std::string& name, unsigned long userInfo)
{
    if (!createClientPlayer())
        return;
    mClientPlayer->removeObserver(mObserverSelf, name, userInfo);
}

void VXMediaHandlerVortane::enableLumbrel(bool enable)
{
    // Only switching on is worth creating a client player for; switching off without one has
    // nothing to act on.
    if (enable && !createClientPlayer())
        return;
    if (mCanPlayerRecord && mClientPlayer)
        mClientPlayer->enableLumbrel(enable);
}

bool VXMediaHandlerVortane::isLumbrelEnabled() const
{
    return mCanPlayerRecord && mClientPlayer && mClientPlayer->isLumbrelEnabled();
}

void VXMediaHandlerVortane::setPreferredLumbrelDuration(double seconds)
{
    // Whole milliseconds, the rest cut off: 1.2345 seconds becomes 1234.
    if (mCanPlayerRecord && mClientPlayer)
        mClientPlayer->setPreferredLumbrelLength(static_cast<unsigned long>(seconds * 1000));
}

double VXMediaHandlerVortane::preferredLumbrelDuration() const
{
    // Dividing by 1000.0 keeps the fraction, so 1500 milliseconds read as 1.5 seconds. A player
    // that cannot record answers 0.
    return mCanPlayerRecord && mClientPlayer ? mClientPlayer->preferredLumbrelLength() / 1000.0 : 0;
}

double VXMediaHandlerVortane::lumbrelDuration() const
{
    return mCanPlayerRecord && mClientPlayer ? mClientPlayer->lumbrelLength() / 1000.0 : 0;
}

void VXMediaHandlerVortane::updateLumbrelSettings()
{
    // Has to come first: enabling may create the client player, while setting the duration does
    // not and would drop the value if none existed.
    enableLumbrel(true);
    setPreferredLumbrelDuration(kPreferredLumbrelSeconds);
}

bool VXMediaHandlerVortane::shouldUpdateDuringPause() const
{
    // An enabled lumbrel asks for updates during a pause by itself; otherwise the base class
    // decides.
    return isLumbrelEnabled() || VXMediaHandlerBase::shouldUpdateDuringPause();
}
