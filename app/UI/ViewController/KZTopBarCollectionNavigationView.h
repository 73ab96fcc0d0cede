#pragma once

#include <memory>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_view.h"

class KZTopBarCollectionNavigationView;

class KZTopBarCollectionNavigationViewDelegate {
public:
    virtual ~KZTopBarCollectionNavigationViewDelegate() = default;
    // The user moved to the group (none: the top level).
    virtual void topBarCollectionNavigationViewGroupDidChange(KZTopBarCollectionNavigationView& view,
                                                               const KZMediaItemGroupPtr& group) = 0;
};

inline const char* const KZTopBarCollectionNavigationViewLayoutName = "KZTopBarCollectionNavigationView";

// The bar naming the open collection, with a back button one level up.
class KZTopBarCollectionNavigationView : public UIView {
public:
    using UIView::UIView;

    const KZMediaItemGroupPtr& group() const { return group_; }
    // Stores the group and shows its name.
    void setGroup(const KZMediaItemGroupPtr& group);
    // setGroup, then tells the delegate.
    void updateGroup(const KZMediaItemGroupPtr& group);
    // The back button's action: up to the parent collection (the top level without one).
    void touchedBackButton(const UIButtonPtr& sender);

    std::shared_ptr<KZTopBarCollectionNavigationViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZTopBarCollectionNavigationViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Outlets.
    UILabelPtr titleLabel;
    UIButtonPtr backButton;

private:
    KZMediaItemGroupPtr group_;
    std::weak_ptr<KZTopBarCollectionNavigationViewDelegate> delegate_;
};

using KZTopBarCollectionNavigationViewPtr = std::shared_ptr<KZTopBarCollectionNavigationView>;
