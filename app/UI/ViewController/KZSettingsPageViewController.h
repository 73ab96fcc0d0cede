#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/UI/View/KZButtonWithCheckmark.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_bar_button_item.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_scroll_view.h"

// The base of the settings pages: a scroll view over the page's content and a Done button; on the
// tablet the page is 416 points wide with a navigation bar of its own over the content (it opens in a
// popover), on the phone the Done button sits in the navigation item of the settings stack.
class KZSettingsPageViewController : public KZViewController {
public:
    // Width of a page on the tablet and the height of its own bar.
    static constexpr double kPadPageWidth = 416;
    static constexpr double kPadBarHeight = 44;

    explicit KZSettingsPageViewController(std::string nibName = "");

    // Layout outlets.
    UIViewPtr contentView;
    UIScrollViewPtr scrollView;
    const UIBarButtonItemPtr& doneBtn() const { return doneBtn_; }
    // The page's own bar on the tablet; null elsewhere.
    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }

    void viewDidLoad() override;
    void doneBtnPressed() { dismissController(); }
    // On the phone the whole settings stack goes, animated; on the tablet nothing happens.
    void dismissController();
    // Checks the button of the collection that is the given one and unchecks the others; a null
    // button unchecks all.
    static void selectCheckmarkButton(const KZButtonWithCheckmarkPtr& button, const std::vector<KZButtonWithCheckmarkPtr>& collection);
    void loadNavigationBar();

private:
    UIBarButtonItemPtr doneBtn_;
    std::shared_ptr<UINavigationBar> navigationBar_;
};
