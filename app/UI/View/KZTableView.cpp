/*
 * Lays a message over a table and reports taps on it to a weakly held delegate. Setting a text
 * makes the message view, adds it and asks for layout, which does the sizing and centring; an
 * empty text drops the view but keeps the label for reuse.
 */
#include "app/UI/View/KZTableView.h"

#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_text.h"

void KZTableView::setNoContentText(const std::string& text) {
    noContentText_ = text;
    if (!text.empty()) {
        // Called for its effect: it fills noContentView_, which is added below.
        noContentView();
        noContentLabel()->setText(text);
        addSubview(noContentView_);
        setNeedsLayout();
    } else if (noContentView_) {
        noContentView_->removeFromSuperview();
        noContentView_ = nullptr;
    }
}

const KZUILabelPtr& KZTableView::noContentLabel() {
    if (!noContentLabel_) {
        noContentLabel_ = std::make_shared<KZUILabel>();
        noContentLabel_->setTextAlignment(NSTextAlignmentCenter);
        noContentLabel_->setLineBreakMode(NSLineBreakByWordWrapping);
        noContentLabel_->setNumberOfLines(0);
        noContentLabel_->setBackgroundColor(UIColor::clearColor());
    }
    return noContentLabel_;
}

const UIViewPtr& KZTableView::noContentView() {
    if (!noContentView_) {
        noContentView_ = std::make_shared<UIView>();
        noContentView_->addSubview(noContentLabel());
        // The table owns the view, the view its recognizer and the recognizer this handler, so a
        // strong pointer would keep the table alive for good.
        std::weak_ptr<KZTableView> table = std::static_pointer_cast<KZTableView>(shared_from_this());
        noContentView_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([table](UIGestureRecognizer&) {
            auto self = table.lock();
            if (!self) return;
            if (auto delegate = self->kzDelegate()) delegate->onNoContentViewTapped();
        }));
    }
    return noContentView_;
}

void KZTableView::layoutSubviews() {
    UITableView::layoutSubviews();
    if (!noContentView_) return;
    const CGRect b = bounds();
    const KZUILabelPtr& label = noContentLabel();
    // The text wraps within the table's bounds. The label may be empty because noContentView() can
    // make the view before a text is set.
    const CGSize size = label->text().empty()
                            ? CGSizeZero
                            : UITextSizeWithFont(label->text(), *label->font(), b.size, label->lineBreakMode());
    label->setFrame(CGRect{CGPointZero, size});
    noContentView_->setFrame(label->frame());
    noContentView_->setCenter(CGPointMake(b.size.width / 2, b.size.height / 2));
}
