#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTourViewController.h"

#include <algorithm>
#include <cmath>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_screen.h"

namespace {
constexpr int kTourPageCount = 4;
}  // namespace

void KZFirstRunTourViewController::loadView() {
    auto view = KZFirstRunScreenView();
    view->setBackgroundColor(UIColor::blackColor());
    const CGRect bounds = view->bounds();
    scrollView_ = std::make_shared<UIScrollView>(bounds);
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollView_->setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(shared_from_this()));
    // The layout's image views, tagged by page; the collection is ordered once loaded.
    for (int tag = kTourPageCount; tag >= 1; --tag) {
        auto image = std::make_shared<UIImageView>(CGRectMake((tag - 1) * bounds.size.width, 0, bounds.size.width, bounds.size.height));
        image->setTag(tag);
        image->setContentMode(UIViewContentModeScaleAspectFill);
        image->setClipsToBounds(true);
        scrollView_->addSubview(image);
        tourImageViews_.push_back(image);
    }
    view->addSubview(scrollView_);
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    std::weak_ptr<KZFirstRunTourViewController> weak = std::static_pointer_cast<KZFirstRunTourViewController>(screen);
    pageControl_ = std::make_shared<KZPageControl>(CGRectMake(0, bounds.size.height - 70, bounds.size.width, 20));
    pageControl_->setNumberOfPages(kTourPageCount);
    pageControl_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    view->addSubview(pageControl_);
    const double y = bounds.size.height - 48;
    prevBtn_ = KZFirstRunButton(view, CGRectMake(10, y, 100, 40), "FR_TOUR_PREVIOUS_BUTTON_TITLE", screen, [weak] {
        if (auto tour = weak.lock()) tour->prevBtnPressed();
    }, false);
    nextBtn_ = KZFirstRunButton(view, CGRectMake(bounds.size.width - 110, y, 100, 40), "FR_TOUR_NEXT_BUTTON_TITLE", screen, [weak] {
        if (auto tour = weak.lock()) tour->nextBtnPressed();
    }, false);
    finishBtn_ = KZFirstRunButton(view, CGRectMake(bounds.size.width - 130, y, 120, 40), "FR_TOUR_FINISH_BUTTON_TITLE", screen, [weak] {
        if (auto tour = weak.lock()) tour->finishBtnPressed();
    });
    finishBtn_->setAlpha(0);
    prevBtn_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleRightMargin);
    for (const auto& button : {nextBtn_, std::static_pointer_cast<UIButton>(finishBtn_)})
        button->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleLeftMargin);
    setView(view);
}

void KZFirstRunTourViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    std::weak_ptr<KZFirstRunTourViewController> weak = std::static_pointer_cast<KZFirstRunTourViewController>(shared_from_this());
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(weak, [weak](UIGestureRecognizer& recognizer) {
        if (auto tour = weak.lock(); tour && recognizer.state() == UIGestureRecognizerStateRecognized)
            tour->singleTapGestureCaptured(recognizer);
    });
    scrollView_->addGestureRecognizer(tap);
    pageControl_->addTarget(weak, [weak](UIControl&, UIEvent*) {
        if (auto tour = weak.lock()) tour->pageTurn();
    }, UIControlEventValueChanged);
    sortTourImageViewOutletCollection();
    currentOrientation_ = UIApplication::sharedApplication()->statusBarOrientation();
    updateUIForPage(0, currentOrientation_);
}

void KZFirstRunTourViewController::viewDidAppear(bool animated) {
    KZViewController::viewDidAppear(animated);
    loadImagesForOrientation(currentOrientation_);
    updateScrollViewContentSize();
}

void KZFirstRunTourViewController::viewDidUnload() {
    pageControl_ = nullptr;
    nextBtn_ = nullptr;
    finishBtn_ = nullptr;
    scrollView_ = nullptr;
    prevBtn_ = nullptr;
    tourImageViews_.clear();
    KZViewController::viewDidUnload();
}

void KZFirstRunTourViewController::sortTourImageViewOutletCollection() {
    std::stable_sort(tourImageViews_.begin(), tourImageViews_.end(),
                     [](const UIImageViewPtr& a, const UIImageViewPtr& b) { return a->tag() < b->tag(); });
}

// The scroll view lies in the screen's view.
CGSize KZFirstRunTourViewController::scrollViewPageSize() const {
    auto screenView = scrollView_ ? scrollView_->superview() : nullptr;
    return screenView ? screenView->bounds().size : CGSize{};
}

CGSize KZFirstRunTourViewController::scrollViewContentSize() const {
    const CGSize page = scrollViewPageSize();
    const double pages = tourImageViews_.empty() ? 1 : static_cast<double>(tourImageViews_.size());
    return CGSize{page.width * pages, page.height};
}

