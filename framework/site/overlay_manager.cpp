/*
 * Counts the pixels each surface blitted during the last second and moves the overlay to a surface
 * that clearly outdoes its holder. AddStats updates the counts and lets ValidateCurrentOwner
 * decide, but the switch itself runs later, when the scheduler calls Func. Between the two, the
 * pending handle and the revoke and grant pointers carry the decision, and RemoveOverlayRequest
 * amends them when a surface leaves. Surfaces are stored as plain pointers without a reference, so
 * each must be removed before it is destroyed.
 */
#include "framework/site/overlay_manager.h"

#include <cstdlib>
#include <new>

#include "framework/engine/engine_factories.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_ticks.h"

// Keeps a reference to the context until Close. Without a context no mutex is made, and Lock and
// Unlock do nothing.
CQZOverlayManager::CQZOverlayManager(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext) {
        m_pContext->AddRef();
        CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pLock), m_pContext);
    }
}

CQZOverlayManager::~CQZOverlayManager() { Close(); }

QZRESULT CQZOverlayManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZOverlayManager),
        QZ_QI_ENTRY(IQZOverlayManager),
        QZ_QI_ENTRY(IQZCallback),
    };
    return QIFind(entries, iid, out);
}

void CQZOverlayManager::Lock()
{
    if (m_pLock)
        m_pLock->Lock();
}

void CQZOverlayManager::Unlock()
{
    if (m_pLock)
        m_pLock->Unlock();
}

// Without a context this succeeds but leaves no scheduler: reports are still counted, yet no
// switch is ever scheduled.
QZRESULT CQZOverlayManager::Initialize()
{
    if (!m_pContext)
        return QZR_OK;
    // Drops the scheduler of an earlier call, whose reference would otherwise be lost when the
    // pointer is overwritten.
    QZReleaseAndNull(m_pScheduler);
    m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
    IQZPreferences* pPrefs = nullptr;
    if (QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&pPrefs))) && pPrefs) {
        CQZString text;
        // Text that is not a number becomes 0 through atof, which ValidateCurrentOwner then treats
        // as 1.
        if (QZ_SUCCEEDED(ReadPrefCSTRING(pPrefs, "ThermoStatFactor", text)))
            m_fThermoStatFactor = static_cast<float>(std::atof(static_cast<const char*>(text)));
        pPrefs->Release();
    }
    return QZR_OK;
}

void CQZOverlayManager::Close()
{
    m_stats.clear();
    // The callback has to be removed while the scheduler is still held, or it could reach this
    // object after closing.
    if (m_hSwitchCallback && m_pScheduler)
        m_pScheduler->Remove(m_hSwitchCallback);
    m_hSwitchCallback = 0;
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pLock);
}

QZRESULT CQZOverlayManager::HasOverlay(IQZOverlayResponse* pResponse)
{
    Lock();
    QZRESULT res = QZR_FAIL;
    if (!m_pOwner) {
        m_pOwner = pResponse;
        res = QZR_OK;
    }
    Unlock();
    return res;
}

QZRESULT CQZOverlayManager::AddStats(IQZOverlayResponse* pResponse, uint32_t ulPixels)
{
    // Surfaces may blit while Func is calling them. Such reports are dropped, and testing before
    // Lock spares them the wait for the lock Func holds.
    if (m_bInSwitch)
        return QZR_OK;
    Lock();
    const uint32_t now = GetTickCount();
    bool found = false;
    for (RequesterStats& stats : m_stats) {
        if (stats.requester == pResponse) {
            stats.samples.push_back({now, ulPixels});
            stats.total += ulPixels;
            found = true;
        }
        // Runs for every requester, not just the reporting one, so a silent holder's total decays
        // too. A sample of tick 0 still counts at 999 and is dropped at 1000.
        while (!stats.samples.empty() && !(stats.samples.front().tick + 1000 > now)) {
            stats.total -= stats.samples.front().pixels;
            stats.samples.pop_front();
        }
    }
    if (!found) {
        RequesterStats stats;
        stats.requester = pResponse;
        stats.samples.push_back({now, ulPixels});
        stats.total = ulPixels;
        m_stats.push_back(std::move(stats));
    }
    ValidateCurrentOwner();
    Unlock();
    return QZR_OK;
}

