/*
 * Gathers descriptive texts in one master set and copies that set to the player's registry
 * entries. The check methods merge a supplier's texts into the set without replacing any already
 * there, then pass the set to SetTAC, which ignores a level below the current one. Suppliers are
 * therefore asked from the highest down, and what an incomplete one gave stays in the set until
 * ResetTAC clears it. SetRegistry has to come first, or SetTAC raises the level without writing
 * anything. For sources, a map of registry ids lets ModifiedProp pass later changes to the
 * matching entry.
 */
#include "framework/engine/master_tac.h"

#include <cstdio>
#include <string>

#include "framework/runtime/factory_conveniences.h"

// The position in this table is shared: m_ulEntryIds and TACData::ids use the same index, and
// IsComplete tests the first kRequiredTexts names. A reordering changes which text may be missing.
const char* const QZMasterTAC::kTextNames[kTextCount] = {"Title",    "Author",   "Copyright",
                                                        "Abstract", "Keywords", "Description"};

namespace {

// "Description" is not needed for the texts to be complete.
constexpr uint32_t kRequiredTexts = 5;

} // namespace

// Without a context, or when the factory fails, the master set stays null. Nothing is collected
// then and IsComplete stays false.
QZMasterTAC::QZMasterTAC(IUnknown* pContext, IQZGroupManager* pGroupManager)
    : m_pGroupManager(QZHeld(pGroupManager)), m_pContext(QZHeld(pContext))
{
    m_pMasterValues = NewValues();
}

QZMasterTAC::~QZMasterTAC()
{
    // Has to run before the watch is released, because the source watches are cleared through it.
    EndSourceWatches();
    QZReleaseAndNull(m_pWatch);
    QZReleaseAndNull(m_pGroupManager);
    QZReleaseAndNull(m_pMasterValues);
    if (m_pRegistry) {
        // The entries belong to this object and leave the registry with it, so they are deleted
        // while the registry is still held. An id of 0 means the entry was never created.
        for (uint32_t& ulId : m_ulEntryIds) {
            if (ulId)
                m_pRegistry->DeleteById(ulId);
            ulId = 0;
        }
        QZReleaseAndNull(m_pRegistry);
    }
    QZReleaseAndNull(m_pContext);
}

QZRESULT QZMasterTAC::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPropWatchResponse), QZ_QI_UNKNOWN_ENTRY(IQZPropWatchResponse)};
    return QIFind(entries, iid, out);
}

// The caller owns the returned reference; null without a context or on failure.
IQZValues* QZMasterTAC::NewValues()
{
    IQZValues* pValues = nullptr;
    if (m_pContext && QZ_FAILED(CreateValuesCCF(pValues, m_pContext)))
        pValues = nullptr;
    return pValues;
}

// Returns null without a context or on failure, and SetTAC and ResetTAC pass that null to
// SetStrById as it is.
IQZBuffer* QZMasterTAC::EmptyText()
{
    IQZBuffer* pText = nullptr;
    if (m_pContext && QZ_FAILED(CreateStringBufferCCF(pText, "", m_pContext)))
        pText = nullptr;
    return pText;
}

void QZMasterTAC::SetRegistry(IQZRegistry* pRegistry, uint32_t ulPlayerId)
{
    // The new reference is taken before the old one is dropped, so passing the registry already
    // held does not destroy it.
    if (pRegistry)
        pRegistry->AddRef();
    QZReleaseAndNull(m_pRegistry);
    m_pRegistry = pRegistry;
    m_ulPlayerId = ulPlayerId;
    if (!m_pRegistry)
        return;

    IQZBuffer* pName = nullptr;
    if (QZ_SUCCEEDED(m_pRegistry->GetPropName(ulPlayerId, pName)) && pName) {
        const std::string player(reinterpret_cast<const char*>(pName->GetBuffer()));
        // For a player key "Engine.Player0" the first entry is "Engine.Player0.Title". The entries
        // start with a null value and get a text, possibly an empty one, at the first SetTAC or
        // clearing ResetTAC.
        for (uint32_t i = 0; i < kTextCount; ++i)
            m_ulEntryIds[i] = m_pRegistry->AddStr((player + "." + kTextNames[i]).c_str(), nullptr);
        pName->Release();
    }
    QZReleaseAndNull(m_pWatch);
    if (QZ_FAILED(m_pRegistry->CreatePropWatch(m_pWatch)))
        m_pWatch = nullptr;
    if (m_pWatch)
        m_pWatch->Init(this);
}

