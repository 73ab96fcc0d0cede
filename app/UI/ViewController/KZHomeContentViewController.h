#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/value.h"

class KZHomeViewController;

// Grid (0) or List (1) presentation of a tab.
enum KZContentViewMode : int { KZContentViewModeGrid = 0, KZContentViewModeList = 1 };

class KZHomeViewControllerDelegate {
public:
    virtual ~KZHomeViewControllerDelegate() = default;
    // The user chose the tab of this screen (also when it is the one shown).
    virtual void homeViewControllerDidSelectViewController(KZHomeViewController&, const UIViewControllerPtr&) {}
};

// The base of every screen shown inside the home container: the options of the last tab switch that
// reached it, its Grid or List mode (carried from tab to tab by the container) and the actions the
// container forwards. While it is on screen it is the container's delegate.
class KZHomeContentViewController : public KZViewController, public KZHomeViewControllerDelegate {
public:
    using KZViewController::KZViewController;

    // The container this screen is shown in; none when its parent was no container at view load.
    std::shared_ptr<KZHomeViewController> homeViewController() const { return homeViewController_.lock(); }
    const std::optional<ValueDictionary>& options() const { return options_; }
    virtual void setOptions(const std::optional<ValueDictionary>& options) { options_ = options; }
    KZContentViewMode contentViewMode() const { return contentViewMode_; }
    virtual void setContentViewMode(KZContentViewMode mode) { contentViewMode_ = mode; }

    // An action the container forwards ("RefreshContent"); nothing here.
    virtual void performAction(const std::string& action, const std::optional<ValueDictionary>& options);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    std::weak_ptr<KZHomeViewController> homeViewController_;
    std::optional<ValueDictionary> options_;
    KZContentViewMode contentViewMode_ = KZContentViewModeGrid;
};

using KZHomeContentViewControllerPtr = std::shared_ptr<KZHomeContentViewController>;
