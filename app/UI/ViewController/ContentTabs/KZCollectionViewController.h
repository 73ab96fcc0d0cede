#pragma once

#include <memory>
#include <optional>

#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPhone.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"


// The Collections tab's logic: the cloud's collections at the top level, one opened in place; adding
// with the media picker, creating collections and removing items from one. It lives as long as its
// screen, which owns it.
class KZCollectionViewController : public NSObject {
public:
    explicit KZCollectionViewController(KZMediaItemsContentCollectionViewController* grid);
    ~KZCollectionViewController() override;

    KZMediaItemsContentCollectionViewController* mediaItemsContentCollectionViewController() const { return grid_; }

    void viewDidLoad();
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key);
    ValueDictionary UIContextInfo() const;
    bool hasConnectedDevices() const;
    void configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen);
    unsigned updateAvailableActions(unsigned actions) const;
    unsigned deleteAction() const { return 2; }
    // True when the tab handled the display options' action itself.
    bool processDisplayOptionsActions(unsigned actions);
    ValueDictionary addToCollectionActionOptions() const;
    void showMediaPicker();
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type);
    void userSignedOutFromCloudNotification();

private:
    KZMediaItemGroupPtr openCollection() const;

    KZMediaItemsContentCollectionViewController* grid_;
};

// The Collections tab's screen over an idiom grid.
template <class Grid>
class KZCollectionScreen : public Grid {
public:
    const std::shared_ptr<KZCollectionViewController>& collectionViewController() const { return collectionViewController_; }

    void viewDidLoad() override {
        collectionViewController_ = std::make_shared<KZCollectionViewController>(this);
        prepareTitle();
        Grid::viewDidLoad();
        collectionViewController_->viewDidLoad();
    }
    // The logic is made when the view loads; before that the grid's answers stand.
    std::optional<ValueDictionary> UIContextInfo() const override {
        return collectionViewController_ ? std::optional(collectionViewController_->UIContextInfo()) : Grid::UIContextInfo();
    }
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key) override {
        return collectionViewController_ ? collectionViewController_->defaultQueryDescriptorForKey(key) : Grid::defaultQueryDescriptorForKey(key);
    }
    unsigned deleteAction() override { return collectionViewController_ ? collectionViewController_->deleteAction() : Grid::deleteAction(); }
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type) override {
        if (collectionViewController_) {
            if (auto options = collectionViewController_->configurationOptionsForMediaContentOverlayWithType(type)) return options;
        }
        return Grid::configurationOptionsForMediaContentOverlayWithType(type);
    }
    unsigned availableActions() override {
        const unsigned actions = Grid::availableActions();
        return collectionViewController_ ? collectionViewController_->updateAvailableActions(actions) : actions;
    }
    void processDisplayOptionsActions(unsigned actions) override {
        if (!collectionViewController_ || !collectionViewController_->processDisplayOptionsActions(actions)) Grid::processDisplayOptionsActions(actions);
    }
    KZMediaItemsDisplayOptionsViewControllerPtr mediaItemsDisplayOptionsViewController() override {
        auto screen = Grid::mediaItemsDisplayOptionsViewController();
        if (collectionViewController_) collectionViewController_->configureMediaItemsDisplayOptionsViewController(screen);
        return screen;
    }

protected:
    virtual void prepareTitle() {}

private:
    std::shared_ptr<KZCollectionViewController> collectionViewController_;
};

class KZCollectionViewController_iPad : public KZCollectionScreen<KZMediaItemsContentCollectionViewController_iPad> {
public:
    // Layout outlet: the title of the top level.
    UILabelPtr collectionRootTitleLabel;

    UIViewPtr topBarContentView() override;
    void updateUIForGroupChange() override;
};

class KZCollectionViewController_iPhone : public KZCollectionScreen<KZMediaItemsContentCollectionViewController_iPhone> {
protected:
    void prepareTitle() override;
};
