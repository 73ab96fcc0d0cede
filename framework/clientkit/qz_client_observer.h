// The app-side observers of the client kit: a client player's observer, told of the engine's
// events on the engine thread, and the engine observer asked whether the app has a feature.
// Every operation is optional: the table calls only those the observer answers through
// respondsTo, and an operation that answers a flag answers false when it is not answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"

class QZClientPlayerObserver {
public:
    enum class Operation {
        VisualStateChanged,
        IdealSizeChanged,
        LengthChanged,
        TitleChanged,
        TracksChanged,
        TrackStarted,
        Contacting,
        Buffering,
        ContentStateChanged,
        ContentConcluded,
        StatusChanged,
        VolumeChanged,
        MuteChanged,
        EncodedBitrateChanged,
        ErrorOccurred,
        GoToURL,
        RequestAuthentication,
        RequestUpgrade,
        HasComponent,
        AddedStatistic,
        ModifiedStatistic,
        DeletedStatistic,
    };

    virtual ~QZClientPlayerObserver() = default;
    virtual bool respondsTo(Operation) const { return false; }

    virtual void onVisualStateChanged(bool) {}
    virtual void onIdealSizeChanged(CGSize) {}
    virtual void onLengthChanged(uint32_t) {}
    virtual void onTitleChanged(const std::string&) {}
    virtual void onTracksChanged() {}
    virtual void onTrackStarted(uint16_t) {}
    virtual void onContacting(const std::string&) {}
    virtual void onBuffering(uint16_t /*percent*/, uint32_t /*reason*/) {}
    virtual void onContentStateChangedFrom(int32_t, int32_t) {}
    virtual void onContentConcluded() {}
    virtual void onStatusChanged(const std::string&) {}
    virtual void onVolumeChanged(uint16_t) {}
    virtual void onMuteChanged(bool) {}
    virtual void onEncodedBitrateChanged(double) {}
    // The message text, the user string ("" when absent) and the parameters: "ID", "QZ_RESULT_KEY"
    // (when the code has a name), "UC", "MI" and "MU" (when present).
    virtual void onErrorOccurred(const std::string&, const std::string&, const Value::Dictionary&) {}
    virtual bool goToURL(const char*, const char*, bool /*isPlayerURL*/, bool /*isAutoActivated*/) { return false; }
    virtual bool requestAuthenticationFrom(const std::optional<std::string>& /*server*/,
                                           const std::optional<std::string>& /*realm*/, bool /*isProxyServer*/)
    {
        return false;
    }
    virtual bool requestUpgradeForURL(const char*, const std::vector<std::string>&, bool /*isBlocking*/)
    {
        return false;
    }
    virtual bool hasComponent(const std::string&) { return false; }
    // A statistic's value is an integer, a text or none.
    virtual void onAddedStatistic(const std::string&, const Value&, unsigned long) {}
    virtual void onModifiedStatistic(const std::string&, const Value&, unsigned long) {}
    virtual void onDeletedStatistic(const std::string&, unsigned long) {}
};

class QZClientEngineObserver {
public:
    virtual ~QZClientEngineObserver() = default;
    virtual bool respondsToHasFeature() const { return false; }
    virtual bool hasFeature(const std::string&) { return false; }
};
