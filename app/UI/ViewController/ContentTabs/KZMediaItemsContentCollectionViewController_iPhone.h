#pragma once

#include <memory>

#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_label.h"

inline const char* const KZTopBarContentViewPhoneLayoutName = "KZTopBarContentView_iPhone";
inline const char* const KZTopBarCollectionViewLayoutName = "KZTopBarCollectionView";

// The phone's content grid: a title (label or button) and an action button that opens the display
// options in the top bar, an optional content bar under it, a collection bar over the title while a
// collection is open, direct bulk buttons, and the home's gestures off during selection mode.
class KZMediaItemsContentCollectionViewController_iPhone : public KZMediaItemsContentCollectionViewController,
                                                           public KZPopoverRemovedHook {
public:
    using KZMediaItemsContentCollectionViewController::KZMediaItemsContentCollectionViewController;

    // Layout outlets of the top-bar content.
    UIButtonPtr titleBtn, actionBtn;
    UILabelPtr titleLabel;
    // The x of the title when the cast button is hidden, and when it shows.
    double originXChromeCastHidden = 0, originXChromeCastVisible = 0;

    const UIViewPtr& currentBottomBarContentView() const { return bottomBarContentView_; }
    const UIViewPtr& topBarCollectionView() const { return topBarCollectionView_; }

    // Hooks.
    virtual UIViewPtr bottomBarContentView() { return nullptr; }
    virtual void updateTitleBtnWithTitleChange() {}
    virtual void titleBtnPressed(const UIViewPtr&) {}

    void actionBtnPressed(const UIViewPtr& sender);
    void downloadBtnPressed(const UIViewPtr& sender) { performDownloadAction(sender); }
    void collectionBtnPressed(const UIViewPtr& sender) { performCollectionAction(sender); }
    void deleteBtnPressed(const UIViewPtr& sender) { performDeleteAction(sender); }
    void shareBtnPressed(const UIViewPtr& sender) { performShareAction(sender); }
    void uploadBtnPressed(const UIViewPtr& sender) { performUploadAndReUploadAction(sender); }
    void showBottomBarContentView();
    void showTopBarCollectionView(bool show);
    void toggleGestureRecognizersBasedOnSelectionMode(bool on);
    bool showTitleLabel() const;

    UIViewPtr topBarContentView() override;
    void showTopBarContentView(bool show) override;
    bool shouldShowBottomBarSpecificActionsSelectionModeView(unsigned actions) override {
        return actions != defaultSelectionModeAvailableMediaActions();
    }
    void configureCollectionViewProperties() override;
    void updateUIForGroupChange() override;
    void updateUIForSelectionModeStateChange() override;
    void updateUIForChomeCastViewHidden(bool hidden) override;
    void mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                        const KZMediaItemsQueryDescriptorPtr& descriptor) override;
    void popoverRemoved() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

private:
    UIViewPtr bottomBarContentView_;
    UIViewPtr topBarCollectionView_;
};
