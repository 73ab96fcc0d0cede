#pragma once

#include <memory>

#include "app/UI/View/KZBadgeController.h"
#include "platform/foundation/ns_notification_center.h"

// A badge count the test sets; each change is told to the delegate and posted, as a real badge
// controller does.
class FixedBadgeCount : public NSObject, public KZBadgeController {
public:
    unsigned count() const override { return value; }
    std::shared_ptr<KZBadgeControllerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZBadgeControllerDelegate> delegate) override { delegate_ = std::move(delegate); }
    void change(unsigned to) {
        value = to;
        if (auto listener = delegate_.lock()) listener->didChangeCountForBadgeController(*this);
        NSNotificationCenter::defaultCenter().postNotificationName(KZDidChangeCountForBadgeController, Value(), {});
    }
    unsigned value = 0;

private:
    std::weak_ptr<KZBadgeControllerDelegate> delegate_;
};
