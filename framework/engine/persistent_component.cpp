#include "framework/engine/persistent_component.h"

#include <algorithm>

#include "framework/engine/persistent_component_manager.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"

namespace {

template <class I>
void Hold(I*& pMember, I* pNew)
{
    if (pNew)
        pNew->AddRef();
    QZReleaseAndNull(pMember);
    pMember = pNew;
}

} // namespace

QZPersistentComponent::QZPersistentComponent(QZPersistentComponentManager* pManager) : m_pManager(pManager)
{
    if (m_pManager)
        m_pManager->AddRef();
}

QZPersistentComponent::~QZPersistentComponent()
{
    Remove();
    QZReleaseAndNull(m_pParent);
    QZReleaseAndNull(m_pManager);
}

QZRESULT QZPersistentComponent::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPersistentComponent), QZ_QI_UNKNOWN_ENTRY(IQZPersistentComponent)};
    return QIFind(entries, iid, out);
}

QZRESULT QZPersistentComponent::Init(IQZPersistentRenderer* pRenderer)
{
    m_bInitialized = true;
    Hold(m_pRenderer, pRenderer);
    return QZR_OK;
}

QZRESULT QZPersistentComponent::AddRendererAdviseSink(IQZRendererAdviseSink* pSink)
{
    Hold(m_pAdviseSink, pSink);
    return QZR_OK;
}

QZRESULT QZPersistentComponent::RemoveRendererAdviseSink(IQZRendererAdviseSink*)
{
    QZReleaseAndNull(m_pAdviseSink);
    return QZR_OK;
}

QZRESULT QZPersistentComponent::AddGroupSink(IQZGroupSink* pSink)
{
    Hold(m_pGroupSink, pSink);
    return QZR_OK;
}

QZRESULT QZPersistentComponent::RemoveGroupSink(IQZGroupSink*)
{
    QZReleaseAndNull(m_pGroupSink);
    return QZR_OK;
}

QZRESULT QZPersistentComponent::GetPersistentRenderer(IQZPersistentRenderer*& pRenderer)
{
    pRenderer = m_pRenderer;
    if (pRenderer)
        pRenderer->AddRef();
    return QZR_OK;
}

QZRESULT QZPersistentComponent::GetPersistentProperties(IQZValues*& pProperties)
{
    pProperties = m_pProperties;
    if (!pProperties)
        return QZR_FAIL;
    pProperties->AddRef();
    return QZR_OK;
}

uint16_t QZPersistentComponent::GetSourceGroupIndex() { return m_pEntry ? m_pEntry->m_unGroupIndex : 0; }

void QZPersistentComponent::SetPersistentProperties(IQZValues* pProperties) { Hold(m_pProperties, pProperties); }

QZPersistentComponent* QZPersistentComponent::Find(uint32_t ulComponentId)
{
    if (m_ulId == ulComponentId)
        return this;
    for (QZPersistentComponent* pChild : m_children) {
        if (QZPersistentComponent* pFound = pChild->Find(ulComponentId))
            return pFound;
    }
    return nullptr;
}

void QZPersistentComponent::AddChild(QZPersistentComponent* pChild)
{
    pChild->AddRef();
    m_children.push_back(pChild);
    AddRef();
    QZReleaseAndNull(pChild->m_pParent);
    pChild->m_pParent = this;
}

bool QZPersistentComponent::RemoveChild(QZPersistentComponent* pChild)
{
    auto it = std::find(m_children.begin(), m_children.end(), pChild);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    pChild->Release();
    return true;
}

void QZPersistentComponent::Remove()
{
    const std::vector<QZPersistentComponent*> children = std::move(m_children);
    m_children.clear();
    for (QZPersistentComponent* pChild : children) {
        pChild->Remove();
        pChild->Release();
    }
    // An entry is the component's own once it is marked to be closed. Before that the player
    // holds it: the entry is no longer persistent, so the player closes it with its own.
    if (m_pEntry && m_bToBeClosed) {
        m_pEntry->CloseRenderers();
        delete m_pEntry;
    } else if (m_pEntry) {
        m_pEntry->m_ulState &= ~SourceInfo::STATE_PERSISTENT;
    }
    m_pEntry = nullptr;
    QZReleaseAndNull(m_pProperties);
    QZReleaseAndNull(m_pAdviseSink);
    QZReleaseAndNull(m_pGroupSink);
    QZReleaseAndNull(m_pRenderer);
}

void QZPersistentComponent::Reset()
{
    for (QZPersistentComponent* pChild : m_children)
        pChild->Reset();
    if (m_pEntry) {
        if (QZPlayer* pPlayer = m_pManager ? m_pManager->GetPlayer() : nullptr)
            pPlayer->RemoveFromSourceMap(m_pEntry);
        m_pEntry->m_ulState &= ~SourceInfo::STATE_PERSISTENT;
        m_pEntry->Stop(END_CODE_STOPPED);
    }
    m_bToBeClosed = true;
}

void QZPersistentComponent::AllRenderersClosed()
{
    for (QZPersistentComponent* pChild : m_children)
        pChild->AllRenderersClosed();
    if (m_pEntry)
        m_pEntry->Reset();
}

QZRESULT QZPersistentComponent::CurrentGroupSet(uint16_t unGroupIndex, IQZGroup* pGroup)
{
    for (QZPersistentComponent* pChild : m_children)
        pChild->CurrentGroupSet(unGroupIndex, pGroup);
    if (m_pEntry)
        m_pEntry->Reset();
    return m_pGroupSink ? m_pGroupSink->CurrentGroupSet(unGroupIndex, pGroup) : QZR_OK;
}

void QZPersistentComponent::OnTimeSync(uint32_t ulTime)
{
    for (QZPersistentComponent* pChild : m_children)
        pChild->OnTimeSync(ulTime);
    if (m_pEntry)
        m_pEntry->OnTimeSync(ulTime);
}

void QZPersistentComponent::TrackUpdated(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    for (QZPersistentComponent* pChild : m_children)
        pChild->TrackUpdated(unGroupIndex, unTrackIndex, pTrack);
    if (m_pAdviseSink)
        m_pAdviseSink->TrackUpdated(unGroupIndex, unTrackIndex, pTrack);
}
