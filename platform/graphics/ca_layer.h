#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/ca_animation.h"
#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_color.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"
#include "platform/graphics/cg_path.h"

typedef struct _cairo cairo_t;
class CALayer;

// Content gravity names of a layer: where its contents picture goes within its bounds.
inline const char* const kCAGravityResize = "resize";
inline const char* const kCAGravityResizeAspect = "resizeAspect";
inline const char* const kCAGravityResizeAspectFill = "resizeAspectFill";
inline const char* const kCAGravityCenter = "center";
inline const char* const kCAGravityTop = "top";
inline const char* const kCAGravityBottom = "bottom";
inline const char* const kCAGravityLeft = "left";
inline const char* const kCAGravityRight = "right";

// Event keys of a layer: added to a superlayer, removed from it.
inline const char* const kCAOnOrderIn = "onOrderIn";
inline const char* const kCAOnOrderOut = "onOrderOut";

// The object that may choose a layer's actions and lay out its sublayers (a view for its layer).
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    // No value: no opinion, the layer looks further; a null action: no action at all; else the action.
    virtual std::optional<CAActionPtr> actionForLayer(CALayer& layer, const std::string& key) = 0;
    virtual void layoutSublayersOfLayer(CALayer&) {}
    // Draws the layer's own content into the context, set up in the layer's bounds coordinates.
    virtual void drawLayerInContext(CALayer&, cairo_t*) {}
};

// What the renderer remembers of a layer between renders: where it was drawn, in the coordinates of
// the root it was drawn under, and a cached surface of its contents picture.
struct CALayerRenderState {
    CGRect drawnRect = CGRectNull;
    CGRect removedDamage = CGRectNull;
    CGImageRef cachedContents;
    std::shared_ptr<void> cachedSurface;
};

// Actions of the calling thread's current changes: while disabled, property changes run no action.
class CATransaction {
public:
    static bool disableActions();
    static void setDisableActions(bool disable);
};

// Runs actions disabled for its lifetime and restores the previous state.
class CAActionsDisabledScope {
public:
    CAActionsDisabledScope() : previous_(CATransaction::disableActions()) { CATransaction::setDisableActions(true); }
    ~CAActionsDisabledScope() { CATransaction::setDisableActions(previous_); }
    CAActionsDisabledScope(const CAActionsDisabledScope&) = delete;
    CAActionsDisabledScope& operator=(const CAActionsDisabledScope&) = delete;

private:
    bool previous_;
};

// A node of the layer tree: geometry, looks, sublayers, actions and the animations added to it. The
// renderer (ca_renderer.h) draws it; every change that alters the picture marks the layer changed and
// its superlayers as holding a change, so a renderer redraws only the damaged area.
//
// Changing an animatable property ("bounds", "position", "anchorPoint", "transform", "opacity") runs
// the action for its key, looked up in this order: the delegate, the actions dictionary, then the
// default, an implicit basic animation of the key from the old value. Events ("onOrderIn",
// "onOrderOut") have no default action. A key mapped to a null action in the dictionary runs nothing.
class CALayer : public NSObject {
public:
    using Actions = std::map<std::string, CAActionPtr>;

    CALayer() = default;
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    // Geometry: the position is where the anchor point (in unit coordinates of the bounds) lies in the
    // superlayer; the frame is derived from both and the bounds' size.
    const CGRect& bounds() const { return bounds_; }
    void setBounds(const CGRect& bounds);
    const CGPoint& position() const { return position_; }
    void setPosition(const CGPoint& position);
    const CGPoint& anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(const CGPoint& anchorPoint);
    CGRect frame() const;
    // Sets the bounds' size (keeping their origin) and the position that puts the frame there.
    void setFrame(const CGRect& frame);
    const CGAffineTransform& transform() const { return transform_; }
    void setTransform(const CGAffineTransform& transform);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { setLook(hidden_, hidden); }
    // The current value of an animatable property; none for other keys.
    CAAnimationValue valueForKey(const std::string& key) const;

    // Border, corners, clipping, background and contents (no action runs for these).
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { setLook(borderWidth_, width); }
    const CGColorRef& borderColor() const { return borderColor_; }
    void setBorderColor(CGColorRef color) { setLook(borderColor_, std::move(color)); }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { setLook(cornerRadius_, radius); }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { setLook(masksToBounds_, masks); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // Null: no background.
    const CGColorRef& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(CGColorRef color) { setLook(backgroundColor_, std::move(color)); }
    // A picture drawn over the background, placed by the gravity; with a contents centre other than the
    // unit rectangle, the picture's parts outside the centre keep their size and the centre stretches.
    const CGImageRef& contents() const { return contents_; }
    void setContents(CGImageRef contents) { setLook(contents_, std::move(contents)); }
    const std::string& contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(const std::string& gravity) { setLook(contentsGravity_, gravity); }
    const CGRect& contentsCenter() const { return contentsCenter_; }
    void setContentsCenter(const CGRect& center) { setLook(contentsCenter_, center); }
    // Pixels of the contents picture a point.
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) { setLook(contentsScale_, scale); }

