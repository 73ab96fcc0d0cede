#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/UI/View/KZPageControl.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_scroll_view.h"

// The picture tour: full-screen pictures "tour-<n>[suffix].jpg" paged by swiping, the next and previous
// buttons, the page control or a tap; the finish button, or a tap on the last page, ends the first run.
class KZFirstRunTourViewController : public KZViewController, public UIScrollViewDelegate {
public:
    const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<KZPageControl>& pageControl() const { return pageControl_; }
    const UIButtonPtr& nextBtn() const { return nextBtn_; }
    const UIButtonPtr& prevBtn() const { return prevBtn_; }
    const std::shared_ptr<KZUIButton>& finishBtn() const { return finishBtn_; }
    const std::vector<UIImageViewPtr>& tourImageViews() const { return tourImageViews_; }
    int currentOrientation() const { return currentOrientation_; }

    void sortTourImageViewOutletCollection();
    virtual CGSize scrollViewPageSize() const;
    CGSize scrollViewContentSize() const;
    void updateScrollViewContentSize();
    static bool isRetina4();
    virtual std::string tourImageNameSufixForOrientation(int /*orientation*/) const { return ""; }
    // The picture names of the pages for the orientation, in page order.
    std::vector<std::string> tourImageNamesForOrientation(int orientation) const;
    void loadImagesForOrientation(int orientation);
    void scrollToPage(long page, bool animated);
    void updateUIForPage(long page, int orientation);
    void pageTurn();
    void prevBtnPressed();
    void nextBtnPressed();
    void singleTapGestureCaptured(UIGestureRecognizer& recognizer);
    void finishBtnPressed();

    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;

private:
    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<KZPageControl> pageControl_;
    UIButtonPtr nextBtn_;
    UIButtonPtr prevBtn_;
    std::shared_ptr<KZUIButton> finishBtn_;
    std::vector<UIImageViewPtr> tourImageViews_;
    int currentOrientation_ = UIInterfaceOrientationPortrait;
};

// The phone's tour: a page is the scroll view's frame.
class KZFirstRunTourViewController_iPhone : public KZFirstRunTourViewController {
public:
    CGSize scrollViewPageSize() const override;
};

// The tablet's tour: its pictures are of the orientation ("portrait" or "landscape").
class KZFirstRunTourViewController_iPad : public KZFirstRunTourViewController {
public:
    std::string tourImageNameSufixForOrientation(int orientation) const override;
};