void QZMasterTAC::RetrieveTACProperties(IQZValues* pValues)
{
    if (!pValues || !m_pMasterValues)
        return;
    for (const char* name : kTextNames) {
        IQZBuffer* pText = nullptr;
        if (QZ_FAILED(pValues->GetPropertyCString(name, pText)) || !pText)
            continue;
        IQZBuffer* pHeld = nullptr;
        // The first supplier of a text wins: with "T" held, a later "group T" is dropped. Presence
        // alone counts; the content of the held text is not looked at.
        if (QZ_FAILED(m_pMasterValues->GetPropertyCString(name, pHeld)) || !pHeld)
            m_pMasterValues->SetPropertyCString(name, pText);
        QZReleaseAndNull(pHeld);
        pText->Release();
    }
}

bool QZMasterTAC::IsComplete()
{
    if (!m_pMasterValues)
        return false;
    for (uint32_t i = 0; i < kRequiredTexts; ++i) {
        IQZBuffer* pText = nullptr;
        if (QZ_FAILED(m_pMasterValues->GetPropertyCString(kTextNames[i], pText)) || !pText)
            return false;
        pText->Release();
    }
    return true;
}

void QZMasterTAC::SetTAC(IQZValues* pValues, _TACStatus level)
{
    // An equal level passes, so a second source can publish after a first.
    if (level < m_level)
        return;
    // The source's texts are no longer the published ones: their watches end.
    if (m_level == TAC_SOURCE && level > TAC_SOURCE)
        ResetTAC(true, false);
    for (uint32_t i = 0; i < kTextCount; ++i) {
        if (!m_pRegistry || !m_ulEntryIds[i])
            continue;
        IQZBuffer* pText = nullptr;
        // Every entry is written, with an empty text where the set has none, so that nothing from
        // the previous supplier remains visible.
        if (!pValues || QZ_FAILED(pValues->GetPropertyCString(kTextNames[i], pText)) || !pText)
            pText = EmptyText();
        m_pRegistry->SetStrById(m_ulEntryIds[i], pText);
        QZReleaseAndNull(pText);
    }
    // Stored last because the ResetTAC above has just put the level back to none.
    m_level = level;
}

bool QZMasterTAC::CheckPresentationForTACInfo()
{
    IQZValues* pProperties = m_pGroupManager ? m_pGroupManager->GetPresentationProperties() : nullptr;
    if (!pProperties)
        return false;
    // The texts stay in the master set even when they are too few to publish. A presentation
    // lacking only "Keywords" returns false here, but its title still beats the group's later on.
    RetrieveTACProperties(pProperties);
    pProperties->Release();
    if (!IsComplete())
        return false;
    SetTAC(m_pMasterValues, TAC_PRESENTATION);
    return true;
}

// The group may be returned with a null track when the track index is not found. The caller
// releases both.
void QZMasterTAC::FindTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZGroup*& pGroup, IQZValues*& pTrack)
{
    pGroup = nullptr;
    pTrack = nullptr;
    if (!m_pGroupManager || QZ_FAILED(m_pGroupManager->GetGroup(unGroupIndex, pGroup)) || !pGroup) {
        pGroup = nullptr;
        return;
    }
    if (QZ_FAILED(pGroup->GetTrack(unTrackIndex, pTrack)))
        pTrack = nullptr;
}

bool QZMasterTAC::CheckTrackAndSourceOnTrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex,
                                                    uint32_t ulSourceId)
{
    // Once a track, group or presentation is published, a starting track is not examined until
    // ResetTAC lowers the level.
    if (m_level > TAC_SOURCE)
        return true;
    if (CheckTrackForTACInfo(unGroupIndex, unTrackIndex))
        return true;
    return CheckSourceForTACInfo(unGroupIndex, unTrackIndex, ulSourceId);
}

bool QZMasterTAC::CheckTrackForTACInfo(uint16_t unGroupIndex, uint16_t unTrackIndex)
{
    if (CheckPresentationForTACInfo())
        return true;
    IQZGroup* pGroup = nullptr;
    IQZValues* pTrack = nullptr;
    FindTrack(unGroupIndex, unTrackIndex, pGroup, pTrack);
    bool bPublished = false;
    if (pGroup) {
        IQZValues* pGroupProperties = pGroup->GetGroupProperties();
        RetrieveTACProperties(pGroupProperties);
        QZReleaseAndNull(pGroupProperties);
        if (IsComplete()) {
            SetTAC(m_pMasterValues, TAC_GROUP);
            bPublished = true;
        } else if (pTrack) {
            // Completeness is judged on the merged set, so TAC_TRACK means the track filled the
            // last gap, not that it supplied every text. With "S" already held from a source, a
            // complete track publishes its other texts next to "S".
            RetrieveTACProperties(pTrack);
            if (IsComplete()) {
                SetTAC(m_pMasterValues, TAC_TRACK);
                bPublished = true;
            }
        }
    }
    QZReleaseAndNull(pTrack);
    QZReleaseAndNull(pGroup);
    return bPublished;
}

