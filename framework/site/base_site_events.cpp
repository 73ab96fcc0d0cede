// Site events: pointer events routed by hit testing through the tree (falling through the
// transparent pixels of a site to the sites it blends over), enter and leave notices as the
// pointer crosses sites, keyboard events to the tree's focus user, the rest to the site's own
// user; and the keyboard focus itself.
#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"

namespace {

bool SiteEventIsPointer(uint32_t code) { return (code >= 0x3001 && code <= 0x3005) || (code >= 0x300C && code <= 0x300E); }

bool SiteEventIsKeyboard(uint32_t code) { return code >= 0x5001 && code <= 0x5003; }

}  // namespace

void CQZBaseSite::DeliverPointerNotice(QZxEvent* pEvent)
{
    if (!m_pUser)
        return;
    m_pUser->HandleEvent(pEvent);
    QZxEvent aux = *pEvent;
    aux.event = SITEEV_POINTER_AUX_1;
    m_pUser->HandleEvent(&aux);
    aux = *pEvent;
    aux.event = SITEEV_POINTER_AUX_2;
    aux.handled = 0;
    m_pUser->HandleEvent(&aux);
}

QZRESULT CQZBaseSite::EventOccurred(QZxEvent* pEvent)
{
    if (!pEvent)
        return QZR_OK;
    const QZxEvent saved = *pEvent;
    AddRef();
    if (!_HandleOSEvents(pEvent) && !_ConvertToQZEvent(pEvent)) {
        const uint32_t code = pEvent->event;
        if (SiteEventIsPointer(code)) {
            const auto* point = static_cast<const QZxPoint*>(pEvent->param1);
            if (point && m_RegionWithChildren && QZPointInRegion(m_RegionWithChildren, point->x, point->y)) {
                if (m_RegionWithoutChildren && QZPointInRegion(m_RegionWithoutChildren, point->x, point->y)) {
                    QZxPoint p = *point;
                    _GetSiteFromPixel(p)->_HandleMouseEvent(pEvent);
                } else {
                    int32_t count = m_ChildrenList.GetCount();
                    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos && !pEvent->handled;) {
                        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->EventOccurred(pEvent);
                        if (m_ChildrenList.GetCount() != count) {
                            // The tree changed under the walk: start again.
                            count = m_ChildrenList.GetCount();
                            pos = m_ChildrenList.GetHeadPosition();
                        }
                    }
                }
            }
        } else if (code == SITEEV_POINTER_ENTER || code == SITEEV_POINTER_LEAVE) {
            DeliverPointerNotice(pEvent);
        } else if (code == SITEEV_POINTER_AUX_1 || code == SITEEV_POINTER_AUX_2 || code == SITEEV_FOCUS_OFFER ||
                   code == 0x5005) {
            if (m_pUser)
                m_pUser->HandleEvent(pEvent);
        } else if (SiteEventIsKeyboard(code)) {
            IQZSiteUser* focus = m_pTopLevelSite->m_pKeyboardFocusUser;
            if (IQZSiteUser* user = focus ? focus : m_pUser)
                user->HandleEvent(pEvent);
        }
    }
    pEvent->event = saved.event;
    pEvent->window = saved.window;
    pEvent->param1 = saved.param1;
    pEvent->param2 = saved.param2;
    Release();
    return QZR_OK;
}

CQZBaseSite* CQZBaseSite::_GetSiteFromPixel(QZxPoint& point)
{
    if (!m_bSiteNeverBlts && m_nSensitivity != kSiteSensitivityTransparent) {
        if (!m_pVideoSurface || !m_pVideoSurface->IsPixelTransparent(point, m_nSensitivity))
            return this;
    }
    if (m_nSensitivity == kSiteSensitivityOpaque)
        return this;
    for (auto it = m_AlphaBlendSites.Begin(); it != m_AlphaBlendSites.End(); ++it) {
        const auto* region = static_cast<const stQZRegion*>(*it);
        if (region && QZPointInRegion(region, point.x, point.y))
            return static_cast<CQZBaseSite*>(it.get_key())->_GetSiteFromPixel(point);
    }
    return this;
}

