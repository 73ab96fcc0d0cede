#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/UI/View/KZButtonWithCheckmark.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_switch.h"
#include "platform/uikit/ui_view_controller.h"

// The pieces the settings layouts are built of: a page (a grey view holding a scroll view over a
// content view that grows as rows are added), section headers, rows of a label and a switch, rows of
// check-mark choices and plain button rows. Rows are 44 points high and white, as in a grouped table.
class KZSettingsLayout {
public:
    static constexpr double kRowHeight = 44;

    // A page of the width (the phone's 320 or the tablet page's 416); its views go to the outlets.
    explicit KZSettingsLayout(double width);

    const UIViewPtr& root() const { return root_; }
    const UIScrollViewPtr& scrollView() const { return scrollView_; }
    const UIViewPtr& content() const { return content_; }
    double width() const { return width_; }
    // Where the next piece goes in the content.
    double y() const { return y_; }

    // A grey header over the next rows (the key's text); a gap of 8 points goes before it.
    std::shared_ptr<KZUILabel> header(const std::string& key);
    // A grey note of one or more lines under the rows (text as given).
    std::shared_ptr<KZUILabel> note(const std::string& text, double height = 36);
    // A row of a title (the key's text) and a switch at its right end, added to the parent (the
    // content unless given); the switch.
    UISwitchPtr switchRow(const std::string& key, const UIViewPtr& parent = nullptr);
    // A check-mark choice whose title is the text.
    KZButtonWithCheckmarkPtr checkRow(const std::string& title);
    // A row that is a button titled with the key's text, its action (when given) run on touch-up while the
    // owner lives.
    std::shared_ptr<KZUIButton> buttonRow(const std::string& key, const NSObjectPtr& owner, std::function<void()> action);
    // A row of a title (the key's text) and a value label at its right end; the value label.
    std::shared_ptr<KZUILabel> valueRow(const std::string& key);
    // A container for rows that can be dimmed as one; rows added with it as parent go inside.
    UIViewPtr group(double rows);
    void gap(double points) { y_ += points; }
    // Gives the content its final height (what the rows took plus a bottom margin).
    void finish();

private:
    UIViewPtr row(const UIViewPtr& parent);
    std::shared_ptr<KZUILabel> rowTitle(const UIViewPtr& row, const std::string& text, double right);

    double width_;
    double y_ = 0;
    UIViewPtr root_;
    UIScrollViewPtr scrollView_;
    UIViewPtr content_;
};

// Wires a control's event to an action run while the owner lives.
void KZSettingsWire(const UIControlPtr& control, const NSObjectPtr& owner, UIControlEvents events, std::function<void()> action);
