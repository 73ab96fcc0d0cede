// Deferred work of a site tree: the platform calls queued while the platform is not at system
// time, the scheduler callback of the top-level site that runs them with the tree's
// housekeeping (clip recomputes, redraws, the end of a move, status clearing, the upgrade
// request), and the requests that enter it.
#include "framework/runtime/qz_ticks.h"
#include "framework/site/base_site.h"
#include "framework/site/platform/site_status_text.h"

namespace {

// Milliseconds a status text stays after it was cleared, and a move lasts after its start.
constexpr uint32_t kSiteStatusLingerMs = 100;
constexpr uint32_t kSiteMoveSettleMs = 200;
constexpr uint32_t kSitePeriodicMs = 100;

}  // namespace

QZRESULT CQZBaseSite::QueueTask(const SiteTask& task)
{
    auto* queued = new SiteTask(task);
    queued->site = this;
    m_pTopLevelSite->m_PendingTasks.AddTail(queued);
    m_pTopLevelSite->ScheduleCallback(2, 0, false);
    return 1;
}

QZRESULT CQZBaseSite::SafeMoveWindow(void* pWindow, long x, long y, long width, long height, bool bRepaint)
{
    if (_AtSystemTime()) {
        m_pTopLevelSite->ExecutePendingTasks();
        return m_pTopLevelSite->_MoveWindow(pWindow, x, y, width, height, bRepaint) ? QZR_OK : QZR_FAIL;
    }
    SiteTask task;
    task.type = kSiteTaskMoveWindow;
    task.p[0] = reinterpret_cast<uintptr_t>(pWindow);
    task.p[1] = static_cast<uint32_t>(x);
    task.p[2] = static_cast<uint32_t>(y);
    task.p[3] = static_cast<uint32_t>(width);
    task.p[4] = static_cast<uint32_t>(height);
    task.p[5] = bRepaint ? 1 : 0;
    return QueueTask(task);
}

QZRESULT CQZBaseSite::SafeSetWindowRgn(void* pWindow, stQZRegion* pRegion, bool bRedraw)
{
    if (_AtSystemTime()) {
        m_pTopLevelSite->ExecutePendingTasks();
        return m_pTopLevelSite->_SetWindowRgn(pWindow, pRegion, bRedraw) ? QZR_OK : QZR_FAIL;
    }
    // The caller keeps its region: the task owns a copy.
    stQZRegion* copy = QZCreateRegion();
    if (copy && pRegion)
        QZUnionRegion(copy, pRegion, copy);
    SiteTask task;
    task.type = kSiteTaskSetWindowRgn;
    task.p[0] = reinterpret_cast<uintptr_t>(pWindow);
    task.p[1] = reinterpret_cast<uintptr_t>(copy);
    task.p[2] = bRedraw ? 1 : 0;
    return QueueTask(task);
}

void CQZBaseSite::SafeSetXSliderRange(long lRange)
{
    if (_AtSystemTime()) {
        m_pTopLevelSite->ExecutePendingTasks();
        SetXSliderRange(lRange);
        return;
    }
    SiteTask task;
    task.type = kSiteTaskSetXSliderRange;
    task.p[0] = static_cast<uint32_t>(lRange);
    QueueTask(task);
}

void CQZBaseSite::SafeSetYSliderRange(long lRange)
{
    if (_AtSystemTime()) {
        m_pTopLevelSite->ExecutePendingTasks();
        SetYSliderRange(lRange);
        return;
    }
    SiteTask task;
    task.type = kSiteTaskSetYSliderRange;
    task.p[0] = static_cast<uint32_t>(lRange);
    QueueTask(task);
}

void CQZBaseSite::SafeSetFocus(QZxWindow* pWindow)
{
    if (_AtSystemTime()) {
        m_pTopLevelSite->ExecutePendingTasks();
        _SetFocus(pWindow ? pWindow->window : nullptr);
        return;
    }
    SiteTask task;
    task.type = kSiteTaskSetFocus;
    task.p[0] = reinterpret_cast<uintptr_t>(pWindow);
    QueueTask(task);
}

