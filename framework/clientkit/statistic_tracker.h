// The statistics tracker: a mirror of one engine player's registry subtree as a tree of nodes
// (composites and leaf entries) that keeps the app's observers with their name patterns and
// calls each matching observer's QZStatisticsCallbacks when a statistic is added, changes or
// goes. Names are relative to the player's entry (the registry name without its first two
// components); patterns match component by component, ignoring case, and a component ending
// in "#" matches any that starts with the text before it and has one more character at least.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/clientkit/client_hook_callbacks.h"
#include "framework/clientkit/client_ref_count.h"
#include "framework/clientkit/flat_array.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_registry_interfaces.h"

// Takes one statistic value: type 2 addresses an int32_t, type 4 a zero-terminated text.
class CQZStatisticValueProcessor {
public:
    virtual ~CQZStatisticValueProcessor() = default;
    virtual bool operator()(uint32_t ulType, const void* pValue) = 0;
};

// Copies a value into a caller's buffer: the type and the length (text length and terminator,
// or 4) are reported; a text too long is truncated with a terminator, an integer that does not
// fit is not copied (length 0); without a buffer only the length is told. True when copied.
class CQZCopyStatisticProcessor final : public CQZStatisticValueProcessor {
public:
    CQZCopyStatisticProcessor(uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulType, uint32_t* pulLength)
        : m_pBuffer(pBuffer), m_ulBufferSize(ulBufferSize), m_pulType(pulType), m_pulLength(pulLength)
    {
    }
    bool operator()(uint32_t ulType, const void* pValue) override;

private:
    uint8_t* m_pBuffer;
    uint32_t m_ulBufferSize;
    uint32_t* m_pulType;
    uint32_t* m_pulLength;
};

// Reads the value of a registry id (texts and integers only) and hands it to the processor;
// false for other types or a failed read, without calling it.
bool QZReadStatistic(IQZRegistry* pRegistry, uint32_t ulId, CQZStatisticValueProcessor& processor);

class StatisticCallbackProcessor final : public CQZStatisticValueProcessor {
public:
    StatisticCallbackProcessor(const char* pszName, void* pUserInfo, const QZStatisticsCallbacks* pCallbacks,
                               bool bAdded)
        : m_pszName(pszName), m_pUserInfo(pUserInfo), m_pCallbacks(pCallbacks), m_bAdded(bAdded)
    {
    }
    bool operator()(uint32_t ulType, const void* pValue) override;

private:
    const char* m_pszName;
    void* m_pUserInfo;
    const QZStatisticsCallbacks* m_pCallbacks;
    bool m_bAdded;
};

class CQZStatisticTracker;

class CQZStatisticTrackerNode : public IQZPropWatchResponse {
public:
    CQZStatisticTrackerNode(IQZRegistry* pRegistry, CQZStatisticTracker* pParent, uint32_t ulId, std::string name);
    virtual ~CQZStatisticTrackerNode();
    CQZStatisticTrackerNode(const CQZStatisticTrackerNode&) = delete;
    CQZStatisticTrackerNode& operator=(const CQZStatisticTrackerNode&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL

    virtual bool StartWatchingMe();
    virtual bool AddObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks, void* pUserInfo) = 0;
    virtual void RemoveObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks,
                                void* pUserInfo) = 0;

    uint32_t GetId() const { return m_ulId; }
    const std::string& GetName() const { return m_name; }

    // Stops the watches of the node and of every node below it.
    virtual void StopWatchingTree() { StopWatching(); }

protected:
    void StopWatching();
    // Reads the current value of the node's id and hands it to the processor.
    bool ReadValue(CQZStatisticValueProcessor& processor);

    IQZRegistry* m_pRegistry;
    IQZPropWatch* m_pPropWatch = nullptr;
    std::string m_name;
    CQZStatisticTracker* m_pParent;
    uint32_t m_ulId;
};

// A leaf: any statistic that is not a composite. Watched only while it has observers.
class CQZStatisticTrackerEntry final : public CQZStatisticTrackerNode {
public:
    using CQZStatisticTrackerNode::CQZStatisticTrackerNode;

    bool AddObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks, void* pUserInfo) override;
    void RemoveObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks, void* pUserInfo) override;
    QZRESULT AddedProp(uint32_t, _QZPropType, uint32_t) override { return QZR_OK; }
    QZRESULT ModifiedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    QZRESULT DeletedProp(uint32_t ulId, uint32_t ulParentId) override;

private:
    struct Observer {
        const QZStatisticsCallbacks* pCallbacks;
        void* pUserInfo;
    };
    bool FindObserver(const Observer& observer, uint32_t* pulIndex) const;

    // One Observer a record; made on the first observer, gone with the last.
    std::unique_ptr<CQZFlatArray> m_pObservers;
};

// A composite: watched for its whole life, with a child node for every entry below it.
class CQZStatisticTracker final : public CQZStatisticTrackerNode, public IQZInterruptSafe {
public:
    CQZStatisticTracker(IQZRegistry* pRegistry, CQZStatisticTracker* pParent, uint32_t ulId, std::string name);
    ~CQZStatisticTracker() override;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return CQZStatisticTrackerNode::AddRef(); }
    uint32_t Release() override { return CQZStatisticTrackerNode::Release(); }

    static CQZStatisticTracker* CreatePlayerStatisticTracker(IQZPlayer* pPlayer);
    static void DestroyPlayerStatisticTracker(CQZStatisticTracker* pTracker);

    bool StartWatchingMe() override;
    void StopWatchingTree() override;
    bool AddObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks, void* pUserInfo) override;
    void RemoveObserver(const char* pszPattern, const QZStatisticsCallbacks* pCallbacks, void* pUserInfo) override;
    QZRESULT AddedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    QZRESULT ModifiedProp(uint32_t, _QZPropType, uint32_t) override { return QZR_OK; }
    QZRESULT DeletedProp(uint32_t ulId, uint32_t ulParentId) override;
    bool IsInterruptSafe() override { return true; }

    // The value of a statistic named relative to the player's entry.
    bool GetStatisticsFor(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulType,
                          uint32_t* pulLength);

private:
    struct Pattern {
        char* pszText;  // owned: made by strdup, freed with free
        const QZStatisticsCallbacks* pCallbacks;
        void* pUserInfo;
    };
    CQZStatisticTrackerNode* ChildAt(uint32_t ulIndex) const;
    bool FindChild(uint32_t ulId, uint32_t* pulIndex) const;
    bool FindPattern(const Pattern& pattern, uint32_t* pulIndex) const;

    // One node pointer a record, each holding a reference; made on the first child, deleted
    // with the tracker's own entry.
    std::unique_ptr<CQZFlatArray> m_pChildren;
    // One Pattern a record.
    CQZFlatArray m_patterns{sizeof(Pattern)};
};

// Pattern matching of dotted names: every name component must match; in prefix mode the
// pattern may go on past the name, else both have the same number of components.
bool QZStatisticPatternMatches(const std::string& pattern, const std::string& name, bool bPrefix);
