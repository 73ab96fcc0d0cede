#pragma once

#include <memory>

#include "app/MediaPlayer/KZVideoContainerLayer.h"
#include "platform/uikit/ui_view.h"

// The view an engine shows its picture in: its layer is a KZVideoContainerLayer hosting the engine's
// content layer.
class KZVideoView : public UIView {
public:
    using UIView::UIView;

    CALayerClass layerClass() const override { return &CALayerOfClass<KZVideoContainerLayer>; }
    const CALayerPtr& contentLayer() const { return containerLayer().contentLayer(); }
    void setContentLayer(const CALayerPtr& layer) { containerLayer().setContentLayer(layer); }

private:
    KZVideoContainerLayer& containerLayer() const { return static_cast<KZVideoContainerLayer&>(*layer()); }
};

using KZVideoViewPtr = std::shared_ptr<KZVideoView>;