bool QZMasterTAC::CheckSourceForTACInfo(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulSourceId)
{
    IQZBuffer* pSourceName = nullptr;
    // A source without a registry key leaves before SetTAC, so the level and the entries stay as
    // they were.
    if (!m_pRegistry || QZ_FAILED(m_pRegistry->GetPropName(ulSourceId, pSourceName)) || !pSourceName)
        return false;
    const std::string source(reinterpret_cast<const char*>(pSourceName->GetBuffer()));
    pSourceName->Release();

    if (!m_pSources)
        m_pSources = new CQZMapLongToObj;
    bool bFound = false;
    void* known = nullptr;
    // Each source is read once until EndSourceWatches drops the map. For a known source bFound
    // stays false, although the master set is published again below.
    if (!m_pSources->Lookup(static_cast<int32_t>(ulSourceId), known)) {
        IQZGroup* pGroup = nullptr;
        IQZValues* pTrack = nullptr;
        FindTrack(unGroupIndex, unTrackIndex, pGroup, pTrack);
        auto* pData = new TACData;
        // The map holds plain pointers and owns these records; EndSourceWatches deletes them.
        m_pSources->SetAt(static_cast<int32_t>(ulSourceId), pData);
        IQZValues* pFound = NewValues();
        for (uint32_t i = 0; i < kTextCount; ++i) {
            char key[1024];
            std::snprintf(key, sizeof key, "%s.%s", source.c_str(), kTextNames[i]);
            IQZBuffer* pText = nullptr;
            if (QZ_SUCCEEDED(m_pRegistry->GetStrByName(key, pText)) && pText) {
                if (pFound)
                    pFound->SetPropertyCString(kTextNames[i], pText);
                // The track's own properties take the text as well, overwriting one of the same
                // name, and keep it after the source's watches have ended.
                if (pTrack)
                    pTrack->SetPropertyCString(kTextNames[i], pText);
                bFound = true;
                pText->Release();
            }
            // The id is recorded even if the text could not be read. An id of 0 leaves the slot
            // empty, which later loops skip.
            if (const uint32_t ulId = m_pRegistry->GetId(key)) {
                pData->ids[i] = ulId;
                if (m_pWatch)
                    m_pWatch->SetWatchById(ulId);
            }
        }
        // Merged like any other supplier, so texts already in the master set win over the
        // source's.
        if (bFound)
            RetrieveTACProperties(pFound);
        QZReleaseAndNull(pFound);
        QZReleaseAndNull(pTrack);
        QZReleaseAndNull(pGroup);
    }
    // Runs even when no text was found: the level becomes TAC_SOURCE and entries without a text in
    // the set are emptied, while the result is still false.
    SetTAC(m_pMasterValues, TAC_SOURCE);
    return bFound;
}

bool QZMasterTAC::CheckGroupForTACInfo(uint16_t unGroupIndex)
{
    if (CheckPresentationForTACInfo())
        return true;
    IQZGroup* pGroup = nullptr;
    if (!m_pGroupManager || QZ_FAILED(m_pGroupManager->GetGroup(unGroupIndex, pGroup)) || !pGroup)
        return false;
    IQZValues* pGroupProperties = pGroup->GetGroupProperties();
    RetrieveTACProperties(pGroupProperties);
    bool bPublished = false;
    if (IsComplete()) {
        SetTAC(m_pMasterValues, TAC_GROUP);
        bPublished = true;
    } else if (pGroupProperties) {
        const uint16_t unTracks = pGroup->GetTrackCount();
        // Tracks are merged in index order and the loop stops once the set is complete. If tracks
        // 0 and 1 both have an "Author", track 0's is kept.
        for (uint16_t t = 0; t < unTracks && !IsComplete(); ++t) {
            IQZValues* pTrack = nullptr;
            if (QZ_SUCCEEDED(pGroup->GetTrack(t, pTrack)) && pTrack)
                RetrieveTACProperties(pTrack);
            QZReleaseAndNull(pTrack);
        }
        // What the tracks filled in becomes the group's own, complete or not.
        for (const char* name : kTextNames) {
            IQZBuffer* pText = nullptr;
            // The whole master set is copied, so texts left from an incomplete presentation go
            // into the group's properties too.
            if (m_pMasterValues && QZ_SUCCEEDED(m_pMasterValues->GetPropertyCString(name, pText)) && pText)
                pGroupProperties->SetPropertyCString(name, pText);
            QZReleaseAndNull(pText);
        }
        SetTAC(m_pMasterValues, TAC_GROUP);
        bPublished = true;
    }
    QZReleaseAndNull(pGroupProperties);
    pGroup->Release();
    return bPublished;
}

