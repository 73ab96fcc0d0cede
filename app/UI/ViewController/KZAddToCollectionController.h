#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_view_controller.h"

// The options of an add to a collection, handed in by the caller and back to it.
inline constexpr const char* KZAddToCollectionOptionKey = "AddToCollectionOption";
inline constexpr const char* KZAddToCollectionParentCollectionKey = "ParentCollection";
inline constexpr const char* KZAddToCollectionOptionAddWithMediaPicker = "AddWithMediaPicker";
inline constexpr const char* KZAddToCollectionOptionAddToExistingCollection = "AddToExistingCollection";
inline constexpr const char* KZAddToCollectionOptionAddToNewCollection = "AddToNewCollection";

// The block the media picker tab runs with the picked entities, carried in its options.
class KZMediaPickerCompletionBlock : public NSObject {
public:
    using Block = std::function<void(const std::shared_ptr<KZMediaEntityActionSet>& picked)>;
    explicit KZMediaPickerCompletionBlock(Block block) : block(std::move(block)) {}
    Block block;
};

// Adds entities to a cloud collection: a new one named in a form, an existing one picked from a list
// (or the parent collection at once), or, from a collection, items picked in the media picker tab.
// Before each step it asks the step completion, which answers YES to go on.
class KZAddToCollectionController : public NSObject {
public:
    using Entities = std::vector<KZMediaEntityPtr>;
    // (always nil, done, options naming the step) → go on.
    using StepCompletion = std::function<bool(const NSErrorPtr& error, bool done, const std::optional<ValueDictionary>& options)>;

    KZAddToCollectionController(Entities mediaItems, UIViewControllerPtr viewController);

    const Entities& mediaItems() const { return mediaItems_; }
    const UIViewControllerPtr& viewController() const { return viewController_; }
    const KZMediaItemGroupPtr& parentCollection() const { return parentCollection_; }
    void setParentCollection(KZMediaItemGroupPtr parent) { parentCollection_ = std::move(parent); }
    const std::optional<std::string>& addToCollectionOption() const { return addToCollectionOption_; }
    void setAddToCollectionOption(std::optional<std::string> option) { addToCollectionOption_ = std::move(option); }
    const ValueDictionary& trackingInfo() const { return trackingInfo_; }
    void setTrackingInfo(ValueDictionary trackingInfo) { trackingInfo_ = std::move(trackingInfo); }

    void showFromRect(const CGRect& rect, const UIViewPtr& view, bool animated, StepCompletion completion);
    void showAddToNewCollectionFrom(const CGRect& rect, const UIViewPtr& view);
    void showAddEntitiesToExistingCollectionFrom(const Entities& entities, const CGRect& rect, const UIViewPtr& view);
    void addEntitiesToCollection(const KZMediaItemGroupPtr& collection, const std::optional<std::string>& name);
    void createCollectionWithName(const std::string& name, const ValueDictionary& trackingInfo);
    void showMediaPicker();

private:
    std::shared_ptr<KZAddToCollectionController> self();
    // Asks the step completion before the step; YES without one.
    bool mayRunStep(const std::string& step);

    Entities mediaItems_;
    UIViewControllerPtr viewController_;
    KZMediaItemGroupPtr parentCollection_;
    std::optional<std::string> addToCollectionOption_;
    ValueDictionary trackingInfo_;
    StepCompletion completion_;
};
