/*
 * Turns changes of layer properties inside an animation block into basic animations, then tells
 * the block's completion whether they survived. animateWithDuration opens a block on a per-thread
 * stack and runs the caller's changes. For an animatable key, UIViewAnimationActionForLayer
 * answers an action bound to the innermost block, which adds the animation to the layer and
 * records it. Once the block closes, its records go to a later turn of the main run loop and are
 * compared with what the layers still hold.
 */
#include "platform/uikit/ui_view_animation.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_timer.h"
#include "platform/graphics/ca_animation.h"
#include "platform/uikit/ui_view.h"

namespace {

bool isAnimatableKey(const std::string& key) {
    return key == "bounds" || key == "position" || key == "anchorPoint" || key == "transform" || key == "opacity";
}

// An animation a block added to a layer: the block finished when the layer still holds it at the end.
struct RecordedAnimation {
    std::weak_ptr<CALayer> layer;
    std::string key;
    CAAnimationPtr stored;
};

struct AnimationBlock {
    double duration = 0;
    std::vector<RecordedAnimation> animations;
};

// The calling thread's open animation blocks, innermost last.
thread_local std::vector<AnimationBlock*> openBlocks;
thread_local bool animationsEnabled = true;

class RecordingAction : public CAAction {
public:
    // Holds the block by reference, and the block lives on the stack of animateWithDuration, so
    // the action has to run before that block closes.
    RecordingAction(AnimationBlock& block, CAAnimationValue fromValue) : block_(block), fromValue_(std::move(fromValue)) {}

    void runActionForKey(const std::string& key, CALayer& layer) override {
        auto animation = CABasicAnimation::animationWithKeyPath(key);
        animation->setFromValue(fromValue_);
        animation->setDuration(block_.duration);
        layer.addAnimation(animation, key);
        // The completion compares pointers, so the record keeps the object the layer answers for
        // the key rather than the one handed in.
        CAAnimationPtr stored = layer.animationForKey(key);
        auto& recorded = block_.animations;
        auto same = std::find_if(recorded.begin(), recorded.end(), [&](const RecordedAnimation& r) {
            return r.layer.lock().get() == &layer && r.key == key;
        });
        // A second change of the same property in one block replaces the first animation on the
        // layer. Setting alpha to 0.5 and then to 0 leaves one record, pointing at the second
        // animation; with two, the block's own replacement would count as an interruption.
        if (same != recorded.end()) same->stored = stored;
        else recorded.push_back({std::static_pointer_cast<CALayer>(layer.shared_from_this()), key, stored});
    }

private:
    AnimationBlock& block_;
    CAAnimationValue fromValue_;
};

// Takes the animations that still run on their layers off them once they have played out, so that
// the window draws every step of them in between.
void removeWhenPlayedOut(std::vector<RecordedAnimation> animations) {
    // One timer serves the whole list, set for the latest end: ends at 10.3 and 10.5, seen at
    // 10.1, leave 0.4 seconds.
    double end = 0;
    for (const auto& recorded : animations) end = std::max(end, recorded.stored->beginTime() + recorded.stored->duration());
    const double remaining = end - CACurrentMediaTime();
    const auto remove = [animations = std::move(animations)] {
        for (const auto& recorded : animations) {
            auto layer = recorded.layer.lock();
            // An animation added under the same key since then is a different object and stays.
            if (layer && layer->animationForKey(recorded.key) == recorded.stored) layer->removeAnimationForKey(recorded.key);
        }
    };
    if (remaining <= 0) remove();
    else NSTimer::scheduledTimerWithTimeInterval(remaining, false, [remove](NSTimer&) { remove(); });
}

// Ends a block on a later turn: finished when none of its animations was replaced or removed. The
// screens go on from the completion at once; the animations still there play out on their layers.
void scheduleCompletion(std::vector<RecordedAnimation> animations, std::function<void(bool)> completion) {
    NSRunLoop::mainRunLoop().performBlock([animations = std::move(animations), completion = std::move(completion)] {
        bool finished = true;
        std::vector<RecordedAnimation> playing;
        for (const auto& recorded : animations) {
            auto layer = recorded.layer.lock();
            if (!layer) continue;
            if (layer->animationForKey(recorded.key) != recorded.stored) {
                finished = false;
            } else if (recorded.stored->isRemovedOnCompletion()) {
                playing.push_back(recorded);
            }
        }
        if (!playing.empty()) removeWhenPlayedOut(std::move(playing));
        if (completion) completion(finished);
    });
}

}  // namespace

std::optional<CAActionPtr> UIViewAnimationActionForLayer(CALayer& layer, const std::string& key) {
    if (openBlocks.empty() || !animationsEnabled || !isAnimatableKey(key) || openBlocks.back()->duration <= 0) {
        // This is an optional holding a null action, not an empty optional.
        return CAActionPtr();
    }
    return std::make_shared<RecordingAction>(*openBlocks.back(), layer.valueForKey(key));
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations) {
    animateWithDuration(duration, 0, 0, animations, nullptr);
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion) {
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void UIView::animateWithDuration(double duration, double, UIViewAnimationOptions, const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion) {
    AnimationBlock block;
    block.duration = duration;
    openBlocks.push_back(&block);
    {
        struct Close {
            // Pops the block even when the changes throw, so no pointer to a dead stack object
            // stays in openBlocks.
            ~Close() { openBlocks.pop_back(); }
        } close;
        if (animations) animations();
    }
    // Scheduled even without a completion, because this step also takes the animations off their
    // layers in the end. A block that recorded nothing completes with finished = true.
    scheduleCompletion(std::move(block.animations), std::move(completion));
}

void UIView::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }

bool UIView::areAnimationsEnabled() { return animationsEnabled; }

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
    const bool previous = animationsEnabled;
    // The saved value comes back afterwards, not a plain true, so a call nested in a disabled
    // stretch leaves animations disabled.
    animationsEnabled = false;
    struct Restore {
        bool previous;
        ~Restore() { animationsEnabled = previous; }
    } restore{previous};
    if (actions) actions();
}
