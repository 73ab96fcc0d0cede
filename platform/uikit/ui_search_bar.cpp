/*
 * Joins a text field and a cancel button into one bar and reports what happens in them to the
 * bar's delegate and observers. The field's callbacks arrive through a nested forwarder, while
 * typing and setText meet in textChanged.
 */
#include "platform/uikit/ui_search_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_font.h"

// Looks up the bar's delegate on each call, so a delegate set later takes effect. It holds a plain
// reference and must not be called once the bar is gone.
struct UISearchBar::FieldForwarder : UITextFieldDelegate {
    explicit FieldForwarder(UISearchBar& bar) : bar(bar) {}
    bool textFieldShouldBeginEditing(UITextField&) override {
        auto delegate = bar.delegate();
        // Without a delegate, editing may begin.
        return !delegate || delegate->searchBarShouldBeginEditing(bar);
    }
    void textFieldDidBeginEditing(UITextField&) override {
        if (auto delegate = bar.delegate()) delegate->searchBarTextDidBeginEditing(bar);
        if (bar.editingObserver_) bar.editingObserver_(bar, true);
    }
    void textFieldDidEndEditing(UITextField&) override {
        if (auto delegate = bar.delegate()) delegate->searchBarTextDidEndEditing(bar);
        if (bar.editingObserver_) bar.editingObserver_(bar, false);
    }
    bool textFieldShouldReturn(UITextField&) override {
        if (auto delegate = bar.delegate()) delegate->searchBarSearchButtonClicked(bar);
        // Return counts as a search click, and the field gets the same answer with or without a
        // delegate.
        return false;
    }
    UISearchBar& bar;
};

UISearchBar::UISearchBar() : UISearchBar(CGRectMake(0, 0, 320, 44)) {}

UISearchBar::UISearchBar(const CGRect& frame) : UIView(frame) {
    field_ = std::make_shared<UITextField>();
    field_->setBorderStyle(UITextBorderStyleRoundedRect);
    field_->setBackgroundColor(UIColor::whiteColor());
    field_->setFont(UIFont::systemFontOfSize(14));
    forwarder_ = std::make_shared<FieldForwarder>(*this);
    field_->setDelegate(forwarder_);
    field_->addAction([this](UIControl&, UIEvent*) { textChanged(); }, UIControlEventEditingChanged);
    addSubview(field_);
    cancelButton_ = std::make_shared<UIButton>(CGRectZero);
    cancelButton_->setTitle("Cancel", UIControlStateNormal);
    cancelButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    cancelButton_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    cancelButton_->addAction([this](UIControl&, UIEvent*) {
        if (auto delegate = this->delegate()) delegate->searchBarCancelButtonClicked(*this);
    }, UIControlEventTouchUpInside);
    // Must agree with the initial showsCancelButton_, since setShowsCancelButton returns early
    // when the value is unchanged.
    cancelButton_->setHidden(true);
    addSubview(cancelButton_);
    setSearchBarStyle(UISearchBarStyleDefault);
}

void UISearchBar::setShowsCancelButton(bool shows) {
    if (shows == showsCancelButton_) return;
    showsCancelButton_ = shows;
    cancelButton_->setHidden(!shows);
    setNeedsLayout();
}

void UISearchBar::setText(const std::string& text) {
    // Setting the same text reports nothing, which also stops a delegate that writes the text back
    // from looping.
    if (text == field_->text()) return;
    field_->setText(text);
    textChanged();
}

void UISearchBar::textChanged() {
    // A copy, so the delegate and the observer get the same string even if the delegate changes
    // the field in between.
    const std::string current = field_->text();
    if (auto delegate = this->delegate()) delegate->searchBarTextDidChange(*this, current);
    if (textObserver_) textObserver_(*this, current);
}

void UISearchBar::setSearchBarStyle(UISearchBarStyle style) {
    style_ = style;
    setBackgroundColor(style == UISearchBarStyleMinimal ? UIColor::clearColor() : UIColor::colorWithWhite(0.79, 1));
}

CGSize UISearchBar::sizeThatFits(const CGSize& size) const { return CGSizeMake(size.width, 44); }

void UISearchBar::layoutSubviews() {
    const CGRect b = bounds();
    double cancelWidth = 0;
    if (showsCancelButton_) {
        // A fitted width of 50.3 becomes 51 + 8 = 59. In a bar 320 wide the button starts at 257
        // and the field runs from 8 to 253, leaving a gap of 4.
        cancelWidth = std::ceil(cancelButton_->sizeThatFits(b.size).width) + 8;
        cancelButton_->setFrame(CGRectMake(b.size.width - cancelWidth - 4, 0, cancelWidth, b.size.height));
    }
    const double fieldWidth = b.size.width - 16 - (showsCancelButton_ ? cancelWidth : 0);
    // The max keeps a bar smaller than its margins from giving the field a negative size.
    field_->setFrame(CGRectMake(8, 8, std::max(0.0, fieldWidth), std::max(0.0, b.size.height - 16)));
}
