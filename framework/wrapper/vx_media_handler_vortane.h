// VXMediaHandlerVortane: the framework's media handler. It owns the client kit's player and view,
// decides which URLs the framework plays, opens them, forwards playback, volume, equaliser and
// video attributes to the client player, and turns the client kit's callbacks (on the engine
// thread) into play state and the wrapper's notifications.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/clientkit/qz_client_observer.h"
#include "framework/wrapper/vx_media_handler_base.h"

class QZClientPlayer;
class QZClientView;

// The stream and source records the statistics would feed.
struct SVXVortaneStreamInfoData {
    int32_t mAudioChannelCount = 0;
    uint32_t mCodecFourCC = 0;
    int32_t mCodecFourCCType = -1;
    bool mIsSurroundSound = false;
    bool mIsMPEGAudio = false;
    bool mIsAuvela8 = false;
    bool mIsVistrel10 = false;
    bool mIsSecure = false;
};
struct SVXVortaneSourceInfoData {
    bool mIsHighSecurityLevel = false;
};

inline const char* const VXEQSettingsGainBands = "EQGainBands";
inline const char* const VXEQSettingsPregain = "EQPregain";
inline const char* const VXEQSettingsAutoPregainEnabled = "EQAutoPregainEnabled";
inline const char* const VXEQSettingsReverb = "EQReverb";
inline const char* const VXEQSettingsRoomSize = "EQRoomSize";

