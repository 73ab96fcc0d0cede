// The statistic observer bridge: connects the statistics callbacks of one client player to the
// observer objects the app registers by statistic pattern, each registration wrapped in a
// QZStatisticObserverBridgeUserInfo. The callbacks come on the engine thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/clientkit/client_hook_callbacks.h"
#include "framework/clientkit/qz_client_observer.h"

class IQZClientPlayer;

class QZStatisticObserverBridgeUserInfo {
public:
    static std::shared_ptr<QZStatisticObserverBridgeUserInfo> initWithObserver(
        std::weak_ptr<QZClientPlayerObserver> observer, unsigned long ulUserInfo);

    bool isEqual(const QZStatisticObserverBridgeUserInfo& other) const;
    std::shared_ptr<QZClientPlayerObserver> observer() const { return m_observer.lock(); }
    unsigned long origUserInfo() const { return m_ulUserInfo; }

private:
    QZStatisticObserverBridgeUserInfo(std::weak_ptr<QZClientPlayerObserver> observer, unsigned long ulUserInfo)
        : m_observer(std::move(observer)), m_ulUserInfo(ulUserInfo)
    {
    }

    std::weak_ptr<QZClientPlayerObserver> m_observer;
    unsigned long m_ulUserInfo;
};

class CQZStatisticObserverBridge {
public:
    explicit CQZStatisticObserverBridge(IQZClientPlayer* pClientPlayer) : m_pClientPlayer(pClientPlayer) {}
    ~CQZStatisticObserverBridge();
    CQZStatisticObserverBridge(const CQZStatisticObserverBridge&) = delete;
    CQZStatisticObserverBridge& operator=(const CQZStatisticObserverBridge&) = delete;

    // False when the same observer and user info are registered for the pattern already.
    bool AddObserver(std::weak_ptr<QZClientPlayerObserver> observer, const std::string& pattern,
                     unsigned long ulUserInfo);
    void RemoveObserver(const std::weak_ptr<QZClientPlayerObserver>& observer, const std::string& pattern,
                        unsigned long ulUserInfo);

    static void OnAddedStatistic(const char* pszName, uint32_t ulType, const void* pValue, void* pUserInfo);
    static void OnModifiedStatistic(const char* pszName, uint32_t ulType, const void* pValue, void* pUserInfo);
    static void OnDeletedStatistic(const char* pszName, void* pUserInfo);
    static const QZStatisticsCallbacks kCallbacks;

private:
    IQZClientPlayer* m_pClientPlayer;
    std::map<std::string, std::vector<std::shared_ptr<QZStatisticObserverBridgeUserInfo>>> m_observers;
};
