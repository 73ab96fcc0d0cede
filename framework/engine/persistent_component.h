// One persistent component: a renderer from outside the engine whose source entry stays
// open while the player switches groups underneath it. Components form a tree below the
// root of their manager; each holds its parent, its children, its renderer, the sinks the
// renderer gave it and the properties of the track its entry plays. Reference counts are
// atomic; everything else runs on the engine thread.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/group_player_services.h"
#include "framework/engine/persistent_component_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZPersistentComponentManager;
class SourceInfo;

class QZPersistentComponent final : public IQZPersistentComponent, public IQZNestingComponent {
public:
    // Holds the manager.
    explicit QZPersistentComponent(QZPersistentComponentManager* pManager);
    // Runs Remove, then releases the parent and the manager.
    virtual ~QZPersistentComponent();
    QZPersistentComponent(const QZPersistentComponent&) = delete;
    QZPersistentComponent& operator=(const QZPersistentComponent&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IQZPersistentRenderer* pRenderer) override;
    QZRESULT AddRendererAdviseSink(IQZRendererAdviseSink* pSink) override;
    QZRESULT RemoveRendererAdviseSink(IQZRendererAdviseSink* pSink) override;
    QZRESULT AddGroupSink(IQZGroupSink* pSink) override;
    QZRESULT RemoveGroupSink(IQZGroupSink* pSink) override;
    QZRESULT GetPersistentRenderer(IQZPersistentRenderer*& pRenderer) override;
    QZRESULT GetPersistentProperties(IQZValues*& pProperties) override;

    // As the group manager places groups nested in the component.
    uint16_t GetNestedGroupCount() override { return m_unNestedGroupCount; }
    void SetNestedGroupCount(uint16_t unCount) override { m_unNestedGroupCount = unCount; }
    uint16_t GetSourceGroupIndex() override;

    // The component with the id in this subtree (depth first, the component before its
    // children), not referenced; null when there is none.
    QZPersistentComponent* Find(uint32_t ulComponentId);
    // Appends the child (held) and makes this component its parent.
    void AddChild(QZPersistentComponent* pChild);
    // Takes the child out of the list and releases the list's reference; false when it is
    // not a child.
    bool RemoveChild(QZPersistentComponent* pChild);
    // Removes and releases every child (each removed first); an entry marked to be closed is
    // closed and deleted; the properties, sinks and renderer are released.
    void Remove();
    // Children first: each entry leaves the player's source map, loses its persistent mark
    // and is stopped; every component is marked to be closed.
    void Reset();
    // Children first: the entries restart their renderers (SourceInfo::Reset).
    void AllRenderersClosed();
    // Children first; the result is this component's group sink's (QZR_OK without one).
    QZRESULT CurrentGroupSet(uint16_t unGroupIndex, IQZGroup* pGroup);
    void OnTimeSync(uint32_t ulTime);
    void TrackUpdated(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack);

    bool IsInitialized() const { return m_bInitialized; }
    bool IsToBeClosed() const { return m_bToBeClosed; }
    bool IsLayoutCleaned() const { return m_bLayoutCleaned; }
    void SetLayoutCleaned() { m_bLayoutCleaned = true; }
    uint32_t GetId() const { return m_ulId; }
    void SetId(uint32_t ulId) { m_ulId = ulId; }
    uint32_t GetPersistentType() const { return m_ulPersistentType; }
    void SetPersistentType(uint32_t ulType) { m_ulPersistentType = ulType; }
    SourceInfo* GetEntry() const { return m_pEntry; }
    void SetEntry(SourceInfo* pEntry) { m_pEntry = pEntry; }
    QZPersistentComponent* GetParent() const { return m_pParent; }
    const std::vector<QZPersistentComponent*>& GetChildren() const { return m_children; }
    // Holds the properties in place of earlier ones.
    void SetPersistentProperties(IQZValues* pProperties);
    IQZPersistentRenderer* GetRenderer() const { return m_pRenderer; }
    IQZRendererAdviseSink* GetRendererAdviseSink() const { return m_pAdviseSink; }
    IQZGroupSink* GetGroupSink() const { return m_pGroupSink; }

private:
    bool m_bInitialized = false;
    bool m_bToBeClosed = false;
    bool m_bLayoutCleaned = false;
    uint16_t m_unNestedGroupCount = 0;
    uint32_t m_ulId = 0;
    uint32_t m_ulPersistentType = 0;
    SourceInfo* m_pEntry = nullptr;
    QZPersistentComponent* m_pParent = nullptr;
    std::vector<QZPersistentComponent*> m_children;
    IQZValues* m_pProperties = nullptr;
    IQZPersistentRenderer* m_pRenderer = nullptr;
    IQZRendererAdviseSink* m_pAdviseSink = nullptr;
    IQZGroupSink* m_pGroupSink = nullptr;
    QZPersistentComponentManager* m_pManager;
};