class VXMediaHandlerVortane final : public VXMediaHandlerBase,
                                    public QZClientPlayerObserver,
                                    public VXVideoAttributesProtocol,
                                    public VXVideoControlsProtocol,
                                    public VXStatisticsProtocol {
public:
    static const VXMediaHandlerClass& handlerClass();
    static std::shared_ptr<VXMediaHandlerVortane> initWithOwner(std::weak_ptr<VXMediaHandlerOwner> owner);
    static bool classCanOpen(const VXMetaURL& metaURL);
    static bool isProbablyQuicktimePlayable(const VXMetaURL& metaURL);
    // Among the document extensions the app declares for the platform's player and not for this one.
    static bool isOnlyQuickTimeExtension(const std::string& extension);
    // The live handlers, oldest first.
    static std::vector<std::shared_ptr<VXMediaHandlerVortane>> liveHandlers();

    explicit VXMediaHandlerVortane(std::weak_ptr<VXMediaHandlerOwner> owner);
    ~VXMediaHandlerVortane() override;

    const VXMediaHandlerClass* mediaHandlerClass() const override { return &handlerClass(); }
    bool canOpen(const VXMetaURL& metaURL) const override { return classCanOpen(metaURL); }
    std::shared_ptr<NSObject> openWith(const VXMetaURLPtr& metaURL, const std::shared_ptr<NSObject>& sender) override;
    void openCurrentURL();
    bool createClientPlayer();
    void closeClientPlayer();
    std::shared_ptr<NSObject> reopen() override;
    VXMetaURLPtr currentlyOpen() const override { return mMetaURL; }
    std::shared_ptr<NSObject> openSender() const override { return mOpenSender.lock(); }
    void stopOpening() override { stop(); }
    void closeOpened() override;
    void destroy() override;
    void setLayer(VideoLayerWrapper* layer) override;
    void syncPlayState();
    bool updatePlayState(int32_t state) override;

    void play() override;
    void pause() override;
    void stop() override;
    double elapsedTime() const override;
    bool setElapsedTime(double seconds) override;
    double duration() const override;
    bool canSeekFrom(double* from, double* to) const override;
    bool hasBufferedFrom(double* from, double* to, double* max) const override;
    bool startSeeking() override;
    void stopSeeking() override;
    double encodedBitrate() const override;
    float volume() const override;
    void setVolume(float volume) override;
    bool isMuted() const override;
    void mute(bool muted) override;
    std::optional<std::string> errorString() const override;
    bool authenticateForUser(const std::string& user, const std::string& password) override;
    bool hasComponent(const std::string&) override { return false; }

    // Metadata and presentation.
    std::string title() const override { return {}; }
    std::string author() const override;
    std::string copyright() const override;
    std::optional<NSURL> contextURL() const override;
    std::optional<ValueDictionary> nowPlayingDetails() const override;
    std::shared_ptr<NSObject> window() const override;
    std::shared_ptr<NSObject> view() const override;
    bool isVisualMedia() const override;
    std::optional<Value> backgroundColor() const override;
    CGSize idealSize() const override;
    ValueArray codecFourCCSet() const override { return {}; }
    std::optional<std::string> codecImageName() const override { return std::nullopt; }
    int32_t audioChannels() const override { return mAudioChannels; }
    bool isOpenedSecure() const override { return mHighSecurityLevel; }

    // Opened list.
    uint16_t openedCount() const override;
    uint16_t currentlyOpenIndex() const override;
    bool setCurrentlyOpenIndex(uint16_t index) override;
    VXMetaURLPtr openedByIndex(uint16_t index) const override;
    std::optional<VXMetaURLArray> openedList() const override;

    // Equaliser.
    void enableEQ(bool enable);
    bool isEQEnabled() const;
    int numberOfEQBands() const { return 10; }
    void setEQGainForBand(long gain, int band);
    long eqGainForBand(int band) const;
    void setEQPreGain(long gain);
    long eqPreGain() const;
    void enableEQAutoPreGain(bool enable);
    bool isEQAutoPreGainEnabled() const;
    void setEQReverb(long reverb);
    long eqReverb() const;
    void setEQRoomSize(long roomSize);
    long eqRoomSize() const;
    ValueDictionary eqSettings() const;
    void applyEQSettings() { enableEQ(false); }

    // Video attributes and controls.
    bool hasVideoAttribute(float* value, int key) const override;
    bool setVideoAttribute(float value, int key) override;
    std::optional<ValueArray> videoSettings() const override;
    void setVideoSettings(const std::optional<ValueArray>& settings) override;
    void updateVideoSettings();
    bool canShowVideoControls() const override { return false; }
    void showVideoControls(bool) override {}
    bool areVideoControlsShown() const override { return false; }

    // View source.
    bool canViewSource() const override { return mCanViewSource; }
    void viewSource() override;
    void updateViewBools();

    // Statistics.
    Value copyStatisticsFor(const std::string& name) override;
    void addObserverForStatistic(const std::string& name, unsigned long userInfo);
    void removeObserverForStatistic(const std::string& name, unsigned long userInfo);

    // Extended buffer.
    void enableLumbrel(bool enable);
    bool isLumbrelEnabled() const;
    void setPreferredLumbrelDuration(double seconds);
    double preferredLumbrelDuration() const;
    double lumbrelDuration() const;
    void updateLumbrelSettings();
    bool shouldUpdateDuringPause() const override;

    // Presentation size and full screen: the picture fills the video layer, which sizes itself.
    double scale() const { return 0; }
    void setScale(double) {}
    void endFullScreen() {}
    bool isFullScreen() const { return true; }
    bool canBeginFullScreen() const { return true; }
    bool beginFullScreenOnDesktop(bool) { return true; }
    VXMetaURLPtr clipMetaUrl() const override { return mMetaURL; }
    std::optional<NSURL> clipOriginUrl() const override { return std::nullopt; }

    // Operations the player does not call.
    void initRegistryData();
    void onUpgradeBeginInstall();
    bool hasBegunUpgradeInstall() const { return mHasBegunUpgradeInstall; }
    bool playOnUpgradeFinished() const { return mPlayOnUpgradeFinished; }
    static std::optional<NSURL> createEscapedURLFrom(const char* text);
    static bool shouldRedirectAUForURL(const VXMetaURL& metaURL, const std::vector<std::string>& components);
    void setupLoggingObservers();
    void removeLoggingObservers();
    void updateLoggingStatistic(const std::string& name, const Value& value, unsigned long userInfo);
    const ValueDictionary& loggingValues() const { return mLoggingValues; }

    std::shared_ptr<QZClientPlayer> clientPlayer() const { return mClientPlayer; }

    // The client kit's callbacks.
    bool respondsTo(Operation operation) const override;
    void onVisualStateChanged(bool visual) override;
    void onIdealSizeChanged(CGSize size) override;
    void onLengthChanged(uint32_t length) override;
    void onTracksChanged() override;
    void onTrackStarted(uint16_t index) override;
    void onContacting(const std::string& host) override;
    void onBuffering(uint16_t percent, uint32_t reason) override;
    void onContentStateChangedFrom(int32_t from, int32_t to) override;
    void onContentConcluded() override;
    void onStatusChanged(const std::string& status) override;
    void onVolumeChanged(uint16_t volume) override;
    void onMuteChanged(bool muted) override;
    void onEncodedBitrateChanged(double bitrate) override;
    void onErrorOccurred(const std::string& error, const std::string& message, const Value::Dictionary& params) override;
    bool requestAuthenticationFrom(const std::optional<std::string>& server, const std::optional<std::string>& realm,
                                   bool isProxyServer) override;
    void onModifiedStatistic(const std::string&, const Value&, unsigned long) override {}
    void onDeletedStatistic(const std::string& name, unsigned long userInfo) override;

private:
    void addClientPlayerObservers();
    void removeClientPlayerObservers();
    void stopOtherVortaneMedia();
    void recomputeStreamValues();

    // The handler as the client player's observer: its registrations are matched by this (also
    // while the handler is destroyed, when it can no longer be locked).
    std::weak_ptr<QZClientPlayerObserver> mObserverSelf;
    std::shared_ptr<QZClientPlayer> mClientPlayer;
    std::shared_ptr<QZClientView> mClientView;
    VXMetaURLPtr mMetaURL;
    std::weak_ptr<NSObject> mOpenSender;
    std::optional<std::string> mTitle;
    std::atomic<int32_t> mAudioChannels = 0;
    std::atomic<int32_t> mCodecType = -1;
    std::atomic<uint16_t> mVolume = 0;
    std::atomic<bool> mIsMuted = false;
    std::atomic<bool> mHighSecurityLevel = false;
    std::mutex mStatisticsMutex;
    std::map<std::string, SVXVortaneSourceInfoData> mMapStatisticNameToSourceInfo;
    std::map<std::string, SVXVortaneStreamInfoData> mMapStatisticNameToStreamInfo;
    bool mCanViewSource = false;
    int mIsSettingVideoSettings = 0;
    bool mCanPlayerRecord = false;
    bool mHasRequestedUpgrade = false;
    bool mHasBegunUpgradeInstall = false;
    bool mPlayOnUpgradeFinished = false;
    std::string mLoggingString;
    ValueDictionary mLoggingValues;
    mutable std::mutex mErrorMutex;
    std::optional<std::string> errString;
};
