#include "framework/clientkit/statistic_tracker.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"

namespace {

// A copy of the array's records: a walk that calls out is not disturbed by what the calls add or
// remove.
template <class Record>
std::vector<Record> RecordsOf(const CQZFlatArray* pArray)
{
    std::vector<Record> records(pArray ? pArray->GetCount() : 0);
    for (uint32_t i = 0; i < records.size(); ++i)
        pArray->GetAt(i, &records[i]);
    return records;
}

std::vector<std::string_view> Components(std::string_view text)
{
    std::vector<std::string_view> parts;
    if (text.empty())
        return parts;
    for (size_t start = 0;;) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

bool ComponentMatches(std::string_view pattern, std::string_view name)
{
    if (!pattern.empty() && pattern.back() == '#') {
        const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
        return name.size() > prefix.size() && strncasecmp(name.data(), prefix.data(), prefix.size()) == 0;
    }
    return pattern.size() == name.size() && strncasecmp(pattern.data(), name.data(), name.size()) == 0;
}

// The registry name without the components that name the engine and the player.
std::string RelativeName(const std::string& registryName)
{
    size_t dot = registryName.find('.');
    if (dot != std::string::npos)
        dot = registryName.find('.', dot + 1);
    return dot == std::string::npos ? std::string() : registryName.substr(dot + 1);
}

}  // namespace

bool QZReadStatistic(IQZRegistry* pRegistry, uint32_t ulId, CQZStatisticValueProcessor& processor)
{
    const _QZPropType type = pRegistry->GetTypeById(ulId);
    if (type == PROP_TYPE_STRING) {
        IQZBuffer* value = nullptr;
        if (QZ_FAILED(pRegistry->GetStrById(ulId, value)) || !value)
            return false;
        const std::string text(BufferTextView(value));
        value->Release();
        return processor(kQZStatisticText, text.c_str());
    }
    if (type == PROP_TYPE_INTEGER) {
        int32_t value = 0;
        if (QZ_FAILED(pRegistry->GetIntById(ulId, value)))
            return false;
        return processor(kQZStatisticInteger, &value);
    }
    return false;
}

bool QZStatisticPatternMatches(const std::string& pattern, const std::string& name, bool bPrefix)
{
    const std::vector<std::string_view> patternParts = Components(pattern);
    const std::vector<std::string_view> nameParts = Components(name);
    if (patternParts.size() < nameParts.size() || (!bPrefix && patternParts.size() != nameParts.size()))
        return false;
    for (size_t i = 0; i < nameParts.size(); ++i) {
        if (!ComponentMatches(patternParts[i], nameParts[i]))
            return false;
    }
    return true;
}

bool CQZCopyStatisticProcessor::operator()(uint32_t ulType, const void* pValue)
{
    if (m_pulType)
        *m_pulType = ulType;
    uint32_t length = 0;
    if (ulType == kQZStatisticText)
        length = static_cast<uint32_t>(std::strlen(static_cast<const char*>(pValue)) + 1);
    else if (ulType == kQZStatisticInteger)
        length = 4;
    bool copied = false;
    if (m_pBuffer && m_ulBufferSize) {
        if (length <= m_ulBufferSize) {
            std::memcpy(m_pBuffer, pValue, length);
            copied = true;
        } else if (ulType == kQZStatisticText) {
            std::memcpy(m_pBuffer, pValue, m_ulBufferSize - 1);
            m_pBuffer[m_ulBufferSize - 1] = '\0';
            length = m_ulBufferSize;
            copied = true;
        } else {
            length = 0;
        }
    }
    if (m_pulLength)
        *m_pulLength = length;
    return copied;
}

bool StatisticCallbackProcessor::operator()(uint32_t ulType, const void* pValue)
{
    auto entry = m_bAdded ? m_pCallbacks->OnAdded : m_pCallbacks->OnModified;
    if (entry)
        entry(m_pszName, ulType, pValue, m_pUserInfo);
    return true;
}

CQZStatisticTrackerNode::CQZStatisticTrackerNode(IQZRegistry* pRegistry, CQZStatisticTracker* pParent, uint32_t ulId,
                                                 std::string name)
    : m_pRegistry(pRegistry), m_name(std::move(name)), m_pParent(pParent), m_ulId(ulId)
{
    m_pRegistry->AddRef();
}

CQZStatisticTrackerNode::~CQZStatisticTrackerNode()
{
    QZReleaseAndNull(m_pPropWatch);
    QZReleaseAndNull(m_pRegistry);
}

QZRESULT CQZStatisticTrackerNode::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPropWatchResponse), QZ_QI_ENTRY(IQZPropWatchResponse)};
    return QIFind(entries, iid, out);
}

