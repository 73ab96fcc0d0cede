#pragma once

#include <memory>

#include "platform/foundation/ns_object.h"

class KZBadgeController;

// Told when the count of a badge controller changes.
class KZBadgeControllerDelegate {
public:
    virtual ~KZBadgeControllerDelegate() = default;
    virtual void didChangeCountForBadgeController(KZBadgeController& controller) = 0;
};

// A source of a badge's count.
class KZBadgeController {
public:
    virtual ~KZBadgeController() = default;
    virtual unsigned count() const = 0;
    virtual std::shared_ptr<KZBadgeControllerDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<KZBadgeControllerDelegate> delegate) = 0;
};

// Posted on the default centre, with the controller as object, each time a badge controller stores a count.
inline constexpr const char* KZDidChangeCountForBadgeController = "KZDidChangeCountForBadgeController";
