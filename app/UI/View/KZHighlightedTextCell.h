#pragma once

#include <map>
#include <memory>

#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_table_view_cell.h"

// A table cell whose text colour and image follow its state: highlighted (1), else selected (4), else
// normal (0). Highlighted and selected fall back to the normal image when they have none of their own.
class KZHighlightedTextCell : public UITableViewCell {
public:
    using UITableViewCell::UITableViewCell;

    // A null image removes the state's.
    void setImage(UIImagePtr image, UIControlState state);
    UIImagePtr imageForState(UIControlState state) const;
    // The views that follow the state; the cell's text label and image view unless a subclass says otherwise.
    virtual UILabelPtr labelToHighlight() { return textLabel(); }
    virtual UIImageViewPtr imageViewToHighlight() { return imageView(); }

    void setHighlighted(bool highlighted, bool animated) override;

private:
    std::map<UIControlState, UIImagePtr> imagesForStates_;
};

using KZHighlightedTextCellPtr = std::shared_ptr<KZHighlightedTextCell>;