bool CQZStatisticTrackerNode::StartWatchingMe()
{
    if (m_pPropWatch)
        return true;
    if (QZ_FAILED(m_pRegistry->CreatePropWatch(m_pPropWatch)) || !m_pPropWatch)
        return false;
    if (QZ_FAILED(m_pPropWatch->Init(this))) {
        QZReleaseAndNull(m_pPropWatch);
        return false;
    }
    m_pPropWatch->SetWatchById(m_ulId);
    return true;
}

void CQZStatisticTrackerNode::StopWatching()
{
    IQZPropWatch* watch = m_pPropWatch;
    if (!watch)
        return;
    m_pPropWatch = nullptr;
    watch->ClearWatchById(m_ulId);
    // The watch holds its response, this node: the release may take the node's last reference.
    watch->Release();
}

bool CQZStatisticTrackerNode::ReadValue(CQZStatisticValueProcessor& processor)
{
    return QZReadStatistic(m_pRegistry, m_ulId, processor);
}

bool CQZStatisticTrackerEntry::AddObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks,
                                           void* pUserInfo)
{
    if (!pCallbacks || !pszPattern || !QZStatisticPatternMatches(pszPattern, m_name, false))
        return false;
    if (!StartWatchingMe())
        return false;
    const Observer observer{pCallbacks, pUserInfo};
    if (FindObserver(observer, nullptr))
        return true;
    if (!m_pObservers)
        m_pObservers = std::make_unique<CQZFlatArray>(sizeof(Observer));
    if (!m_pObservers->Push(&observer))
        return false;
    StatisticCallbackProcessor added(m_name.c_str(), pUserInfo, pCallbacks, true);
    ReadValue(added);
    return true;
}

void CQZStatisticTrackerEntry::RemoveObserver(const char*, const QZStatisticsCallbacks* pCallbacks, void* pUserInfo)
{
    uint32_t index = 0;
    if (!FindObserver({pCallbacks, pUserInfo}, &index) || !m_pObservers->Remove(index))
        return;
    if (m_pObservers->GetCount() == 0) {
        m_pObservers.reset();
        StopWatching();
    }
}

bool CQZStatisticTrackerEntry::FindObserver(const Observer& observer, uint32_t* pulIndex) const
{
    auto isEqual = [](const void* pRecord, const void* pKey) {
        const auto* record = static_cast<const Observer*>(pRecord);
        const auto* key = static_cast<const Observer*>(pKey);
        return record->pCallbacks == key->pCallbacks && record->pUserInfo == key->pUserInfo;
    };
    return m_pObservers && m_pObservers->FindRecord(&observer, isEqual, 0, pulIndex, nullptr);
}

QZRESULT CQZStatisticTrackerEntry::ModifiedProp(uint32_t, _QZPropType, uint32_t)
{
    for (const Observer& observer : RecordsOf<Observer>(m_pObservers.get())) {
        StatisticCallbackProcessor modified(m_name.c_str(), observer.pUserInfo, observer.pCallbacks, false);
        ReadValue(modified);
    }
    return QZR_OK;
}

QZRESULT CQZStatisticTrackerEntry::DeletedProp(uint32_t, uint32_t)
{
    for (const Observer& observer : RecordsOf<Observer>(m_pObservers.get())) {
        if (observer.pCallbacks->OnDeleted)
            observer.pCallbacks->OnDeleted(m_name.c_str(), observer.pUserInfo);
    }
    StopWatching();
    return QZR_OK;
}

CQZStatisticTracker::CQZStatisticTracker(IQZRegistry* pRegistry, CQZStatisticTracker* pParent, uint32_t ulId,
                                         std::string name)
    : CQZStatisticTrackerNode(pRegistry, pParent, ulId, std::move(name))
{
}

CQZStatisticTracker::~CQZStatisticTracker()
{
    for (uint32_t i = 0; CQZStatisticTrackerNode* child = ChildAt(i); ++i)
        child->Release();
    Pattern pattern{};
    for (uint32_t i = 0; m_patterns.GetAt(i, &pattern); ++i)
        std::free(pattern.pszText);
}

