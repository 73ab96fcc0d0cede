#pragma once

#include <memory>

#include "app/UI/View/KZArtworkView.h"
#include "app/UI/View/KZUIImageView.h"
#include "app/UI/View/KZUILabel.h"
#include "platform/uikit/ui_collection_view.h"

// A cell of the share dialog's recent-contacts row: the person's picture, name and address, and a check
// or a plus as the person is a recipient or not. The dialog fills it.
class KZRecentContactsCollectionViewCell : public UICollectionViewCell {
public:
    static constexpr CGSize cellSize{96, 112};
    explicit KZRecentContactsCollectionViewCell(const CGRect& frame = CGRectMake(0, 0, cellSize.width, cellSize.height));

    bool contactSelected() const { return contactSelected_; }
    // Shows "icon-check" while selected, "icon-add" otherwise.
    void setContactSelected(bool selected);

    KZArtworkViewPtr profileArtworkView;
    std::shared_ptr<KZUILabel> nameLbl;
    std::shared_ptr<KZUILabel> emailLbl;
    std::shared_ptr<KZUIImageView> contactSelectionIndicatorImageView;

private:
    bool contactSelected_ = false;
};

using KZRecentContactsCollectionViewCellPtr = std::shared_ptr<KZRecentContactsCollectionViewCell>;
