#include "framework/clientkit/statistic_observer_bridge.h"

#include <algorithm>

#include "framework/clientkit/client_player_interface.h"
#include "framework/clientkit/client_text_encoding.h"

namespace {

using Operation = QZClientPlayerObserver::Operation;

Value StatisticValue(uint32_t ulType, const void* pValue)
{
    if (ulType == kQZStatisticInteger && pValue)
        return Value(static_cast<long>(*static_cast<const int32_t*>(pValue)));
    if (ulType == kQZStatisticText && pValue) {
        if (std::optional<std::string> text = CreateCFStringGuessEncoding(static_cast<const char*>(pValue)))
            return Value(*text);
    }
    return Value();
}

void Tell(const char* pszName, uint32_t ulType, const void* pValue, void* pUserInfo, Operation operation)
{
    auto* info = static_cast<QZStatisticObserverBridgeUserInfo*>(pUserInfo);
    std::shared_ptr<QZClientPlayerObserver> observer = info ? info->observer() : nullptr;
    if (!observer || !observer->respondsTo(operation))
        return;
    const std::string name = pszName ? pszName : "";
    if (operation == Operation::AddedStatistic)
        observer->onAddedStatistic(name, StatisticValue(ulType, pValue), info->origUserInfo());
    else if (operation == Operation::ModifiedStatistic)
        observer->onModifiedStatistic(name, StatisticValue(ulType, pValue), info->origUserInfo());
    else
        observer->onDeletedStatistic(name, info->origUserInfo());
}

}  // namespace

std::shared_ptr<QZStatisticObserverBridgeUserInfo> QZStatisticObserverBridgeUserInfo::initWithObserver(
    std::weak_ptr<QZClientPlayerObserver> observer, unsigned long ulUserInfo)
{
    return std::shared_ptr<QZStatisticObserverBridgeUserInfo>(
        new QZStatisticObserverBridgeUserInfo(std::move(observer), ulUserInfo));
}

bool QZStatisticObserverBridgeUserInfo::isEqual(const QZStatisticObserverBridgeUserInfo& other) const
{
    return !m_observer.owner_before(other.m_observer) && !other.m_observer.owner_before(m_observer) &&
           m_ulUserInfo == other.m_ulUserInfo;
}

const QZStatisticsCallbacks CQZStatisticObserverBridge::kCallbacks = {&OnAddedStatistic, &OnModifiedStatistic,
                                                                      &OnDeletedStatistic};

void CQZStatisticObserverBridge::OnAddedStatistic(const char* pszName, uint32_t ulType, const void* pValue,
                                                  void* pUserInfo)
{
    Tell(pszName, ulType, pValue, pUserInfo, Operation::AddedStatistic);
}

void CQZStatisticObserverBridge::OnModifiedStatistic(const char* pszName, uint32_t ulType, const void* pValue,
                                                     void* pUserInfo)
{
    Tell(pszName, ulType, pValue, pUserInfo, Operation::ModifiedStatistic);
}

void CQZStatisticObserverBridge::OnDeletedStatistic(const char* pszName, void* pUserInfo)
{
    Tell(pszName, 0, nullptr, pUserInfo, Operation::DeletedStatistic);
}

CQZStatisticObserverBridge::~CQZStatisticObserverBridge()
{
    for (auto& [pattern, infos] : m_observers) {
        for (const auto& info : infos)
            m_pClientPlayer->RemoveStatisticObserver(pattern.c_str(), &kCallbacks, info.get());
    }
}

bool CQZStatisticObserverBridge::AddObserver(std::weak_ptr<QZClientPlayerObserver> observer,
                                             const std::string& pattern, unsigned long ulUserInfo)
{
    auto& infos = m_observers[pattern];
    auto info = QZStatisticObserverBridgeUserInfo::initWithObserver(std::move(observer), ulUserInfo);
    for (const auto& existing : infos) {
        if (existing->isEqual(*info))
            return false;
    }
    if (m_pClientPlayer->AddStatisticObserver(pattern.c_str(), &kCallbacks, info.get())) {
        infos.push_back(std::move(info));
        return true;
    }
    if (infos.empty())
        m_observers.erase(pattern);
    return false;
}

void CQZStatisticObserverBridge::RemoveObserver(const std::weak_ptr<QZClientPlayerObserver>& observer,
                                                const std::string& pattern, unsigned long ulUserInfo)
{
    auto found = m_observers.find(pattern);
    if (found == m_observers.end())
        return;
    auto probe = QZStatisticObserverBridgeUserInfo::initWithObserver(observer, ulUserInfo);
    auto& infos = found->second;
    auto it = std::find_if(infos.begin(), infos.end(), [&](const auto& info) { return info->isEqual(*probe); });
    if (it == infos.end())
        return;
    m_pClientPlayer->RemoveStatisticObserver(pattern.c_str(), &kCallbacks, it->get());
    infos.erase(it);
    if (infos.empty())
        m_observers.erase(found);
}
