#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_appearance.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_view.h"

enum UITableViewCellStyle : int {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1 = 1,
    UITableViewCellStyleValue2 = 2,
    UITableViewCellStyleSubtitle = 3,
};

enum UITableViewCellSelectionStyle : int {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
    UITableViewCellSelectionStyleDefault = 3,
};

enum UITableViewCellAccessoryType : int {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator = 1,
    UITableViewCellAccessoryDetailDisclosureButton = 2,
    UITableViewCellAccessoryCheckmark = 3,
};

// A row of a table: a content view holding an image view, a text label and (except in the default
// style) a detail label, each made on first use. Highlighting and selecting a cell whose selection
// style is not none highlight its labels and image view.
class UITableViewCell : public UIView {
public:
    UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);
    explicit UITableViewCell(const CGRect& frame);
    explicit UITableViewCell(const NSCoder& coder);

    UITableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const UIViewPtr& contentView() const { return contentView_; }
    const UILabelPtr& textLabel();
    // Null in the default style.
    const UILabelPtr& detailTextLabel();
    const UIImageViewPtr& imageView();

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type) {
        accessoryType_ = type;
        setNeedsLayout();
        setNeedsDisplay();
    }
    const UIViewPtr& accessoryView() const { return accessoryView_; }
    void setAccessoryView(UIViewPtr view);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { selectionStyle_ = style; }
    const UIViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(UIViewPtr view);
    const UIViewPtr& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(UIViewPtr view) { selectedBackgroundView_ = std::move(view); }

    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    // Called before a reused cell is handed out again.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;
    // A check mark accessory is drawn in the tint colour at the right end.
    void drawRect(const CGRect& rect) override;

private:
    void commonInit();
    void showHighlight();

    UITableViewCellStyle style_ = UITableViewCellStyleDefault;
    std::string reuseIdentifier_;
    UIViewPtr contentView_;
    UILabelPtr textLabel_;
    UILabelPtr detailTextLabel_;
    UIImageViewPtr imageView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
    UIViewPtr accessoryView_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleDefault;
    UIViewPtr backgroundView_;
    UIViewPtr selectedBackgroundView_;
    bool highlighted_ = false;
    bool selected_ = false;
};

using UITableViewCellPtr = std::shared_ptr<UITableViewCell>;

// The header or footer of a table section: a content view with a text label. Its tint comes from the
// class's appearance proxy when set there before it was made.
class UITableViewHeaderFooterView : public UIView {
public:
    explicit UITableViewHeaderFooterView(std::string reuseIdentifier = "");
    static const UIAppearanceProxyPtr& appearance();

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const UIViewPtr& contentView() const { return contentView_; }
    const UILabelPtr& textLabel() const { return textLabel_; }
    void layoutSubviews() override;

private:
    std::string reuseIdentifier_;
    UIViewPtr contentView_;
    UILabelPtr textLabel_;
};

using UITableViewHeaderFooterViewPtr = std::shared_ptr<UITableViewHeaderFooterView>;
