// VXPlayer: the player wrapper between the app-facing player and the media handler that plays. It
// owns at most one handler, picks its class for a meta URL from the registered classes, keeps the
// volume in percent and the mute state across handlers, and posts the framework's player
// notifications (with itself as object), swallowing a visual-state report that changes nothing.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/wrapper/vx_media_handler_class.h"
#include "framework/wrapper/vx_media_handler_protocols.h"

class VXPlayer final : public NSObject,
                       public VXMediaHandlerProtocol,
                       public VXMediaHandlerOwner,
                       public VXParentProtocol {
public:
    static std::shared_ptr<VXPlayer> initWithOwner(std::weak_ptr<NSObject> owner);
    // The live wrappers; none when there are none.
    static std::optional<std::vector<std::shared_ptr<VXPlayer>>> playerList();
    static const VXMediaHandlerClass* mediaHandlerClassFor(const VXMetaURL& metaURL,
                                                           const VXMediaHandlerClass* afterClass = nullptr);
    static bool classCanOpen(const VXMetaURL& metaURL);
    static bool hasKaldorExportableMediaHandler();

    explicit VXPlayer(std::weak_ptr<NSObject> owner);
    ~VXPlayer() override;

    void destroy() override;
    void applicationWillTerminate() { closeOpened(); }
    std::shared_ptr<NSObject> parent() const override { return mOwner.lock(); }

    bool canOpen(const VXMetaURL& metaURL) const override { return classCanOpen(metaURL); }
    bool canOpenExcludingBrowserMedia(const VXMetaURL&) const { return false; }
    std::shared_ptr<NSObject> openWith(const VXMetaURLPtr& metaURL, const std::shared_ptr<NSObject>& sender) override;
    void closeOpened() override;
    void stopOpening() override { stop(); }
    std::shared_ptr<NSObject> reopen() override;
    VXMetaURLPtr currentlyOpen() const override;
    std::shared_ptr<NSObject> openSender() const override { return mOpenSender.lock(); }
    void playWith(const VXMetaURLPtr& metaURL);
    bool playWithAnotherMediaHandler(const VXMetaURLPtr& metaURL);
    std::shared_ptr<VXMediaHandlerProtocol> mediaHandler() const;

    float volume() const override { return mVolumePercent; }
    void setVolume(float volume) override;
    bool isMuted() const override { return mIsMuted; }
    void mute(bool muted) override;
    void playerDidCreateMediaEngine();

    void play() override;
    void pause() override;
    void stop() override;
    void stepForward() override;
    void stepBack() override;
    void setLayer(VideoLayerWrapper* layer) override;
    int32_t playState() const override;
    float bufferProgress() const override;
    std::string playStatus() const override;
    double elapsedTime() const override;
    bool setElapsedTime(double seconds) override;
    double duration() const override;
    double encodedBitrate() const override;
    bool startSeeking() override;
    void stopSeeking() override;
    bool canSeekFrom(double* from, double* to) const override;
    bool hasBufferedFrom(double* from, double* to, double* max) const override;
    bool shouldUpdateDuringPause() const override;
    bool isVisualMedia() const override;
    std::shared_ptr<NSObject> window() const override;
    std::shared_ptr<NSObject> view() const override;
    std::optional<Value> backgroundColor() const override;
    std::optional<std::string> codecImageName() const override;
    ValueArray codecFourCCSet() const override;
    CGSize idealSize() const override;
    CGSize currentScaledSize() const override;
    void setScaledSize(CGSize size) override;
    bool isOpenedSecure() const override;
    int32_t audioChannels() const override;
    std::optional<std::string> errorString() const override;
    bool authenticateForUser(const std::string& user, const std::string& password) override;
    std::optional<NSURL> contextURL() const override;
    uint16_t openedCount() const override;
    uint16_t currentlyOpenIndex() const override;
    bool setCurrentlyOpenIndex(uint16_t index) override;
    VXMetaURLPtr openedByIndex(uint16_t index) const override;
    std::optional<VXMetaURLArray> openedList() const override;
    std::string title() const override;
    std::string author() const override;
    std::string copyright() const override;
    void setElapsedTimeNotificationInterval(double interval) override;
    double elapsedTimeNotificationInterval() const override;
    std::optional<ValueDictionary> nowPlayingDetails() const override;
    std::optional<std::vector<std::string>> tracksArray() const;
    bool isVideoContent() const { return mWasMediaVisual; }
    bool requestAuthenticationFrom(const std::string& server, const std::string& realm, bool isProxyServer) override;
    // No handler of this system searches, prints or exports: each answers NO.
    bool hasSearchableText() const { return false; }
    bool canPrint() const { return false; }
    bool canExportToKaldor() const { return false; }
    bool exportToKaldor() { return false; }

    // Capability families: the handler when it declares the family, else none.
    VXAudioAttributesProtocol* audioAttributesHandler() const;
    VXAudioEQProtocol* audioEQHandler() const;
    VXVideoAttributesProtocol* videoAttributesHandler() const;
    VXVideoControlsProtocol* videoControlsHandler() const;
    VXStatisticsProtocol* statisticsHandler() const { return nullptr; }
    bool supportsAudioAttributes() const { return audioAttributesHandler() != nullptr; }
    bool supportsAudioEQ() const { return audioEQHandler() != nullptr; }
    bool supportsStatistics() const { return statisticsHandler() != nullptr; }
    float bass() const;
    bool setBass(float value);
    float treble() const;
    bool setTreble(float value);
    float balance() const;
    bool setBalance(float value);
    void enableEQ(bool enable);
    bool isEQEnabled() const;
    int numberOfEQBands() const;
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
    std::optional<ValueDictionary> eqSettings() const;
    void setEQSettings(const ValueDictionary& settings);
    bool hasVideoAttribute(float* value, int key) const;
    bool setVideoAttribute(float value, int key);
    std::optional<ValueArray> videoSettings() const;
    void setVideoSettings(const std::optional<ValueArray>& settings);
    bool canShowVideoControls() const;
    void showVideoControls(bool show);
    bool areVideoControlsShown() const;
    // View source, statistics and the extended buffer: their finders answer no handler, so every
    // operation of these families is inert.
    bool canViewSource() const override { return false; }
    void viewSource() override {}
    Value copyStatisticsFor(const std::string&) const { return Value(); }
    bool addObserverForStatistic(const std::string&, unsigned long) { return false; }
    void removeObserverForStatistic(const std::string&, unsigned long) {}
    void enableLumbrel(bool) {}
    bool isLumbrelEnabled() const { return false; }
    void setPreferredLumbrelDuration(double) {}
    double preferredLumbrelDuration() const { return 0; }
    double lumbrelDuration() const { return 0; }

    // Every notification of the wrapper and of its handler passes here.
    void postNotificationName(const std::string& name, const ValueDictionary& userInfo) override;
    void postNotificationName(const std::string& name) { postNotificationName(name, {}); }

private:
    void updateMediaHandlerVolume();

    std::weak_ptr<NSObject> mOwner;
    // Read by handler notifications on the engine thread while the main thread may replace it.
    mutable std::mutex mHandlerMutex;
    std::shared_ptr<VXMediaHandlerProtocol> mMediaHandler;
    std::weak_ptr<NSObject> mOpenSender;
    double mElapsedTimeChangedInterval = 0;
    std::atomic<float> mVolumePercent = 50;
    std::atomic<bool> mIsMuted = false;
    std::atomic<bool> mWasMediaVisual = false;
    bool mDestroyed = false;
};