CQZStatisticTrackerNode* CQZStatisticTracker::ChildAt(uint32_t ulIndex) const
{
    CQZStatisticTrackerNode* child = nullptr;
    if (m_pChildren)
        m_pChildren->GetAt(ulIndex, &child);
    return child;
}

bool CQZStatisticTracker::FindChild(uint32_t ulId, uint32_t* pulIndex) const
{
    auto hasId = [](const void* pRecord, const void* pKey) {
        return (*static_cast<CQZStatisticTrackerNode* const*>(pRecord))->GetId() == *static_cast<const uint32_t*>(pKey);
    };
    return m_pChildren && m_pChildren->FindRecord(&ulId, hasId, 0, pulIndex, nullptr);
}

bool CQZStatisticTracker::FindPattern(const Pattern& pattern, uint32_t* pulIndex) const
{
    auto isEqual = [](const void* pRecord, const void* pKey) {
        const auto* record = static_cast<const Pattern*>(pRecord);
        const auto* key = static_cast<const Pattern*>(pKey);
        return std::strcmp(record->pszText, key->pszText) == 0 && record->pCallbacks == key->pCallbacks &&
               record->pUserInfo == key->pUserInfo;
    };
    return m_patterns.FindRecord(&pattern, isEqual, 0, pulIndex, nullptr);
}

QZRESULT CQZStatisticTracker::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPropWatchResponse), QZ_QI_ENTRY(IQZPropWatchResponse),
                                  QZ_QI_ENTRY(IQZInterruptSafe)};
    return QIFind(entries, iid, out);
}

CQZStatisticTracker* CQZStatisticTracker::CreatePlayerStatisticTracker(IQZPlayer* pPlayer)
{
    auto* registry = QZQueryAs<IQZRegistry>(pPlayer, IID_IQZRegistry);
    auto* registryId = QZQueryAs<IQZRegistryID>(pPlayer, IID_IQZRegistryID);
    uint32_t id = 0;
    CQZStatisticTracker* tracker = nullptr;
    if (registry && registryId && QZ_SUCCEEDED(registryId->GetID(id)) && !RegistryName(registry, id).empty()) {
        tracker = new CQZStatisticTracker(registry, nullptr, id, std::string());
        tracker->AddRef();
        if (!tracker->StartWatchingMe())
            QZReleaseAndNull(tracker);
    }
    QZReleaseAndNull(registryId);
    QZReleaseAndNull(registry);
    return tracker;
}

void CQZStatisticTracker::DestroyPlayerStatisticTracker(CQZStatisticTracker* pTracker)
{
    if (!pTracker)
        return;
    pTracker->StopWatchingTree();
    pTracker->Release();
}

void CQZStatisticTracker::StopWatchingTree()
{
    // Every node's watch holds the node; stopping them all lets the tree go with its owner
    // rather than when the registry deletes its entries.
    for (uint32_t i = 0; CQZStatisticTrackerNode* child = ChildAt(i); ++i)
        child->StopWatchingTree();
    StopWatching();
}

bool CQZStatisticTracker::StartWatchingMe()
{
    if (!CQZStatisticTrackerNode::StartWatchingMe())
        return false;
    IQZValues* list = nullptr;
    if (QZ_FAILED(m_pRegistry->GetPropListById(m_ulId, list)) || !list)
        return true;
    const char* pszName = nullptr;
    uint32_t childId = 0;
    for (QZRESULT r = list->GetFirstPropertyULONG32(pszName, childId); QZ_SUCCEEDED(r);
         r = list->GetNextPropertyULONG32(pszName, childId))
        AddedProp(childId, m_pRegistry->GetTypeById(childId), m_ulId);
    list->Release();
    return true;
}

