/*
 * Adds picker or music behaviour to either the tablet or the phone grid without writing it twice.
 * Each template derives from the grid it is given, overrides a few of its hooks and forwards them
 * to a plain logic object. For the picker, that object calls back into the grid through a raw
 * pointer, so a call such as toggleSelectionMode goes from logic to screen to logic again.
 */
#pragma once

#include <memory>

#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPhone.h"

// The media picker tab's logic: every video in selection mode with add to collection as the one bulk
// action; the picked items go to the completion block of the tab's options when selection mode ends.
class KZMediaPickerViewController : public NSObject {
public:
    // The grid is not owned; the screen passes itself in and holds this object, so code that
    // copies the shared pointer must not call it once the screen is gone.
    explicit KZMediaPickerViewController(KZMediaItemsContentCollectionViewController* grid) : grid_(grid) {}

    const KZMediaEntityActionSetPtr& selectedItems() const { return selectedItems_; }
    ValueDictionary UIContextInfo() const;
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key);
    unsigned defaultSelectionModeAvailableMediaActions() const { return 1; }
    void didMoveToParentViewController(UIViewController* parent);
    void performCollectionAction();
    void toggleSelectionMode();

private:
    KZMediaItemsContentCollectionViewController* grid_;
    KZMediaEntityActionSetPtr selectedItems_;
};

template <class Grid>
class KZMediaPickerScreen : public Grid {
public:
    // The Grid base is already constructed when the pointer is passed, and the logic's constructor
    // only stores it.
    KZMediaPickerScreen() : mediaPickerViewController_(std::make_shared<KZMediaPickerViewController>(this)) {}

    const std::shared_ptr<KZMediaPickerViewController>& mediaPickerViewController() const { return mediaPickerViewController_; }

    void didMoveToParentViewController(UIViewController* parent) override {
        // The base goes first, as the logic may switch selection mode on in the grid right away.
        Grid::didMoveToParentViewController(parent);
        mediaPickerViewController_->didMoveToParentViewController(parent);
    }
    std::optional<ValueDictionary> UIContextInfo() const override { return mediaPickerViewController_->UIContextInfo(); }
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key) override {
        return mediaPickerViewController_->defaultQueryDescriptorForKey(key);
    }
    unsigned defaultSelectionModeAvailableMediaActions() override {
        return mediaPickerViewController_->defaultSelectionModeAvailableMediaActions();
    }
    void toggleSelectionMode() override {
        // The order matters: the logic reads the grid's mode after the change to tell an ending
        // selection from a starting one. Called the other way round, it would fire the completion
        // block on entry.
        Grid::toggleSelectionMode();
        mediaPickerViewController_->toggleSelectionMode();
    }
    void performCollectionAction(const UIViewPtr&) override { mediaPickerViewController_->performCollectionAction(); }

private:
    std::shared_ptr<KZMediaPickerViewController> mediaPickerViewController_;
};

class KZMediaPickerViewController_iPad : public KZMediaPickerScreen<KZMediaItemsContentCollectionViewController_iPad> {};
class KZMediaPickerViewController_iPhone : public KZMediaPickerScreen<KZMediaItemsContentCollectionViewController_iPhone> {};

// The Music tab's logic: the audio items of a device type, newest in the library first. No tab button
// leads to it.
class KZMusicViewController : public NSObject {
public:
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key);
};

template <class Grid>
class KZMusicScreen : public Grid {
public:
    void viewDidLoad() override {
        // Created before the base loads, so a descriptor requested during the load is already the
        // music one.
        musicViewController_ = std::make_shared<KZMusicViewController>();
        Grid::viewDidLoad();
    }
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key) override {
        // Until viewDidLoad has run there is no logic object, and the grid's own default answers
        // instead.
        return musicViewController_ ? musicViewController_->defaultQueryDescriptorForKey(key) : Grid::defaultQueryDescriptorForKey(key);
    }

private:
    std::shared_ptr<KZMusicViewController> musicViewController_;
};

class KZMusicViewController_iPad : public KZMusicScreen<KZMediaItemsContentCollectionViewController_iPad> {};
class KZMusicViewController_iPhone : public KZMusicScreen<KZMediaItemsContentCollectionViewController_iPhone> {};
