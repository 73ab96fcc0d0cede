/*
 * Lays out one recent contact as a column: the picture on top, a badge at its edge and two centred
 * text lines below. The constructor builds the views once at fixed heights, taking only the width
 * from the frame, and ends in the unselected look. Later changes go through setContactSelected,
 * which keeps the flag, the badge picture and the ring in step.
 */
#include "app/UI/ViewController/Sharing/KZRecentContactsCollectionViewCell.h"

#include "app/AppearanceManager/KZAppearanceManager.h"

KZRecentContactsCollectionViewCell::KZRecentContactsCollectionViewCell(const CGRect& frame) : UICollectionViewCell(frame) {
    const double width = frame.size.width;
    // The avatar, the name and the address stacked within the row's height.
    constexpr double avatar = 44;
    profileArtworkView = std::make_shared<KZArtworkView>(CGRectMake((width - avatar) / 2, 4, avatar, avatar));
    profileArtworkView->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    profileArtworkView->layer()->setCornerRadius(avatar / 2);
    profileArtworkView->layer()->setBorderColor(UIColor::colorWithRGBA(0, 0.48, 1, 1)->CGColor());
    profileArtworkView->setClipsToBounds(true);
    contentView()->addSubview(profileArtworkView);
    // At the default width of 96 the picture spans x 26 to 70 and the badge x 54 to 72, so the
    // badge covers the picture's lower right corner. It is added after the picture to lie on top.
    contactSelectionIndicatorImageView = std::make_shared<KZUIImageView>(CGRectMake((width + avatar) / 2 - 16, 30, 18, 18));
    contentView()->addSubview(contactSelectionIndicatorImageView);
    nameLbl = std::make_shared<KZUILabel>(CGRectMake(2, 50, width - 4, 16));
    nameLbl->setFont(KZAppearanceManager::defaultFontWithSize(13));
    nameLbl->setTextAlignment(NSTextAlignmentCenter);
    nameLbl->setBackgroundColor(UIColor::clearColor());
    nameLbl->setClipsToBounds(true);
    contentView()->addSubview(nameLbl);
    emailLbl = std::make_shared<KZUILabel>(CGRectMake(2, 66, width - 4, 12));
    emailLbl->setFont(KZAppearanceManager::defaultFontWithSize(10));
    emailLbl->setTextColor(UIColor::colorWithWhite(0.45, 1));
    emailLbl->setTextAlignment(NSTextAlignmentCenter);
    emailLbl->setBackgroundColor(UIColor::clearColor());
    emailLbl->setClipsToBounds(true);
    contentView()->addSubview(emailLbl);
    // Has to come after both image views are built, as it uses them without a null check.
    setContactSelected(false);
}

void KZRecentContactsCollectionViewCell::setContactSelected(bool selected) {
    contactSelected_ = selected;
    contactSelectionIndicatorImageView->setImage(UIImage::imageNamed(selected ? "icon-check" : "icon-add"));
    // A chosen contact's avatar is ringed, also where the indicator pictures are missing.
    profileArtworkView->layer()->setBorderWidth(selected ? 2 : 0);
}
