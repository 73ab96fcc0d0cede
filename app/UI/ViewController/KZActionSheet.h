#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_action_sheet.h"

class KZActionSheet;

// The key of an item dictionary naming what the item does.
inline constexpr const char* KZActionSheetKey_Action = "action";

class KZActionSheetDelegate {
public:
    virtual ~KZActionSheetDelegate() = default;
    // The item of the button that closed the sheet: an element of objects, the cancel object, or
    // nothing for a close without a button.
    virtual void actionSheetDidSelectItem(KZActionSheet& sheet, const Value& item) = 0;
};

// A system action sheet over a list of item objects: one button per item, in order, and the cancel
// object's button last; the delegate hears the chosen item itself. An item dictionary with "animated"
// NO closes the sheet without animation. Main thread only; make it with std::make_shared.
class KZActionSheet : public NSObject, public UIActionSheetDelegate {
public:
    ~KZActionSheet() override;

    std::shared_ptr<KZActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::vector<Value>& objects() const { return objects_; }
    void setObjects(std::vector<Value> objects) { objects_ = std::move(objects); }
    const Value& cancelObject() const { return cancelObject_; }
    // None means no cancel button.
    void setCancelObject(Value object) { cancelObject_ = std::move(object); }

    // Each shows only while no sheet of this wrapper is up, and never without a view.
    void showFromRect(const CGRect& rect, const UIViewPtr& view);
    void showInView(const UIViewPtr& view);
    void showFromView(const UIViewPtr& view);
    // Closes the sheet with the cancel button, so the delegate hears the cancel object.
    void dismissAnimated(bool animated);
    bool isVisible() const { return sheet_ && sheet_->isVisible(); }
    // The system sheet while one is up (tests press its buttons).
    const UIActionSheetPtr& systemSheet() const { return sheet_; }

    void actionSheetWillDismissWithButtonIndex(UIActionSheet& sheet, long buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, long buttonIndex) override;

private:
    void setupActionSheet();
    Value objectFromButtonIndex(long buttonIndex) const;

    UIActionSheetPtr sheet_;
    std::weak_ptr<KZActionSheetDelegate> delegate_;
    std::string title_;
    std::vector<Value> objects_;
    Value cancelObject_;
    // The items the sheet on screen was built from: a tap reports what its button showed.
    std::vector<Value> shownObjects_;
    Value shownCancelObject_;
    bool dismissing_ = false;
};

using KZActionSheetPtr = std::shared_ptr<KZActionSheet>;
