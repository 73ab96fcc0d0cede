// What the player offers its persistent components and asks of them: the entry whose
// renderer a component's renderer is, the source map its entries leave at a reset, and the
// components as the groups and the source entries reach them by id.
#include "framework/engine/persistent_component_manager.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"

// Returns the first entry holding a record for this very renderer pointer, or null if none does.
// No reference is added to the entry.
SourceInfo* QZPlayer::FindEntryWithRenderer(IQZRenderer* pRenderer)
{
    SourceInfo* pFound = nullptr;
    ForEachEntry([&pFound, pRenderer](SourceInfo* pEntry) {
        CQZMapLongToObj* pRecords = pEntry->GetRendererMap();
        // Returning from the lambda ends only this entry's turn, not the walk, so later entries
        // are skipped here once a match is found. Entries without a renderer map are passed over
        // as well.
        if (pFound || !pRecords)
            return;
        for (auto it = pRecords->Begin(); it != pRecords->End(); ++it) {
            if (static_cast<RendererInfo*>(*it)->renderer == pRenderer) {
                pFound = pEntry;
                return;
            }
        }
    });
    return pFound;
}

// The map is keyed by the entry's source, so call this while m_pSource is still set. The changed
// flag is raised only when a key was really removed; a null entry or an unknown source leaves it
// alone.
void QZPlayer::RemoveFromSourceMap(SourceInfo* pEntry)
{
    if (m_pSourceMap && pEntry && m_pSourceMap->RemoveKey(pEntry->m_pSource))
        m_bSourcesChanged = true;
}

// Gives null when there is no manager. Unlike GetComponentRendererAdviseSink, it adds no reference
// of its own.
IQZNestingComponent* QZPlayer::GetPersistentComponent(uint32_t ulComponentId)
{
    return m_pPersistentComponentManager ? m_pPersistentComponentManager->Find(ulComponentId) : nullptr;
}

// The sink is returned with a reference added, which the caller must release; null means the
// component or its sink is absent.
IQZRendererAdviseSink* QZPlayer::GetComponentRendererAdviseSink(uint32_t ulComponentId)
{
    QZPersistentComponent* pComponent =
        m_pPersistentComponentManager ? m_pPersistentComponentManager->Find(ulComponentId) : nullptr;
    IQZRendererAdviseSink* pSink = pComponent ? pComponent->GetRendererAdviseSink() : nullptr;
    if (pSink)
        pSink->AddRef();
    return pSink;
}

bool QZPlayer::IsComponentElementShown(uint32_t ulComponentId, uint16_t unGroupIndex, uint16_t unTrackIndex,
                                       uint32_t ulTime)
{
    QZPersistentComponent* pComponent =
        m_pPersistentComponentManager ? m_pPersistentComponentManager->Find(ulComponentId) : nullptr;
    IQZPersistentRenderer* pRenderer = pComponent ? pComponent->GetRenderer() : nullptr;
    IQZValues* pElement = nullptr;
    if (!pRenderer || QZ_FAILED(pRenderer->GetElementProperties(unGroupIndex, unTrackIndex, ulTime, pElement)) ||
        !pElement)
        return false;
    // Starts at 0 so that an element whose Show property is not written counts as hidden, as does
    // a missing component, renderer or element.
    uint32_t ulShow = 0;
    pElement->GetPropertyULONG32("Show", ulShow);
    pElement->Release();
    return ulShow != 0;
}

// Does nothing when no manager exists, so callers need not check first.
void QZPlayer::RemovePersistentComponent(uint32_t ulComponentId)
{
    if (m_pPersistentComponentManager)
        m_pPersistentComponentManager->RemovePersistentComponent(ulComponentId);
}
