#pragma once

#include <memory>
#include <string>

#include "app/UI/Player/KZChromeCastView.h"
#include "app/UI/View/KZMediaItemTransferProgressView.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_view.h"

// The bar across the top of the video player: back button, title, cast and tools buttons in one row,
// or the title in a second row when the bar is narrow and the tools show; the transfer progress under it.
class KZVideoTopBarView : public UIView {
public:
    explicit KZVideoTopBarView(const CGRect& frame = CGRectZero);

    const std::string& title() const { return titleLabel_->text(); }
    void setTitle(const std::string& title);
    bool showsToolsButton() const { return !toolsButton_->isHidden(); }
    void setShowsToolsButton(bool shows);
    bool showsTransferProgressView() const { return !transferProgressView_->isHidden(); }
    void setShowsTransferProgressView(bool shows) { transferProgressView_->setHidden(!shows); }
    const UIEdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets) { contentEdgeInsets_ = insets; }
    double statusBarHeight() const { return statusBarHeight_; }
    double rowSeparatorY() const { return rowSeparatorY_; }

    // Whether the bar reaches under the status bar (system 7 and later).
    static bool includeStatusBarInView();
    double topBarViewHeight() const;
    CGRect contentRect() const;
    bool useTwoRowDisplayForAvailableWidth(double width) const;
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;

    const UILabelPtr& titleLabel() const { return titleLabel_; }
    const UIButtonPtr& doneButton() const { return doneButton_; }
    const UIButtonPtr& toolsButton() const { return toolsButton_; }
    const KZChromeCastViewPtr& chromeCastView() const { return chromeCastView_; }
    const KZMediaItemTransferProgressViewPtr& transferProgressView() const { return transferProgressView_; }

private:
    double progressHeight() const;

    UILabelPtr titleLabel_;
    UIButtonPtr doneButton_;
    UIButtonPtr toolsButton_;
    KZChromeCastViewPtr chromeCastView_;
    KZMediaItemTransferProgressViewPtr transferProgressView_;
    UIEdgeInsets contentEdgeInsets_ = UIEdgeInsetsMake(0, 0, 0, 10);
    double rowSeparatorY_ = -1;
    bool isPhone_;
    double statusBarHeight_;
};

using KZVideoTopBarViewPtr = std::shared_ptr<KZVideoTopBarView>;

// Phone idiom, also when the platform has no idiom to tell.
bool KZPlayerIsPhoneIdiom();
