#pragma once

#include <memory>

#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "platform/uikit/ui_button.h"

inline const char* const KZTopBarContentViewPadLayoutName = "KZTopBarContentView_iPad";

// The tablet's content grid: the top bar holds the tab's header, a slot for a tab's navigation screen
// (a button bar) and the options button; the display options open in a popover from that button. The
// header and the collection bar end at the cast button while it shows, else at the options button.
class KZMediaItemsContentCollectionViewController_iPad : public KZMediaItemsContentCollectionViewController {
public:
    using KZMediaItemsContentCollectionViewController::KZMediaItemsContentCollectionViewController;

    // Layout outlets of the top-bar content.
    UIButtonPtr showOptionsButton;
    UIViewPtr topBarContentHeaderView, topBarNavigationContainerView;
    const UIViewControllerPtr& topBarNavigationViewController() const { return topBarNavigationViewController_; }

    void showOptions(const UIViewPtr& sender);
    virtual void touchedDeviceFilterButton(const UIViewPtr&) {}
    virtual UIViewControllerPtr newTopBarNavigationViewController() { return nullptr; }
    void updateContainerViewFrameForChomeCastViewHidden(const UIViewPtr& view, bool hidden);

    UIViewPtr topBarContentView() override;
    void showTopBarContentView(bool show) override;
    void updateUIForGroupChange() override;
    void updateUIForChomeCastViewHidden(bool hidden) override;
    bool shouldShowBottomBarSpecificActionsSelectionModeView(unsigned actions) override { return actions == 8 || actions == 2; }
    void mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                        const KZMediaItemsQueryDescriptorPtr& descriptor) override;
    void viewDidUnload() override;

private:
    UIViewControllerPtr topBarNavigationViewController_;
};
