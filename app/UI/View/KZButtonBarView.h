#pragma once

#include <memory>
#include <optional>

#include "platform/uikit/ui_view.h"

// A bar that lines its visible subviews up in a centred row: each at least its fitted size, spaced by
// buttonSpacing while the row fits, closer when it would not, and shrunk evenly (spaced by
// minimumButtonSpacing) when even the buttons alone are wider than the bar.
class KZButtonBarView : public UIView {
public:
    using UIView::UIView;

    // None counts as 0.
    const std::optional<double>& buttonSpacing() const { return buttonSpacing_; }
    void setButtonSpacing(std::optional<double> spacing) { buttonSpacing_ = spacing; setNeedsLayout(); }
    const std::optional<double>& minimumButtonSpacing() const { return minimumButtonSpacing_; }
    void setMinimumButtonSpacing(std::optional<double> spacing) { minimumButtonSpacing_ = spacing; setNeedsLayout(); }

    void layoutSubviews() override;

private:
    bool isPerformingSubviewsLayout_ = false;
    std::optional<double> buttonSpacing_;
    std::optional<double> minimumButtonSpacing_;
};

using KZButtonBarViewPtr = std::shared_ptr<KZButtonBarView>;
