// QZClientPlayer: the app's client player. It makes the client kit's player over a core
// player of the shared client engine in the app's window (or view), forwards every operation to
// it and answers neutral values (0, false, empty, none) when there is none. Events reach the
// observer through the built-in callback table, on the engine thread. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/clientkit/client_callbacks.h"
#include "framework/clientkit/client_player_interface.h"
#include "framework/clientkit/client_window.h"
#include "framework/clientkit/qz_client_callbacks.h"
#include "framework/clientkit/qz_client_observer.h"
#include "framework/clientkit/qz_shared_client_engine.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class CQZStatisticObserverBridge;
class QZClientView;

// The text a URL is opened with.
std::string QZClientOpenURLText(const NSURL& url);

class QZClientPlayer : public std::enable_shared_from_this<QZClientPlayer> {
public:
    // Each answers none when no player could be made; the failure was told to the table's
    // error entry.
    static std::shared_ptr<QZClientPlayer> initInWindow(SQZClientWindow* pWindow,
                                                        std::weak_ptr<QZClientPlayerObserver> observer);
    static std::shared_ptr<QZClientPlayer> initInView(const std::shared_ptr<QZClientView>& view,
                                                      std::weak_ptr<QZClientPlayerObserver> observer);
    static std::shared_ptr<QZClientPlayer> initInWindowUsingCallbacks(SQZClientWindow* pWindow,
                                                                      std::weak_ptr<QZClientPlayerObserver> observer,
                                                                      const QZClientCallbacks* pCallbacks);
    static IQZClientPlayer* createClientForCorePlayer(IQZPlayer* pCorePlayer, IQZClientEngine* pEngine,
                                                      SQZClientWindow* pWindow, void* pUserInfo,
                                                      const QZClientCallbacks* pCallbacks);
    ~QZClientPlayer();
    QZClientPlayer(const QZClientPlayer&) = delete;
    QZClientPlayer& operator=(const QZClientPlayer&) = delete;

    // A file URL opens as its file-system path; every other URL as it stands.
    bool openWithURL(const NSURL& url, const std::optional<std::string>& mimeType);
    void play();
    void pause();
    void stop();
    int contentState();
    bool canViewSource();
    void viewSource();
    bool authenticateForUser(const std::string& user, const std::string& password);
    bool setStatus(const std::string& status);
    // The buffered and the seekable range (ms), and whether the client player has one.
    bool hasBufferedFrom(unsigned long* pStart, unsigned long* pEnd, unsigned long* pMax);
    bool canSeekFrom(unsigned long* pStart, unsigned long* pEnd);
    bool startSeeking();
    void stopSeeking();
    bool setPosition(uint32_t ulPositionMs);
    uint32_t position();
    uint32_t length();
    bool isLive();
    bool hasVisualContent();
    long clipBandwidth();
    std::string title();
    std::optional<NSURL> contextURL();
    CGSize idealSize();
    void setSize(CGSize size);
    void drawSite(const SQZClientRect& rect);
    unsigned short groupCount();
    unsigned short currentGroup();
    bool setCurrentGroup(unsigned short index);
    std::string groupTitleByIndex(unsigned short index);
    std::optional<NSURL> groupURLByIndex(unsigned short index);
    // None without a player or without groups.
    std::optional<Value::Array> groupsArray();
    unsigned short volume();
    void setVolume(unsigned short volume);
    bool isMuted();
    void mute(bool bMute);
    void enableEQ(bool bEnable);
    bool isEQEnabled();
    void setEQPreGain(long gain);
    long eqPreGain();
    void enableEQAutoPreGain(bool bEnable);
    bool isEQAutoPreGainEnabled();
    void setEQGainForBand(long gain, int band);
    long eqGainForBand(int band);
    // The room size (-1 keeps the reverb level) and the level (-1 keeps the room size).
    void setEQReverb(long reverb);
    void setEQRoomSize(long roomSize);
    long eqReverb();
    long eqRoomSize();
    bool hasVideoAttribute(float* pValue, int key);
    bool setVideoAttribute(float value, int key);
    void enableLumbrel(bool bEnable);
    bool isLumbrelEnabled();
    bool setPreferredLumbrelLength(unsigned long length);
    unsigned long preferredLumbrelLength();
    unsigned long lumbrelLength();
    // An integer or a text, or none for a missing key, an empty value or another type.
    Value copyRegistryDataFor(const std::string& key);
    Value copyStatisticsFor(const std::string& key);
    bool setRegistryString(const std::string& value, const std::string& key);
    bool setRegistrySInt32(long value, const std::string& key);
    bool addObserver(std::weak_ptr<QZClientPlayerObserver> observer, const std::string& statistic,
                     unsigned long userInfo);
    void removeObserver(std::weak_ptr<QZClientPlayerObserver> observer, const std::string& statistic,
                        unsigned long userInfo);

    IQZClientPlayer* clientPlayer() const { return m_pIClientPlayer; }

private:
    QZClientPlayer() = default;

    std::shared_ptr<QZSharedClientEngine> clientEngine;
    IQZClientPlayer* m_pIClientPlayer = nullptr;
    std::unique_ptr<CQZStatisticObserverBridge> m_pStatisticObserver;
    std::shared_ptr<QZClientView> clientView;
    QZClientObserverLink m_observerLink;
};