namespace {

int32_t SiteTaskInt(uintptr_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

void CQZBaseSite::RunTask(const SiteTask& task)
{
    CQZBaseSite* site = task.site;
    const uintptr_t* p = task.p;
    switch (task.type) {
    case kSiteTaskMoveWindow:
        _MoveWindow(reinterpret_cast<void*>(p[0]), SiteTaskInt(p[1]), SiteTaskInt(p[2]), SiteTaskInt(p[3]),
                    SiteTaskInt(p[4]), p[5] != 0);
        break;
    case kSiteTaskSetWindowRgn:
        _SetWindowRgn(reinterpret_cast<void*>(p[0]), reinterpret_cast<stQZRegion*>(p[1]), p[2] != 0);
        break;
    case kSiteTaskSetXSliderRange:
        site->SetXSliderRange(SiteTaskInt(p[0]));
        break;
    case kSiteTaskSetYSliderRange:
        site->SetYSliderRange(SiteTaskInt(p[0]));
        break;
    case kSiteTaskSetFocus: {
        auto* window = reinterpret_cast<QZxWindow*>(p[0]);
        site->_SetFocus(window ? window->window : nullptr);
        break;
    }
    case kSiteTaskSetSize:
        site->_SafeSetSize({SiteTaskInt(p[0]), SiteTaskInt(p[1])});
        break;
    case kSiteTaskSetPosition:
        site->_SafeSetPosition({SiteTaskInt(p[0]), SiteTaskInt(p[1])});
        break;
    default:
        break;
    }
}

namespace {

void SiteTaskDelete(SiteTask* task)
{
    if (task->type == kSiteTaskSetWindowRgn)
        QZDestroyRegion(reinterpret_cast<stQZRegion*>(task->p[1]));
    delete task;
}

}  // namespace

void CQZBaseSite::ExecutePendingTasks()
{
    if (!_AtSystemTime())
        return;
    while (!m_PendingTasks.IsEmpty()) {
        auto* task = static_cast<SiteTask*>(m_PendingTasks.RemoveHead());
        RunTask(*task);
        SiteTaskDelete(task);
    }
}

void CQZBaseSite::RemovePendingTasks(CQZBaseSite* pSite)
{
    for (CQZSimpleList::Position pos = m_PendingTasks.GetHeadPosition(); pos;) {
        CQZSimpleList::Position at = pos;
        auto* task = static_cast<SiteTask*>(m_PendingTasks.GetNext(pos));
        if (task->site == pSite) {
            m_PendingTasks.RemoveAt(at);
            SiteTaskDelete(task);
        }
    }
}

void CQZBaseSite::ScheduleCallback(int nType, uint32_t ulMs, bool bForce)
{
    if (IsCompositionMode() && !bForce && nType != 2)
        return;
    bool* flag = nullptr;
    if (nType == 0)
        flag = &m_bColorSettingsChanged;
    else if (nType == 1)
        flag = &m_bRecomputeClipPending;
    else if (nType == 3)
        flag = &m_bForceRedrawPending;
    if (flag) {
        if (*flag)
            return;
        *flag = true;
    } else if (nType == 2) {
        if (m_hCallback)
            return;
    } else if (nType == 4) {
        _TLSLock();
        SiteMoving(0, 0);
        m_ulMoveStartTime = GetTickCount();
        ScheduleCallback(2, kSitePeriodicMs, false);
        _TLSUnlock();
        return;
    }
    if (!m_pScheduler)
        return;
    if (m_hCallback) {
        m_pScheduler->Remove(m_hCallback);
        m_hCallback = 0;
    }
    m_hCallback = m_pScheduler->RelativeEnter(m_pCallback, ulMs);
}

QZRESULT CQZBaseSite::Func()
{
    _TLSLock();
    m_hCallback = 0;
    AddRef();
    ExecutePendingTasks();
    if (m_bRecomputeClipPending) {
        m_bInRecomputeClip = true;
        m_bRecomputeClipPending = false;
        RecomputeClip();
        m_bInRecomputeClip = false;
        _ForceRedrawAll();
        m_bForceRedrawPending = false;
        m_bTransitionRecompute = false;
        FillColorKey();
    }
    if (m_bColorSettingsChanged) {
        _ForceRedrawAll();
        m_bColorSettingsChanged = false;
    }
    if (m_bForceRedrawPending) {
        _ForceRedrawAll();
        m_bForceRedrawPending = false;
        FillColorKey();
    }
    const uint32_t now = GetTickCount();
    if (m_ulStatusClearTime && m_pStatusText && now - m_ulStatusClearTime > kSiteStatusLingerMs) {
        m_pStatusText->SetStatusText(nullptr);
        if (IsFullScreen() && m_pRootSurface)
            m_pRootSurface->FillBorders();
        m_ulStatusClearTime = 0;
    }
    if (m_ulMoveStartTime && now - m_ulMoveStartTime > kSiteMoveSettleMs) {
        SiteNotMoving();
        m_ulMoveStartTime = 0;
    }
    if (m_bUpgradeRequested)
        ScheduleUpgrade();
    ScheduleCallback(2, kSitePeriodicMs, false);
    // The lock goes before the extra reference, which may be the last.
    _TLSUnlock();
    Release();
    return QZR_OK;
}

void CQZBaseSite::RemoveCallbacks()
{
    if (m_pScheduler) {
        if (m_hCallback)
            m_pScheduler->Remove(m_hCallback);
        if (m_hScrollCallback)
            m_pScheduler->Remove(m_hScrollCallback);
    }
    m_hCallback = m_hScrollCallback = 0;
}
