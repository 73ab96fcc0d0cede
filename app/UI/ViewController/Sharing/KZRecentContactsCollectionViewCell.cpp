#include "app/UI/ViewController/Sharing/KZRecentContactsCollectionViewCell.h"

#include "app/AppearanceManager/KZAppearanceManager.h"

KZRecentContactsCollectionViewCell::KZRecentContactsCollectionViewCell(const CGRect& frame) : UICollectionViewCell(frame) {
    const double width = frame.size.width;
    profileArtworkView = std::make_shared<KZArtworkView>(CGRectMake((width - 56) / 2, 6, 56, 56));
    profileArtworkView->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    profileArtworkView->layer()->setCornerRadius(28);
    profileArtworkView->setClipsToBounds(true);
    contentView()->addSubview(profileArtworkView);
    contactSelectionIndicatorImageView = std::make_shared<KZUIImageView>(CGRectMake((width + 56) / 2 - 18, 44, 20, 20));
    contentView()->addSubview(contactSelectionIndicatorImageView);
    nameLbl = std::make_shared<KZUILabel>(CGRectMake(2, 66, width - 4, 20));
    nameLbl->setFont(KZAppearanceManager::defaultFontWithSize(13));
    nameLbl->setTextAlignment(NSTextAlignmentCenter);
    nameLbl->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(nameLbl);
    emailLbl = std::make_shared<KZUILabel>(CGRectMake(2, 86, width - 4, 18));
    emailLbl->setFont(KZAppearanceManager::defaultFontWithSize(10));
    emailLbl->setTextColor(UIColor::colorWithWhite(0.45, 1));
    emailLbl->setTextAlignment(NSTextAlignmentCenter);
    emailLbl->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(emailLbl);
    setContactSelected(false);
}

void KZRecentContactsCollectionViewCell::setContactSelected(bool selected) {
    contactSelected_ = selected;
    contactSelectionIndicatorImageView->setImage(UIImage::imageNamed(selected ? "icon-check" : "icon-add"));
}