QZRESULT CQZStatisticTracker::AddedProp(uint32_t ulId, _QZPropType, uint32_t)
{
    const _QZPropType type = m_pRegistry->GetTypeById(ulId);
    if (FindChild(ulId, nullptr))
        return QZR_OK;
    const std::string registryName = RegistryName(m_pRegistry, ulId);
    if (registryName.empty())
        return QZR_OK;
    const std::string name = RelativeName(registryName);
    CQZStatisticTrackerNode* child = nullptr;
    if (type == PROP_TYPE_COMPOSITE) {
        child = new CQZStatisticTracker(m_pRegistry, this, ulId, name);
        child->AddRef();
        if (!child->StartWatchingMe()) {
            child->Release();
            return QZR_OK;
        }
    } else {
        child = new CQZStatisticTrackerEntry(m_pRegistry, this, ulId, name);
        child->AddRef();
    }
    if (!m_pChildren)
        m_pChildren = std::make_unique<CQZFlatArray>(sizeof(CQZStatisticTrackerNode*));
    if (!m_pChildren->Push(&child)) {
        child->StopWatchingTree();
        child->Release();
        return QZR_OK;
    }
    // The texts are copied first: an observer's callback may remove a pattern.
    std::vector<std::pair<std::string, Pattern>> offers;
    for (const Pattern& pattern : RecordsOf<Pattern>(&m_patterns))
        offers.emplace_back(pattern.pszText, pattern);
    for (const auto& [text, pattern] : offers)
        child->AddObserver(text.c_str(), pattern.pCallbacks, pattern.pUserInfo);
    return QZR_OK;
}

bool CQZStatisticTracker::AddObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks,
                                      void* pUserInfo)
{
    if (!pCallbacks || !pszPattern || !QZStatisticPatternMatches(pszPattern, m_name, true))
        return false;
    if (FindPattern({const_cast<char*>(pszPattern), pCallbacks, pUserInfo}, nullptr))
        return true;
    const Pattern pattern{strdup(pszPattern), pCallbacks, pUserInfo};
    if (!pattern.pszText || !m_patterns.Push(&pattern)) {
        std::free(pattern.pszText);
        return false;
    }
    if (!m_name.empty() && QZStatisticPatternMatches(pszPattern, m_name, false) && pCallbacks->OnAdded)
        pCallbacks->OnAdded(m_name.c_str(), 0, nullptr, pUserInfo);
    for (CQZStatisticTrackerNode* child : RecordsOf<CQZStatisticTrackerNode*>(m_pChildren.get()))
        child->AddObserver(pszPattern, pCallbacks, pUserInfo);
    return true;
}

void CQZStatisticTracker::RemoveObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks,
                                         void* pUserInfo)
{
    if (!pszPattern)
        return;
    uint32_t index = 0;
    Pattern pattern{};
    if (!FindPattern({const_cast<char*>(pszPattern), pCallbacks, pUserInfo}, &index) ||
        !m_patterns.GetAt(index, &pattern) || !m_patterns.Remove(index))
        return;
    std::free(pattern.pszText);
    for (uint32_t i = 0; CQZStatisticTrackerNode* child = ChildAt(i); ++i)
        child->RemoveObserver(pszPattern, pCallbacks, pUserInfo);
}

QZRESULT CQZStatisticTracker::DeletedProp(uint32_t ulId, uint32_t)
{
    if (ulId != m_ulId) {
        uint32_t index = 0;
        CQZStatisticTrackerNode* child = nullptr;
        if (FindChild(ulId, &index) && m_pChildren->GetAt(index, &child) && m_pChildren->Remove(index))
            child->Release();
        return QZR_OK;
    }
    // Every child is taken off the list, and the list deleted, before they hear of the deletion.
    const std::vector<CQZStatisticTrackerNode*> children = RecordsOf<CQZStatisticTrackerNode*>(m_pChildren.get());
    m_pChildren.reset();
    for (CQZStatisticTrackerNode* child : children) {
        child->DeletedProp(child->GetId(), m_ulId);
        child->Release();
    }
    Pattern pattern{};
    for (uint32_t i = 0; m_patterns.GetAt(i, &pattern); ++i) {
        if (!m_name.empty() && QZStatisticPatternMatches(pattern.pszText, m_name, false) &&
            pattern.pCallbacks->OnDeleted)
            pattern.pCallbacks->OnDeleted(m_name.c_str(), pattern.pUserInfo);
    }
    StopWatching();
    return QZR_OK;
}

bool CQZStatisticTracker::GetStatisticsFor(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize,
                                           uint32_t* pulType, uint32_t* pulLength)
{
    if (!pszName)
        return false;
    CQZStatisticTracker* root = this;
    while (root->m_pParent)
        root = root->m_pParent;
    const std::string rootName = RegistryName(m_pRegistry, root->m_ulId);
    const uint32_t id = m_pRegistry->GetId((rootName + "." + pszName).c_str());
    if (!id)
        return false;
    CQZCopyStatisticProcessor copy(pBuffer, ulBufferSize, pulType, pulLength);
    return QZReadStatistic(m_pRegistry, id, copy);
}