void CQZBaseSite::OfferFocus(QZxEvent* pEvent)
{
    CQZBaseSite* top = m_pTopLevelSite;
    top->m_pLastClickedSite = this;
    QZxWindow* window = GetWindow();
    if (window && window->window)
        SafeSetFocus(window);
    if (top->m_pKeyboardFocusUser && top->m_pKeyboardFocusUser != m_pUser) {
        QZxEvent offer = *pEvent;
        offer.event = SITEEV_FOCUS_OFFER;
        offer.handled = 0;
        EventOccurred(&offer);
        SetKeyboardFocus(offer.handled ? m_pUser : top->m_pUser);
    }
}

void CQZBaseSite::ConvertToSitePoint(QZxPoint& point)
{
    float fx = 0;
    float fy = 0;
    if (m_pParentSite && m_size.cx != m_pParentSite->m_size.cx && m_size.cy != m_pParentSite->m_size.cy) {
        fx = static_cast<float>(m_lXSliderPos) / static_cast<float>(m_size.cx - m_pParentSite->m_size.cx);
        fy = static_cast<float>(m_lYSliderPos) / static_cast<float>(m_size.cy - m_pParentSite->m_size.cy);
    }
    long sw = 0;
    long sh = 0;
    _GetSystemSizeOfSliders(&sw, &sh);
    point.x -= static_cast<int32_t>(static_cast<float>(m_topLeft.x - m_lXSliderPos) + static_cast<float>(sw) * fx);
    point.y -= static_cast<int32_t>(static_cast<float>(m_topLeft.y - m_lYSliderPos) + static_cast<float>(sh) * fy);
}

void CQZBaseSite::_HandleMouseEvent(QZxEvent* pEvent)
{
    QZxEvent e = *pEvent;
    QZxPoint point = *static_cast<const QZxPoint*>(pEvent->param1);
    if (pEvent->event == SITEEV_BUTTON_DOWN)
        OfferFocus(pEvent);
    ConvertToSitePoint(point);
    e.param1 = &point;

    CQZBaseSite* top = m_pTopLevelSite;
    void* ownWindow = m_pWindow ? m_pWindow->window : nullptr;
    if (top->m_pMouseOverSite != this) {
        if (CQZBaseSite* left = top->m_pMouseOverSite) {
            QZxPoint away = {-1, -1};
            QZxEvent leave;
            leave.event = SITEEV_POINTER_LEAVE;
            leave.window = ownWindow;
            leave.param1 = &away;
            left->EventOccurred(&leave);
        }
        top->m_pMouseOverSite = this;
        if (m_pUser) {
            QZxEvent enter;
            enter.event = SITEEV_POINTER_ENTER;
            enter.window = ownWindow;
            enter.param1 = &point;
            m_pUser->HandleEvent(&enter);
        }
        top->ScheduleCallback(2, 100, false);
    }
    if (pEvent->window != ownWindow)
        _GenerateOSEvent(&e, pEvent);
    if (pEvent->event == SITEEV_POINTER_MOVE && m_pUser) {
        QZxEvent aux = *pEvent;
        aux.event = SITEEV_POINTER_AUX_1;
        aux.handled = 0;
        m_pUser->HandleEvent(&aux);
        aux = *pEvent;
        aux.event = SITEEV_POINTER_AUX_2;
        aux.handled = 0;
        m_pUser->HandleEvent(&aux);
    }
    if (!m_pUser)
        return;
    m_pUser->HandleEvent(&e);
    pEvent->handled = pEvent->handled || e.handled;
    if (pEvent->event == SITEEV_POINTER_MOVE)
        _GenerateSetCursorEvent();
}

QZRESULT CQZBaseSite::SetKeyboardFocus(IQZSiteUser* pUser)
{
    CQZBaseSite* top = m_pTopLevelSite;
    IQZSiteUser* held = QZHeld(pUser);
    QZReleaseAndNull(top->m_pKeyboardFocusUser);
    top->m_pKeyboardFocusUser = held;
    QZxWindow* window = GetWindow();
    if (window && window->window)
        SafeSetFocus(window);
    return QZR_OK;
}

QZRESULT CQZBaseSite::GetKeyboardFocus(IQZSiteUser*& pUser)
{
    pUser = QZHeld(m_pTopLevelSite->m_pKeyboardFocusUser);
    return pUser ? QZR_OK : QZR_FAIL;
}