    // The shadow: colour (black by default), opacity 0 (none) to 1, offset (0, -3), blur radius 3 and
    // the outline that casts it (null: the layer's own shape).
    const CGColorRef& shadowColor() const { return shadowColor_; }
    void setShadowColor(CGColorRef color) { setLook(shadowColor_, std::move(color)); }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity) { setLook(shadowOpacity_, opacity); }
    const CGSize& shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const CGSize& offset) { setLook(shadowOffset_, offset); }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) { setLook(shadowRadius_, radius); }
    const CGPathRef& shadowPath() const { return shadowPath_; }
    void setShadowPath(CGPathRef path) { setLook(shadowPath_, std::move(path)); }

    // A layer asked to redraw keeps the request until its owner draws it (the renderer, or
    // displayIfNeeded of the view); the request marks the layer changed.
    void setNeedsDisplay() {
        needsDisplay_ = true;
        markChanged();
    }
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }

    // Changes since the renderer last drew the tree: of the layer itself, and somewhere below it.
    void markChanged();
    bool isChanged() const { return changed_; }
    bool holdsChange() const { return changed_ || subtreeChanged_; }
    void clearChanges() { changed_ = subtreeChanged_ = false; }
    CALayerRenderState& renderState() { return renderState_; }
    // The presentation value of an animatable property at the time (seconds of CACurrentMediaTime):
    // the running basic animation's value, else the model value.
    CAAnimationValue presentationValueForKey(const std::string& key, double time) const;
    // True while an added animation has not yet run its course at the time.
    bool hasRunningAnimations(double time) const;

    // The tree. Adding a layer removes it from its old superlayer first; both run their order events.
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    // Inserts at the position among the sublayers (the end when past it).
    void insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index);
    void removeFromSuperlayer();

    std::shared_ptr<CALayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<CALayerDelegate>& delegate) { delegate_ = delegate; }
    const Actions& actions() const { return actions_; }
    void setActions(Actions actions) { actions_ = std::move(actions); }
    // The action the layer runs for the key; null for none.
    CAActionPtr actionForKey(const std::string& key);

    // Animations by key: adding stores a copy and replaces one under the same key; an empty key
    // stores the animation under no key.
    virtual void addAnimation(const CAAnimationPtr& animation, const std::string& key);
    CAAnimationPtr animationForKey(const std::string& key) const;
    // The keys of the keyed animations, in the order they were added.
    std::vector<std::string> animationKeys() const;
    virtual void removeAnimationForKey(const std::string& key);
    void removeAllAnimations() {
        animations_.clear();
        markChanged();
    }

    // Objects kept on the layer under keys of the caller's choosing (a null object clears the key);
    // null for a key that holds none.
    void setObjectForKey(NSObjectPtr object, const std::string& key) {
        if (object) objects_[key] = std::move(object);
        else objects_.erase(key);
    }
    NSObjectPtr objectForKey(const std::string& key) const {
        auto found = objects_.find(key);
        return found != objects_.end() ? found->second : nullptr;
    }

    // Layout: a change of bounds or of the sublayers marks the layer; layoutIfNeeded lays it out
    // (layoutSublayers) when marked, then its sublayers.
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    // The default asks the delegate to lay out the sublayers.
    virtual void layoutSublayers();

private:
    // Looks the action up before the change and runs it after.
    template <class T>
    void changeProperty(T& field, const T& value, const char* key);
    template <class T>
    void setLook(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        markChanged();
    }
    void runEvent(const char* key);

    CGRect bounds_;
    CGPoint position_;
    CGPoint anchorPoint_{0.5, 0.5};
    CGAffineTransform transform_;
    double opacity_ = 1;
    bool hidden_ = false;
    bool needsLayout_ = false;
    bool needsDisplay_ = false;
    double borderWidth_ = 0;
    CGColorRef borderColor_ = CGColorCreate(0, 0, 0, 1);
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    bool opaque_ = false;
    CGColorRef shadowColor_ = CGColorCreate(0, 0, 0, 1);
    double shadowOpacity_ = 0;
    CGSize shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    CGPathRef shadowPath_;
    CGColorRef backgroundColor_;
    CGImageRef contents_;
    std::string contentsGravity_ = kCAGravityResize;
    CGRect contentsCenter_{{0, 0}, {1, 1}};
    double contentsScale_ = 1;
    bool changed_ = true;
    bool subtreeChanged_ = false;
    CALayerRenderState renderState_;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayer> superlayer_;
    std::weak_ptr<CALayerDelegate> delegate_;
    Actions actions_;
    std::vector<std::pair<std::string, CAAnimationPtr>> animations_;
    std::map<std::string, NSObjectPtr> objects_;
};

using CALayerPtr = std::shared_ptr<CALayer>;

// How a view names the class of its layer: a maker of a new layer of that class.
using CALayerClass = CALayerPtr (*)();

template <class Layer>
CALayerPtr CALayerOfClass() {
    return std::make_shared<Layer>();
}