void QZMasterTAC::EndSourceWatches()
{
    if (!m_pSources)
        return;
    for (auto it = m_pSources->Begin(); it != m_pSources->End(); ++it) {
        auto* pData = static_cast<TACData*>(*it);
        for (uint32_t ulId : pData->ids) {
            if (ulId && m_pWatch)
                m_pWatch->ClearWatchById(ulId);
        }
        delete pData;
    }
    delete m_pSources;
    // With the map gone, the next CheckSourceForTACInfo starts a new one, reads its source again
    // and sets new watches.
    m_pSources = nullptr;
}

void QZMasterTAC::ResetTAC(bool bResetLevel, bool bClearTexts)
{
    if (bResetLevel)
        m_level = TAC_NONE;
    // Happens whatever the two flags are.
    EndSourceWatches();
    if (!bClearTexts)
        return;
    // A fresh set is needed because held texts are never replaced; without it the next group could
    // not publish its own title.
    QZReleaseAndNull(m_pMasterValues);
    m_pMasterValues = NewValues();
    for (uint32_t ulId : m_ulEntryIds) {
        if (!m_pRegistry || !ulId)
            continue;
        IQZBuffer* pText = EmptyText();
        m_pRegistry->SetStrById(ulId, pText);
        QZReleaseAndNull(pText);
    }
}

QZRESULT QZMasterTAC::AddedProp(uint32_t, _QZPropType, uint32_t) { return QZR_NOTIMPL; }

QZRESULT QZMasterTAC::ModifiedProp(uint32_t ulId, _QZPropType, uint32_t)
{
    // Above level 1 a source's texts are not published, whatever it changes.
    if (m_level != TAC_SOURCE || !m_pSources || !m_pRegistry)
        return QZR_OK;
    for (auto it = m_pSources->Begin(); it != m_pSources->End(); ++it) {
        auto* pData = static_cast<TACData*>(*it);
        // The slot is the index of the changed text, which also selects the player's entry.
        int32_t slot = -1;
        for (uint32_t i = 0; i < kTextCount; ++i) {
            if (pData->ids[i] == ulId)
                slot = static_cast<int32_t>(i);
        }
        if (slot < 0)
            continue;
        IQZBuffer* pText = nullptr;
        // Only the entry is updated; the master set keeps the text first read. If a title "S"
        // changes to "S1" and a track is published later, the entry shows "S" again.
        if (QZ_SUCCEEDED(m_pRegistry->GetStrById(ulId, pText)) && pText && m_ulEntryIds[slot])
            m_pRegistry->SetStrById(m_ulEntryIds[slot], pText);
        QZReleaseAndNull(pText);
        break;
    }
    return QZR_OK;
}

QZRESULT QZMasterTAC::DeletedProp(uint32_t ulId, uint32_t)
{
    if (!m_pWatch || !m_pSources)
        return QZR_OK;
    for (auto it = m_pSources->Begin(); it != m_pSources->End(); ++it) {
        auto* pData = static_cast<TACData*>(*it);
        bool bHeld = false;
        for (uint32_t& slot : pData->ids) {
            if (slot == ulId) {
                // Emptied so that the id is neither matched by ModifiedProp nor cleared a second
                // time. The player's entry keeps the last text published.
                slot = 0;
                bHeld = true;
            }
        }
        if (bHeld)
            return m_pWatch->ClearWatchById(ulId);
    }
    return QZR_OK;
}

void QZMasterTAC::Close()
{
    if (m_pWatch) {
        // The reset clears the source watches through m_pWatch, so the release has to follow it.
        // The entries and their texts remain until destruction, and a second Close finds nothing
        // to do.
        ResetTAC(true, false);
        QZReleaseAndNull(m_pWatch);
    }
    QZReleaseAndNull(m_pGroupManager);
}
