// QZClientView: the view a client player shows its presentation in. It holds the client
// window record that carries the video layer's handle (the sites keep the record's address),
// keeps the record in step with its place in the window, and hands redraws and resizes on to
// its client player.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/clientkit/client_window.h"
#include "platform/uikit/ui_view.h"

class QZClientPlayer;

class QZClientView : public UIView {
public:
    explicit QZClientView(const CGRect& frame);

    // The video layer's handle, read by the sites when they draw.
    void setVideoLayer(void* pVideoLayer) { m_SiteWindow.window = pVideoLayer; }
    SQZClientWindow* siteWindow() { return &m_SiteWindow; }
    void setClientPlayer(const std::shared_ptr<QZClientPlayer>& player) { m_clientPlayer = player; }
    std::shared_ptr<QZClientPlayer> clientPlayer() const { return m_clientPlayer.lock(); }

    // Redraws the damaged part while the size is unchanged; else hands the new size on.
    void drawRect(const CGRect& rect) override;
    // Position and size in the window's content, measured from its bottom; only in a window.
    void updateSiteWindow();

private:
    SQZClientWindow m_SiteWindow;
    uint32_t m_LastSetSizeWidth = 0;
    uint32_t m_LastSetSizeHeight = 0;
    std::weak_ptr<QZClientPlayer> m_clientPlayer;
};
