#include "framework/clientkit/qz_client_view.h"

#include "framework/clientkit/qz_client_player.h"
#include "platform/uikit/ui_window.h"

QZClientView::QZClientView(const CGRect& frame) : UIView(frame) {}

void QZClientView::updateSiteWindow()
{
    std::shared_ptr<UIWindow> window = this->window();
    if (!window)
        return;
    const CGRect inWindow = convertRectToView(bounds(), nullptr);
    const double windowHeight = window->bounds().size.height;
    m_SiteWindow.x = static_cast<uint32_t>(inWindow.origin.x);
    m_SiteWindow.y = static_cast<uint32_t>(windowHeight - (inWindow.origin.y + inWindow.size.height));
    m_SiteWindow.width = static_cast<uint32_t>(inWindow.size.width);
    m_SiteWindow.height = static_cast<uint32_t>(inWindow.size.height);
    m_SiteWindow.clipRect.left = static_cast<int32_t>(m_SiteWindow.x);
    m_SiteWindow.clipRect.top = static_cast<int32_t>(m_SiteWindow.y);
    m_SiteWindow.clipRect.right = static_cast<int32_t>(m_SiteWindow.x + m_SiteWindow.width);
    m_SiteWindow.clipRect.bottom = static_cast<int32_t>(m_SiteWindow.y + m_SiteWindow.height);
}

void QZClientView::drawRect(const CGRect& rect)
{
    updateSiteWindow();
    std::shared_ptr<QZClientPlayer> player = clientPlayer();
    if (m_SiteWindow.width == m_LastSetSizeWidth && m_SiteWindow.height == m_LastSetSizeHeight) {
        if (!player)
            return;
        // The record's coordinates: relative to the bounds, the vertical axis upside down.
        const CGRect area = bounds();
        SQZClientRect damaged;
        damaged.left = static_cast<int32_t>(rect.origin.x - area.origin.x);
        damaged.top = static_cast<int32_t>(area.size.height - (rect.origin.y - area.origin.y + rect.size.height));
        damaged.right = damaged.left + static_cast<int32_t>(rect.size.width);
        damaged.bottom = damaged.top + static_cast<int32_t>(rect.size.height);
        player->drawSite(damaged);
        return;
    }
    m_LastSetSizeWidth = m_SiteWindow.width;
    m_LastSetSizeHeight = m_SiteWindow.height;
    if (player)
        player->setSize(CGSize{static_cast<double>(m_LastSetSizeWidth), static_cast<double>(m_LastSetSizeHeight)});
}