// Expects the caller to hold the lock. It only schedules a switch and leaves the holder unchanged.
void CQZOverlayManager::ValidateCurrentOwner()
{
    const RequesterStats* candidate = nullptr;
    uint32_t ownerTotal = 0;
    for (const RequesterStats& stats : m_stats) {
        // The strict comparison keeps the earlier entry on a tie, which is the surface that
        // reported first.
        if (!candidate || stats.total > candidate->total)
            candidate = &stats;
        if (m_pOwner && stats.requester == m_pOwner)
            ownerTotal = stats.total;
    }
    if (!candidate)
        return;
    // A factor below 1 counts as 1, so that the holder is never its own candidate.
    const double factor = m_fThermoStatFactor < 1.0f ? 1.0 : static_cast<double>(m_fThermoStatFactor);
    // With factor 2 and a holder at 100000, a rival at 200000 changes nothing and 200001
    // qualifies. Without a holder, or with one that never reported, ownerTotal is 0 and any pixel
    // suffices.
    if (!(static_cast<double>(candidate->total) > factor * ownerTotal))
        return;
    // One switch is pending at a time, and its two surfaces stay as chosen here even if the totals
    // shift before it runs.
    if (m_pScheduler && !m_hSwitchCallback) {
        m_hSwitchCallback = m_pScheduler->RelativeEnter(static_cast<IQZCallback*>(this), 0);
        m_pRevokeFrom = m_pOwner;
        m_pGrantTo = candidate->requester;
    }
}

QZRESULT CQZOverlayManager::Func()
{
    m_bInSwitch = true;
    Lock();
    // Keeps the object alive should a surface drop the last other reference during the calls
    // below.
    AddRef();
    // A holder that refuses keeps the overlay for now, but the grant is tried regardless and
    // replaces it if accepted.
    if (m_pRevokeFrom && m_pRevokeFrom->OverlayRevoked() == QZR_OK)
        m_pOwner = nullptr;
    if (m_pGrantTo && m_pGrantTo->OverlayGranted() == QZR_OK)
        m_pOwner = m_pGrantTo;
    m_pRevokeFrom = nullptr;
    m_pGrantTo = nullptr;
    // Clearing the handle lets the next report schedule another switch.
    m_hSwitchCallback = 0;
    Unlock();
    m_bInSwitch = false;
    // Comes last because it may destroy the object; no member may be touched after it.
    Release();
    return QZR_OK;
}

QZRESULT CQZOverlayManager::RemoveOverlayRequest(IQZOverlayResponse* pResponse)
{
    Lock();
    if (m_hSwitchCallback && pResponse == m_pGrantTo) {
        if (m_pScheduler)
            m_pScheduler->Remove(m_hSwitchCallback);
        m_hSwitchCallback = 0;
        m_pRevokeFrom = nullptr;
        m_pGrantTo = nullptr;
    }
    // The callback stays scheduled and will only grant.
    if (m_hSwitchCallback && pResponse == m_pRevokeFrom)
        m_pRevokeFrom = nullptr;
    if (pResponse == m_pOwner)
        m_pOwner = nullptr;
    // The result tells whether the surface had reported pixels. A holder that never did is still
    // cleared above, yet gets QZR_FAIL.
    QZRESULT res = QZR_FAIL;
    for (auto it = m_stats.begin(); it != m_stats.end(); ++it) {
        if (it->requester == pResponse) {
            m_stats.erase(it);
            res = QZR_OK;
            break;
        }
    }
    Unlock();
    return res;
}

// Drops no old samples itself, so the total is as of the last report that AddStats counted.
uint32_t CQZOverlayManager::TotalOf(IQZOverlayResponse* pResponse) const
{
    for (const RequesterStats& stats : m_stats) {
        if (stats.requester == pResponse)
            return stats.total;
    }
    return 0;
}

void InstallOverlayManager()
{
    QZGetEngineFactories().newOverlayManager = [](IUnknown* pContext) -> QZOverlayManager* {
        // The object starts with no reference, so the caller takes the first one; a failed
        // allocation yields null.
        return new (std::nothrow) CQZOverlayManager(pContext);
    };
}
