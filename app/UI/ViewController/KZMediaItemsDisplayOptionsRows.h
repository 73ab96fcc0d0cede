#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZHomeContentViewController.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "platform/uikit/ui_image.h"

class KZMediaItemsDisplayOptionsViewController;

// One row of the display options: its title, an image per control state, whether it shows ticked,
// and what choosing it changes before the screen's delegate is told.
class KZMediaItemsDisplayOptionsRow : public NSObject {
public:
    explicit KZMediaItemsDisplayOptionsRow(std::string name) : name_(std::move(name)) {}
    static std::shared_ptr<KZMediaItemsDisplayOptionsRow> initRowWithName(const std::string& name) {
        return std::make_shared<KZMediaItemsDisplayOptionsRow>(name);
    }

    const std::string& name() const { return name_; }
    void setImage(UIImagePtr image, int state);
    UIImagePtr imageForState(int state) const;

    virtual bool shouldSelectRow(const KZMediaItemsQueryDescriptorPtr&) const { return false; }
    virtual bool shouldSelectRowInMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewController&) const {
        return false;
    }
    bool shouldDisplayDisclosureIndicator() const { return false; }
    virtual void didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) { didChangeQueryDescriptor(screen); }
    virtual void didDeselectRow(KZMediaItemsDisplayOptionsViewController& screen) { didChangeQueryDescriptor(screen); }
    // Tells the screen's delegate and ends the screen's filter event with this row's name.
    void didChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen);

private:
    std::string name_;
    std::optional<std::map<int, UIImagePtr>> images_;
};

// Sets the descriptor's sort; ticked when the item key and order match.
class KZMediaItemsDisplayOptionsSortRow : public KZMediaItemsDisplayOptionsRow {
public:
    KZMediaItemsDisplayOptionsSortRow(std::string name, std::string itemSortKey, int itemSortingOrder, std::string collectionSortKey,
                                      int collectionSortingOrder)
        : KZMediaItemsDisplayOptionsRow(std::move(name)), itemSortKey(std::move(itemSortKey)), itemSortingOrder(itemSortingOrder),
          collectionSortKey(std::move(collectionSortKey)), collectionSortingOrder(collectionSortingOrder) {}

    bool shouldSelectRow(const KZMediaItemsQueryDescriptorPtr& descriptor) const override;
    void didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) override;

    std::string itemSortKey;
    int itemSortingOrder;
    std::string collectionSortKey;
    int collectionSortingOrder;
};

// Sets the descriptor's group name (a channel); ticked when the names are equal or both none.
class KZMediaItemsDisplayOptionsGroupRow : public KZMediaItemsDisplayOptionsRow {
public:
    KZMediaItemsDisplayOptionsGroupRow(std::string name, std::optional<std::string> groupName)
        : KZMediaItemsDisplayOptionsRow(std::move(name)), groupName(std::move(groupName)) {}

    bool shouldSelectRow(const KZMediaItemsQueryDescriptorPtr& descriptor) const override;
    void didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) override;

    std::optional<std::string> groupName;
};

// Sets the screen's tiles-or-list mode; ticked when it is the screen's.
class KZMediaItemsDisplayOptionsContentViewModeRow : public KZMediaItemsDisplayOptionsRow {
public:
    KZMediaItemsDisplayOptionsContentViewModeRow(std::string name, KZContentViewMode mode)
        : KZMediaItemsDisplayOptionsRow(std::move(name)), contentViewMode(mode) {}

    bool shouldSelectRowInMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewController& screen) const override;
    void didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) override;

    KZContentViewMode contentViewMode;
};

// Sets the screen's content actions; never ticked.
class KZMediaItemsDisplayOptionsActionRow : public KZMediaItemsDisplayOptionsRow {
public:
    KZMediaItemsDisplayOptionsActionRow(std::string name, unsigned actions)
        : KZMediaItemsDisplayOptionsRow(std::move(name)), actions(actions) {}

    void didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) override;

    unsigned actions;
};

using KZMediaItemsDisplayOptionsRowPtr = std::shared_ptr<KZMediaItemsDisplayOptionsRow>;

// A titled group of rows; none or an empty name shows no header.
struct KZMediaItemsDisplayOptionsSection {
    std::optional<std::string> name;
    std::vector<KZMediaItemsDisplayOptionsRowPtr> rows;
    bool allowsMultipleSelection = false;
};

using KZMediaItemsDisplayOptionsSectionPtr = std::shared_ptr<KZMediaItemsDisplayOptionsSection>;
