#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/graphics/ca_layer.h"
#include "platform/graphics/cg_geometry.h"

class CAEAGLLayer;

// How GL layers are drawn: their last kept picture, or cleared to transparency where their picture goes,
// for a compositor that draws the pictures under the Cairo-drawn layers.
enum class CARendererGLLayers { Pictures, Holes };

// Where a shown GL layer's picture lies: the corners of its contents rectangle (top left, top right,
// bottom left, bottom right) and the part its masking ancestors leave visible, in the root's frame
// coordinates, and its opacity with its ancestors'.
struct CARendererGLLayerPlace {
    std::shared_ptr<CAEAGLLayer> layer;
    CGPoint corners[4];
    CGRect visible = CGRectNull;
    double opacity = 1;
};

// Draws layer trees with Cairo, each layer in order with its frame, transform, opacity, shadow,
// background, contents (shape layers: their path; GL layers: their last kept picture), its delegate's
// drawing, its sublayers (clipped by masksToBounds with the corner radius) and its border. Running
// animations are drawn at their presentation values.
//
// A root is drawn at its frame in the coordinates the frame is in (the screen's for a window). The
// renderer keeps on every layer where it was drawn, so that damagedRect can tell which area changed
// since the last render: where changed layers were and are now, and where removed layers were.
class CARenderer {
public:
    // The area that must be drawn again, in the root's frame coordinates; CGRectNull when nothing changed.
    static CGRect damagedRect(CALayer& root, double time);
    // Draws the tree into the context where it meets the clip (root frame coordinates) and clears the
    // tree's change marks; layers with running animations stay marked, so they are drawn again.
    static void render(cairo_t* cr, CALayer& root, const CGRect& clip, double time,
                       CARendererGLLayers glLayers = CARendererGLLayers::Pictures);
    // Clears the tree's change marks without drawing, for a frame whose changes nothing shows (under
    // hidden layers, outside the screen): a marked tree tells no one of its next change. Layers with
    // running animations stay marked, as after drawing.
    static void forgetChanges(CALayer& root, double time);
    // Appends the shown GL layers of the tree with an attached renderbuffer, in drawing order.
    static void collectGLLayers(CALayer& root, double time, std::vector<CARendererGLLayerPlace>& places);
};
