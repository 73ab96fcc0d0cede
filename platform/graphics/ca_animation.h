#pragma once

#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_geometry.h"

class CALayer;

// The value of an animatable layer property; none when an animation leaves it unset.
using CAAnimationValue = std::variant<std::monostate, double, CGPoint, CGSize, CGRect, CGAffineTransform>;

// What a layer runs when one of its properties changes or an event happens to it.
class CAAction : public NSObject {
public:
    virtual void runActionForKey(const std::string& key, CALayer& layer) = 0;
};

using CAActionPtr = std::shared_ptr<CAAction>;

// An animation; as an action it adds itself to the layer under the key.
class CAAnimation : public CAAction {
public:
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }

    virtual std::shared_ptr<CAAnimation> copy() const;
    void runActionForKey(const std::string& key, CALayer& layer) override;

private:
    double duration_ = 0;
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

    std::shared_ptr<CAAnimation> copy() const override;

private:
    std::string keyPath_;
    CAAnimationValue fromValue_;
    CAAnimationValue toValue_;
};

using CABasicAnimationPtr = std::shared_ptr<CABasicAnimation>;
