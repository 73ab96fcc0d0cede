#pragma once

#include <memory>

#include "app/UI/View/KZArtworkView.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_table_view_cell.h"

inline const char* const KZPersonTableViewCellReuseIdentifier = "KZPersonTableViewCell";

// The row of a person: the picture and the name, in the selected-text colour while highlighted or
// selected. The name's colour as laid out is the normal colour.
class KZPersonTableViewCell : public UITableViewCell {
public:
    static std::shared_ptr<KZPersonTableViewCell> personCell();
    KZPersonTableViewCell();

    UILabelPtr nameLabel;
    KZArtworkViewPtr photoMediaItemArtworkView;

    void prepareForReuse() override;
    void setHighlighted(bool highlighted, bool animated) override;
    void setSelected(bool selected, bool animated) override;
    // No text, the normal colour, no picture.
    void reset();

private:
    UIColorPtr normalColor_;
    UIColorPtr highlightedOverColor_;
};

using KZPersonTableViewCellPtr = std::shared_ptr<KZPersonTableViewCell>;
