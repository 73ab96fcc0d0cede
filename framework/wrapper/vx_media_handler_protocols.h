// The protocols shared by the player wrapper and its media handlers. Every operation has a neutral
// answer (0, false, none, the empty text), so a class overrides only what it does; the capability
// families (video attributes, equaliser, ...) are separate classes a handler may also derive from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/wrapper/vx_meta_url.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"

class VideoLayerWrapper;
struct VXMediaHandlerClass;

// What a media handler hands its notifications to, and asks on the engine's behalf.
class VXMediaHandlerOwner {
public:
    virtual ~VXMediaHandlerOwner() = default;
    virtual void postNotificationName(const std::string& name, const ValueDictionary& userInfo) = 0;
    virtual bool requestAuthenticationFrom(const std::string& /*server*/, const std::string& /*realm*/,
                                           bool /*isProxyServer*/)
    {
        return false;
    }
};

// An object that can be asked up the chain of openers.
class VXParentProtocol {
public:
    virtual ~VXParentProtocol() = default;
    virtual std::shared_ptr<NSObject> parent() const = 0;
};

class VXOpenerProtocol {
public:
    virtual ~VXOpenerProtocol() = default;
    virtual bool canOpen(const VXMetaURL& metaURL) const = 0;
    // The object that opened it, or none.
    virtual std::shared_ptr<NSObject> openWith(const VXMetaURLPtr& metaURL, const std::shared_ptr<NSObject>& sender) = 0;
};

class VXReOpenerProtocol : public VXOpenerProtocol {
public:
    virtual std::shared_ptr<NSObject> reopen() = 0;
    virtual VXMetaURLPtr currentlyOpen() const = 0;
    virtual std::shared_ptr<NSObject> openSender() const = 0;
    virtual void stopOpening() = 0;
    virtual void closeOpened() = 0;
    virtual bool isOpenedSecure() const { return false; }
};

class VXMediaHandlerProtocol : public VXReOpenerProtocol {
public:
    virtual const VXMediaHandlerClass* mediaHandlerClass() const { return nullptr; }
    virtual void destroy() {}
    virtual std::string playStatus() const { return {}; }
    virtual float bufferProgress() const { return 0; }
    virtual int32_t playState() const { return 0; }
    virtual void setElapsedTimeNotificationInterval(double) {}
    virtual double elapsedTimeNotificationInterval() const { return 0; }
    virtual bool shouldUpdateDuringPause() const { return false; }

    virtual std::string title() const { return {}; }
    virtual std::string author() const { return {}; }
    virtual std::string copyright() const { return {}; }
    virtual std::optional<NSURL> contextURL() const { return std::nullopt; }
    virtual uint16_t openedCount() const { return 0; }
    virtual uint16_t currentlyOpenIndex() const { return 0; }
    virtual bool setCurrentlyOpenIndex(uint16_t) { return false; }
    virtual VXMetaURLPtr openedByIndex(uint16_t) const { return nullptr; }
    virtual std::optional<VXMetaURLArray> openedList() const { return std::nullopt; }

    virtual bool authenticateForUser(const std::string&, const std::string&) { return false; }
    virtual int32_t audioChannels() const { return 0; }
    virtual void volumeRangeFrom(float* from, float* to) const
    {
        if (from)
            *from = 0;
        if (to)
            *to = 100;
    }
    virtual float volume() const { return 0; }
    virtual void setVolume(float) {}
    virtual bool isMuted() const { return false; }
    virtual void mute(bool) {}
    virtual std::optional<std::string> errorString() const { return std::nullopt; }
    virtual void play() {}
    virtual void pause() {}
    virtual void stop() {}
    virtual void stepForward() {}
    virtual void stepBack() {}
    virtual double elapsedTime() const { return 0; }
    virtual bool setElapsedTime(double) { return false; }
    virtual double duration() const { return 0; }
    virtual bool hasBufferedFrom(double*, double*, double*) const { return false; }
    virtual bool canSeekFrom(double*, double*) const { return false; }
    virtual bool startSeeking() { return false; }
    virtual void stopSeeking() {}
    virtual double encodedBitrate() const { return 0; }
    virtual std::shared_ptr<NSObject> window() const { return nullptr; }
    virtual std::shared_ptr<NSObject> view() const { return nullptr; }
    virtual bool isVisualMedia() const { return false; }
    // An RGBA colour, none when there is none.
    virtual std::optional<Value> backgroundColor() const { return std::nullopt; }
    virtual ValueArray codecFourCCSet() const { return {}; }
    virtual std::optional<std::string> codecImageName() const { return std::nullopt; }
    virtual void setLayer(VideoLayerWrapper*) {}
    virtual CGSize idealSize() const { return CGSize{0, 0}; }
    virtual CGSize currentScaledSize() const { return CGSize{0, 0}; }
    virtual void setScaledSize(CGSize) {}
    virtual std::optional<ValueDictionary> nowPlayingDetails() const { return std::nullopt; }
    virtual bool canViewSource() const { return false; }
    virtual void viewSource() {}
};

class VXVideoAttributesProtocol {
public:
    virtual ~VXVideoAttributesProtocol() = default;
    virtual bool hasVideoAttribute(float* value, int key) const = 0;
    virtual bool setVideoAttribute(float value, int key) = 0;
    virtual std::optional<ValueArray> videoSettings() const = 0;
    virtual void setVideoSettings(const std::optional<ValueArray>& settings) = 0;
};

class VXVideoControlsProtocol {
public:
    virtual ~VXVideoControlsProtocol() = default;
    virtual bool canShowVideoControls() const = 0;
    virtual void showVideoControls(bool show) = 0;
    virtual bool areVideoControlsShown() const = 0;
};

class VXAudioAttributesProtocol {
public:
    virtual ~VXAudioAttributesProtocol() = default;
    virtual float bass() const = 0;
    virtual bool setBass(float) = 0;
    virtual float treble() const = 0;
    virtual bool setTreble(float) = 0;
    virtual float balance() const = 0;
    virtual bool setBalance(float) = 0;
};

class VXAudioEQProtocol {
public:
    virtual ~VXAudioEQProtocol() = default;
    virtual void enableEQ(bool) = 0;
    virtual bool isEQEnabled() const = 0;
    virtual int numberOfEQBands() const = 0;
    virtual void setEQGainForBand(long gain, int band) = 0;
    virtual long eqGainForBand(int band) const = 0;
    virtual void setEQPreGain(long) = 0;
    virtual long eqPreGain() const = 0;
    virtual void enableEQAutoPreGain(bool) = 0;
    virtual bool isEQAutoPreGainEnabled() const = 0;
    virtual void setEQReverb(long) = 0;
    virtual long eqReverb() const = 0;
    virtual void setEQRoomSize(long) = 0;
    virtual long eqRoomSize() const = 0;
    virtual ValueDictionary eqSettings() const = 0;
    virtual void setEQSettings(const ValueDictionary&) = 0;
};

// The statistics a handler reads and reports.
class VXStatisticsProtocol {
public:
    virtual ~VXStatisticsProtocol() = default;
    virtual Value copyStatisticsFor(const std::string& name) = 0;
};