void KZFirstRunTourViewController::updateScrollViewContentSize() {
    scrollView_->setContentSize(scrollViewContentSize());
    const CGSize page = scrollViewPageSize();
    for (std::size_t i = 0; i < tourImageViews_.size(); ++i)
        tourImageViews_[i]->setFrame(CGRectMake(static_cast<double>(i) * page.width, 0, page.width, page.height));
}

bool KZFirstRunTourViewController::isRetina4() {
    auto screen = UIScreen::mainScreen();
    return screen->bounds().size.height == 568 && screen->scale() == 2.0;
}

std::vector<std::string> KZFirstRunTourViewController::tourImageNamesForOrientation(int orientation) const {
    const std::string suffix = tourImageNameSufixForOrientation(orientation);
    std::vector<std::string> names;
    for (std::size_t page = 1; page <= tourImageViews_.size(); ++page) {
        std::string name = "tour-" + std::to_string(page);
        if (isRetina4()) name += "-568h";
        else if (!suffix.empty()) name += "-" + suffix;
        names.push_back(name + ".jpg");
    }
    return names;
}

void KZFirstRunTourViewController::loadImagesForOrientation(int orientation) {
    const auto names = tourImageNamesForOrientation(orientation);
    for (std::size_t i = 0; i < tourImageViews_.size(); ++i) tourImageViews_[i]->setImage(UIImage::imageNamed(names[i]));
}

void KZFirstRunTourViewController::scrollToPage(long page, bool animated) {
    const CGRect frame = scrollView_->frame();
    scrollView_->scrollRectToVisible(
        CGRectMake(static_cast<double>(page) * scrollViewPageSize().width, frame.origin.y, frame.size.width, frame.size.height), animated);
}

void KZFirstRunTourViewController::updateUIForPage(long page, int) {
    const long pages = pageControl_->numberOfPages();
    auto finish = finishBtn_;
    auto next = nextBtn_;
    auto prev = prevBtn_;
    UIView::animateWithDuration(0.25, [=] {
        if (pages == page + 1) {
            finish->setAlpha(1);
            next->setAlpha(0);
        } else if (page != 0) {
            finish->setAlpha(0);
            next->setAlpha(1);
            prev->setAlpha(1);
        }
        if (page == 0) prev->setAlpha(0);
    });
}

void KZFirstRunTourViewController::nextBtnPressed() {
    const long page = pageControl_->currentPage();
    if (page + 1 >= pageControl_->numberOfPages()) return;
    scrollToPage(page + 1, true);
    pageControl_->setCurrentPage(page + 1);
    updateUIForPage(pageControl_->currentPage(), currentOrientation_);
}

void KZFirstRunTourViewController::prevBtnPressed() {
    const long page = pageControl_->currentPage();
    if (page == 0) return;
    scrollToPage(page - 1, true);
    pageControl_->setCurrentPage(page - 1);
    updateUIForPage(pageControl_->currentPage(), currentOrientation_);
}

void KZFirstRunTourViewController::pageTurn() {
    scrollToPage(pageControl_->currentPage(), true);
    updateUIForPage(pageControl_->currentPage(), currentOrientation_);
}

void KZFirstRunTourViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    const double width = scrollView.frame().size.width;
    const long page = width > 0 ? static_cast<long>(std::floor(scrollView.contentOffset().x / width)) : 0;
    pageControl_->setCurrentPage(page);
    updateUIForPage(pageControl_->currentPage(), currentOrientation_);
}

void KZFirstRunTourViewController::singleTapGestureCaptured(UIGestureRecognizer& recognizer) {
    const CGPoint location = recognizer.locationInView(scrollView_.get());
    const CGRect prev = scrollView_->convertRectFromView(prevBtn_->frame(), prevBtn_->superview().get());
    if (CGRectContainsPoint(prev, location)) return;
    if (pageControl_->currentPage() + 1 == pageControl_->numberOfPages()) finishBtnPressed();
    else nextBtnPressed();
}

void KZFirstRunTourViewController::finishBtnPressed() { KZUIFlowManager::sharedInstance()->loadMainStoryboardFromView(view()); }

void KZFirstRunTourViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    KZViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    currentOrientation_ = orientation;
    if (tourImageNameSufixForOrientation(orientation).empty()) return;
    loadImagesForOrientation(orientation);
    updateUIForPage(pageControl_->currentPage(), orientation);
    updateScrollViewContentSize();
    scrollToPage(pageControl_->currentPage(), false);
}

CGSize KZFirstRunTourViewController_iPhone::scrollViewPageSize() const { return scrollView()->frame().size; }

std::string KZFirstRunTourViewController_iPad::tourImageNameSufixForOrientation(int orientation) const {
    return orientation == UIInterfaceOrientationLandscapeRight || orientation == UIInterfaceOrientationLandscapeLeft ? "landscape"
                                                                                                                     : "portrait";
}
