#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_view.h"

// A screen: it owns a view tree, made on first use of view().
class UIViewController : public UIResponder {
public:
    const UIViewPtr& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

protected:
    // Makes the view; the default is an empty view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    void setView(UIViewPtr view) { view_ = std::move(view); }

private:
    UIViewPtr view_;
    std::string title_;
};

using UIViewControllerPtr = std::shared_ptr<UIViewController>;
