#pragma once

#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_geometry.h"

class CALayer;

// Seconds of a monotonic clock, the time base of animations.
double CACurrentMediaTime();

// The value of an animatable layer property; none when an animation leaves it unset.
using CAAnimationValue = std::variant<std::monostate, double, CGPoint, CGSize, CGRect, CGAffineTransform>;

// What a layer runs when one of its properties changes or an event happens to it.
class CAAction : public NSObject {
public:
    virtual void runActionForKey(const std::string& key, CALayer& layer) = 0;
};

using CAActionPtr = std::shared_ptr<CAAction>;

// Timing function names.
inline const char* const kCAMediaTimingFunctionLinear = "linear";
inline const char* const kCAMediaTimingFunctionEaseIn = "easeIn";
inline const char* const kCAMediaTimingFunctionEaseOut = "easeOut";
inline const char* const kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";

// An animation; as an action it adds itself to the layer under the key. Nothing plays it: a layer
// keeps it under its key until it is removed (by its owner, or when its animation block completes
// while removedOnCompletion is set).
class CAAnimation : public CAAction {
public:
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    // When it starts, in seconds of CACurrentMediaTime; 0 until a layer takes it, which starts it then.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }
    // Repetitions; infinity repeats for ever.
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double count) { repeatCount_ = count; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }
    // The name of the pacing curve; "" is linear.
    const std::string& timingFunction() const { return timingFunction_; }
    void setTimingFunction(const std::string& name) { timingFunction_ = name; }

    virtual std::shared_ptr<CAAnimation> copy() const;
    void runActionForKey(const std::string& key, CALayer& layer) override;

private:
    double duration_ = 0;
    double beginTime_ = 0;
    double repeatCount_ = 0;
    bool removedOnCompletion_ = true;
    std::string timingFunction_;
};

using CAAnimationPtr = std::shared_ptr<CAAnimation>;

// An animation of one property, named by its key path, between two values.
class CABasicAnimation : public CAAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(const std::string& keyPath) { keyPath_ = keyPath; }
    const CAAnimationValue& fromValue() const { return fromValue_; }
    void setFromValue(const CAAnimationValue& value) { fromValue_ = value; }
    const CAAnimationValue& toValue() const { return toValue_; }
    void setToValue(const CAAnimationValue& value) { toValue_ = value; }
    // Each repetition starts from where the last one ended.
    bool isCumulative() const { return cumulative_; }
    void setCumulative(bool cumulative) { cumulative_ = cumulative; }

    std::shared_ptr<CAAnimation> copy() const override;

private:
    std::string keyPath_;
    CAAnimationValue fromValue_;
    CAAnimationValue toValue_;
    bool cumulative_ = false;
};

using CABasicAnimationPtr = std::shared_ptr<CABasicAnimation>;

inline const char* const kCATransitionFade = "fade";
inline const char* const kCATransitionMoveIn = "moveIn";
inline const char* const kCATransitionPush = "push";
inline const char* const kCATransitionReveal = "reveal";
// The key a transition is stored under when added with an empty key.
inline const char* const kCATransition = "transition";

// A change of a layer's whole content: a cross-fade ("fade") or a slide of the named kind.
class CATransition : public CAAnimation {
public:
    static std::shared_ptr<CATransition> animation() { return std::make_shared<CATransition>(); }
    const std::string& type() const { return type_; }
    void setType(const std::string& type) { type_ = type; }
    const std::string& subtype() const { return subtype_; }
    void setSubtype(const std::string& subtype) { subtype_ = subtype; }

    std::shared_ptr<CAAnimation> copy() const override;

private:
    std::string type_ = kCATransitionFade;
    std::string subtype_;
};

using CATransitionPtr = std::shared_ptr<CATransition>;
