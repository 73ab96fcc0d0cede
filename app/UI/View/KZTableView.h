#pragma once

#include <memory>
#include <string>

#include "app/UI/View/KZUILabel.h"
#include "platform/uikit/ui_table_view.h"

// Who hears of taps on a table's no-content message.
class KZTableViewDelegate {
public:
    virtual ~KZTableViewDelegate() = default;
    virtual void onNoContentViewTapped() = 0;
};

// A table that can show a centred, tappable message while it has nothing to show.
class KZTableView : public UITableView {
public:
    using UITableView::UITableView;

    const std::string& noContentText() const { return noContentText_; }
    // A text shows the message view in the table; an empty one removes and forgets it (the label stays
    // for the next message view).
    void setNoContentText(const std::string& text);
    // The message view, made on first use.
    const UIViewPtr& noContentView();
    bool hasNoContentView() const { return noContentView_ != nullptr; }
    // The message's label, made once.
    const KZUILabelPtr& noContentLabel();
    std::shared_ptr<KZTableViewDelegate> kzDelegate() const { return kzDelegate_.lock(); }
    void setKzDelegate(std::weak_ptr<KZTableViewDelegate> delegate) { kzDelegate_ = std::move(delegate); }

    // After the table's own layout, the message is sized to its text and centred in the bounds.
    void layoutSubviews() override;

private:
    UIViewPtr noContentView_;
    KZUILabelPtr noContentLabel_;
    std::string noContentText_;
    std::weak_ptr<KZTableViewDelegate> kzDelegate_;
};

using KZTableViewPtr = std::shared_ptr<KZTableView>;
