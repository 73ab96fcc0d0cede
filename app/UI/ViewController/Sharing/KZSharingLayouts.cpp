// The share screens' layouts: the share dialog (also in invite mode), the authorisation prompt and the
// uploading sheet. Each builds its views, hands them to the owning screen and makes its root the view.
#include <algorithm>
#include <mutex>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/Sharing/KZAuthRequiredViewController.h"
#include "app/UI/ViewController/Sharing/KZShareViewController.h"
#include "app/UI/ViewController/Sharing/KZUploadingVideoViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_collection_view_layout.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_view_controller.h"

void KZRegisterSharingLayouts();

namespace {

// Lets the text wrap over as many lines as the frame holds, as zero means no limit. A caller that
// wants one line has to set that afterwards.
std::shared_ptr<KZUILabel> makeLabel(const UIViewPtr& parent, const CGRect& frame, const std::string& text, double size,
                                     const UIColorPtr& color, NSTextAlignment alignment = NSTextAlignmentLeft) {
    auto label = KZUILabelInView(parent, frame, text, size, color, alignment);
    label->setNumberOfLines(0);
    return label;
}

// Connects a tap to a method of the owning screen. The owner type is named at the calls so that
// the button's pointer, the owner and the method agree.
template <class Owner>
void onTap(const UIButtonPtr& button, const std::shared_ptr<Owner>& owner, void (Owner::*action)()) {
    // The screen holds its buttons and a button holds this handler. A strong pointer in the
    // handler would close that circle and keep the screen alive for good; with the weak one, a tap
    // after the screen is gone does nothing.
    std::weak_ptr<Owner> weak = owner;
    button->addTarget(owner, [weak, action](UIControl&, UIEvent*) {
        if (auto target = weak.lock()) ((*target).*action)();
    }, UIControlEventTouchUpInside);
}

// A channel's toggle: its name, grey when off and blue when on, in an outlined capsule, with the
// channel's glyph of the bundle before the name.
template <class Owner>
std::shared_ptr<KZUIButton> makeChannelButton(const UIViewPtr& parent, const CGRect& frame, const std::string& normal,
                                              const std::string& selected, const std::string& nameKey,
                                              const std::shared_ptr<Owner>& owner, void (Owner::*action)()) {
    auto button = std::make_shared<KZUIButton>(frame);
    button->setTitle(NSLocalizedString(nameKey), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithWhite(0.55, 1), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithRGBA(0, 0.48, 1, 1), UIControlStateSelected);
    button->titleLabel()->setFont(KZAppearanceManager::defaultFontWithSize(13));
    button->layer()->setBorderColor(UIColor::colorWithWhite(0.8, 1)->CGColor());
    button->layer()->setBorderWidth(1);
    // Half the height rounds the ends into semicircles: 16 for a button 32 high.
    button->layer()->setCornerRadius(frame.size.height / 2);
    button->setImage(UIImage::imageNamed(normal), UIControlStateNormal);
    button->setImage(UIImage::imageNamed(selected), UIControlStateSelected);
    constexpr double glyphGap = 4;
    // Moves the glyph 2 points left and the name 2 points right, which opens a gap of 4 between
    // them. Left and right insets cancel out, so the pair stays centred and neither is squeezed.
    button->setImageEdgeInsets(UIEdgeInsets{0, -glyphGap / 2, 0, glyphGap / 2});
    button->setTitleEdgeInsets(UIEdgeInsets{0, glyphGap / 2, 0, -glyphGap / 2});
    onTap<Owner>(button, owner, action);
    parent->addSubview(button);
    return button;
}

// The size a layout starts from: the form sheet's on the tablet and the screen's on the phone. A
// screen that reports no width yields 320 by 568, so the widths computed from it stay positive.
CGSize screenSizeForIdiom() {
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) return UIFormSheetSize;
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    return bounds.size.width > 0 ? bounds.size : CGSize{320, 568};
}

// Frames the container in white and puts the artwork inside it. The container needs its final size
// beforehand, because the picture is measured from its bounds: 110 by 82.5 with an inset of 3
// leaves 104 by 76.5.
KZArtworkViewPtr makeThumb(const UIViewPtr& container, double inset) {
    container->setBackgroundColor(UIColor::whiteColor());
    container->layer()->setBorderColor(UIColor::colorWithWhite(0.8, 1)->CGColor());
    container->layer()->setBorderWidth(1);
    const CGRect bounds = container->bounds();
    auto image = std::make_shared<KZArtworkView>(CGRectMake(inset, inset, bounds.size.width - 2 * inset, bounds.size.height - 2 * inset));
    image->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    container->addSubview(image);
    return image;
}

// Builds both the share dialog and the invitation, which differ in what is hidden and in one extra
// label. Positions are worked out for the starting size; the autoresizing masks then carry them to
// other widths and heights.
std::vector<NSObjectPtr> shareDialogLayout(const NSObjectPtr& owner, const ValueDictionary&, bool invite) {
    const CGSize size = screenSizeForIdiom();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto screen = std::dynamic_pointer_cast<KZShareViewController>(owner);
    // An owner of another class gets a bare root: nothing is assigned to it and its view is not
    // set.
    if (!screen) return {root};
    const double width = size.width;
    constexpr double recentHeight = 86;

    // The recent contacts row above the recipients.
    auto recent = std::make_shared<UIView>(CGRectMake(0, 0, width, recentHeight));
    recent->setBackgroundColor(UIColor::colorWithRGBA(0.96, 0.96, 0.97, 1));
    recent->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto flow = std::make_shared<UICollectionViewFlowLayout>();
    flow->setItemSize(CGSize{84, 78});
    flow->setMinimumInteritemSpacing(8);
    flow->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    // The row is 86 - 8 = 78 points high, exactly the height of an item, so the contacts form a
    // single line that scrolls sideways. Change the two heights together.
    screen->recentContactsCollectionView = std::make_shared<UICollectionView>(CGRectMake(8, 4, width - 16, recentHeight - 8), flow);
    screen->recentContactsCollectionView->setBackgroundColor(UIColor::clearColor());
    recent->addSubview(screen->recentContactsCollectionView);
    root->addSubview(recent);
    screen->recentContactsView = recent;

    // The recipients' token field, whose content holds the rest of the dialog.
    const double fieldTop = recentHeight;
    screen->tokenFieldView = WQTokenFieldView::create(CGRectMake(0, fieldTop, width, size.height - fieldTop));
    screen->tokenFieldView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(screen->tokenFieldView);

    // The content's y positions count from the token field's top, not the root's, so its height is
    // the screen's less the 86 points of the contacts row. It is handed over as mainContentView
    // and not added to a parent here.
    auto content = std::make_shared<UIView>(CGRectMake(0, 0, width, size.height - fieldTop));
    content->setBackgroundColor(UIColor::whiteColor());
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    screen->mainContentView = content;
    auto grey = UIColor::colorWithWhite(0.45, 1);

    // Channels, and the line naming whom the item was shared with below them.
    // Wide enough for the longest name beside its glyph.
    constexpr double channelWidth = 88, channelHeight = 32, channelGap = 8;
    // The buttons start at x 12, 108 and 204, each step being 88 + 8. The last one ends at 292 and
    // so fits a width of 320.
    double x = 12;
    screen->mailBtn = makeChannelButton<KZShareViewController>(content, CGRectMake(x, 8, channelWidth, channelHeight),
                                                               "sharedialog_mail_normal", "sharedialog_mail_selected", "SH_EMAIL",
                                                               screen, &KZShareViewController::mailBtnPressed);
    x += channelWidth + channelGap;
    screen->facebookBtn = makeChannelButton<KZShareViewController>(
        content, CGRectMake(x, 8, channelWidth, channelHeight), "sharedialog_facebook_normal", "sharedialog_facebook_selected",
        "SH_FACEBOOK", screen, &KZShareViewController::facebookBtnPressed);
    x += channelWidth + channelGap;
    screen->twitterBtn = makeChannelButton<KZShareViewController>(
        content, CGRectMake(x, 8, channelWidth, channelHeight), "sharedialog_twitter_normal", "sharedialog_twitter_selected",
        "SH_TWITTER", screen, &KZShareViewController::twitterBtnPressed);
    // The invitation keeps e-mail as its one visible channel. The other two buttons still exist,
    // so code that sets their state finds them.
    if (invite) {
        screen->facebookBtn->setHidden(true);
        screen->twitterBtn->setHidden(true);
    }
    constexpr double channelSize = 44;
    // The line starts at 8 + 32 + 4 = 44 and ends at 60, which leaves 12 points before the message
    // view.
    screen->sharedToLbl = makeLabel(content, CGRectMake(12, 8 + channelHeight + 4, width - 24, 16), "", 12, grey);
    screen->sharedToLbl->setNumberOfLines(1);

    // The message and the thumbnails beside it.
    constexpr double thumbArea = 110;
    // Comes to 8 + 44 + 20 = 72. It uses channelSize, not the 32-point height of the buttons, so a
    // change to channelHeight moves the line above but not the message.
    const double messageTop = 8 + channelSize + 20;
    constexpr double messageHeight = 150;
    // The 36 points are three margins of 12: left of the message, between message and thumbnails,
    // and right of the thumbnails. At a width of 320 the message spans 12 to 186 and the
    // thumbnails begin at 198.
    screen->messageTxtView = std::make_shared<UIPlaceholderTextView>(CGRectMake(12, messageTop, width - thumbArea - 36, messageHeight));
    screen->messageTxtView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Opaque: on the phone the message grows over the recipients and channels while it is edited.
    screen->messageTxtView->setBackgroundColor(UIColor::whiteColor());
    content->addSubview(screen->messageTxtView);

    const double thumbX = width - thumbArea - 12;
    screen->singleVideoThumbContainerView = std::make_shared<UIView>(CGRectMake(thumbX, messageTop, thumbArea, thumbArea * 0.75));
    // Keeps the thumbnails at the right edge while the message view takes up the change in width.
    screen->singleVideoThumbContainerView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    screen->singleVideoThumbImgView = makeThumb(screen->singleVideoThumbContainerView, 3);
    content->addSubview(screen->singleVideoThumbContainerView);
    // Sits at the same corner as the single thumbnail, so the two containers exclude each other.
    // The single one is visible at the start.
    screen->multipleVideosThumbContainerView = std::make_shared<UIView>(CGRectMake(thumbX, messageTop, thumbArea, thumbArea));
    screen->multipleVideosThumbContainerView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    screen->multipleVideosThumbContainerView->setHidden(true);
    // Pointers to the screen's own members, so the loop below fills them in directly. The order is
    // the stacking order: thumb3 is added first and lies at the bottom, thumb1 last and on top.
    UIViewPtr* containers[] = {&screen->thumb3ContainerView, &screen->thumb2ContainerView, &screen->thumb1ContainerView};
    KZArtworkViewPtr* images[] = {&screen->thumb3ImgView, &screen->thumb2ImgView, &screen->thumb1ImgView};
    // The three containers get the same frame, 90 by 67.5 at (10, 14), and so cover one another
    // exactly as they leave this loop.
    for (int i = 0; i < 3; ++i) {
        *containers[i] = std::make_shared<UIView>(CGRectMake(10, 14, thumbArea - 20, (thumbArea - 20) * 0.75));
        *images[i] = makeThumb(*containers[i], 3);
        screen->multipleVideosThumbContainerView->addSubview(*containers[i]);
    }
    content->addSubview(screen->multipleVideosThumbContainerView);
    if (invite) {
        // The stacked container is hidden already, so an invitation shows no thumbnails at all.
        screen->singleVideoThumbContainerView->setHidden(true);
        // Placed at 72 + 160 = 232, ten points under the message view, which ends at 222.
        screen->inviteAFriendOfferDescriptionLbl =
            makeLabel(content, CGRectMake(12, messageTop + 160, width - 24, 60), "", 14, grey);
    }
    // With e-mail off the sheet (navigation bar included) ends below the message view and the thumbnails.
    constexpr double navigationBarHeight = 44, bottomMargin = 12;
    // The sum is 44 + 86 + 72 + 150 + 12 = 364, where 150 is the taller of message and thumbnails.
    // It is computed from the same constants as the views, so that moving or resizing one of them
    // also moves the sheet's lower edge.
    screen->mailBtnDeselectedFormSheetHeight =
        navigationBarHeight + fieldTop + messageTop + std::max(messageHeight, thumbArea) + bottomMargin;

    // The keyboard's toolbar with its Done button.
    auto toolbar = std::make_shared<UIView>(CGRectMake(0, 0, width, 44));
    toolbar->setBackgroundColor(UIColor::colorWithRGBA(0.92, 0.92, 0.94, 1));
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Ends 8 points short of the right edge, and its flexible left margin keeps it there when the
    // keyboard's width differs from the dialog's.
    auto done = std::make_shared<KZUIButton>(CGRectMake(width - 80, 0, 72, 44));
    done->setTitle(NSLocalizedString("SH_DONE"), UIControlStateNormal);
    done->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateNormal);
    done->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    onTap<KZShareViewController>(done, screen, &KZShareViewController::toolbarDoneBtnPressed);
    toolbar->addSubview(done);
    screen->toolbar = toolbar;
    // As the message view's accessory the toolbar comes and goes with the keyboard while the
    // message is edited, and it needs no place in the root.
    screen->messageTxtView->setInputAccessoryView(toolbar);

    // Set last, when the screen's view members are filled, so that nothing reached through the
    // view finds them empty.
    screen->setView(root);
    return {root};
}

// The prompt has the popover's fixed size, so its frames need no autoresizing masks. As in the
// other layouts, a foreign owner gets a bare root.
std::vector<NSObjectPtr> authPromptLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    const CGSize size = KZAuthRequiredViewController::popoverSize;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
    root->setBackgroundColor(UIColor::whiteColor());
    auto prompt = std::dynamic_pointer_cast<KZAuthRequiredViewController>(owner);
    if (!prompt) return {root};
    prompt->iconImgView = std::make_shared<KZUIImageView>(CGRectMake(14, 16, 40, 40));
    root->addSubview(prompt->iconImgView);
    // The text starts 12 points right of the icon, which ends at x 54, and keeps a margin of 14 at
    // the right: 66 + width - 80 is width - 14.
    prompt->contentLbl = makeLabel(root, CGRectMake(66, 10, size.width - 80, 70), "", 14, UIColor::colorWithWhite(0.25, 1));
    // Anchored to the bottom: 38 points high and starting 52 above the edge, it leaves the same
    // margin of 14 below as at its sides.
    prompt->actionBtn = std::make_shared<KZUIButton>(CGRectMake(14, size.height - 52, size.width - 28, 38));
    prompt->actionBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    prompt->actionBtn->setNormalBackgroundColor(KZAppearanceManager::KZBlueColor());
    prompt->actionBtn->layer()->setCornerRadius(5);
    onTap<KZAuthRequiredViewController>(prompt->actionBtn, prompt, &KZAuthRequiredViewController::actionBtnPressed);
    root->addSubview(prompt->actionBtn);
    prompt->setView(root);
    return {root};
}

// Stacks a 16:9 thumbnail, the progress bar and a text area in one centred column. Nothing below
// the thumbnail has a fixed y, because its height follows the column's width.
std::vector<NSObjectPtr> uploadingSheetLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    const CGSize size = screenSizeForIdiom();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
    root->setBackgroundColor(UIColor::colorWithRGBA(0.94, 0.94, 0.96, 1));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto sheet = std::dynamic_pointer_cast<KZUploadingVideoViewController>(owner);
    if (!sheet) return {root};
    // At least 20 points stay free on each side, up to a column of 300. A width of 320 gives a
    // column of 280 at x 20; from 340 on the column stays 300 wide and just moves to the middle.
    const double column = std::min(300.0, size.width - 40), left = (size.width - column) / 2;
    sheet->videoThumbnailArtworkView = std::make_shared<KZArtworkView>(CGRectMake(left, 30, column, column * 9 / 16));
    sheet->videoThumbnailArtworkView->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    root->addSubview(sheet->videoThumbnailArtworkView);
    // Twelve points below the thumbnail: with a column of 280 the picture is 157.5 high and the
    // bar starts at 30 + 157.5 + 12 = 199.5.
    const double barTop = 30 + column * 9 / 16 + 12;
    sheet->uploadProgressView = std::make_shared<KZMediaItemTransferProgressView>(CGRectMake(left, barTop, column, 24));
    root->addSubview(sheet->uploadProgressView);
    auto grey = UIColor::colorWithWhite(0.35, 1);
    // Shared by all the labels, in their container's coordinates. Labels of one container
    // therefore lie on top of each other and none is hidden here, so the screen has to choose
    // which one is seen.
    const CGRect textFrame = CGRectMake(0, 0, column, 80);
    sheet->quickShareContainer = std::make_shared<UIView>(CGRectMake(left, barTop + 40, column, 80));
    sheet->turnOnQuickShareMessageLabel =
        makeLabel(sheet->quickShareContainer, textFrame, NSLocalizedString("UV_TURN_ON_QUICK_SHARE_MESSAGE"), 14, grey, NSTextAlignmentCenter);
    sheet->uploadingViaTextMessagingMessageLabel =
        makeLabel(sheet->quickShareContainer, textFrame, NSLocalizedString("UV_UPLOADING_VIA_TEXT_MESSAGING_MESSAGE"), 14, grey,
                  NSTextAlignmentCenter);
    root->addSubview(sheet->quickShareContainer);
    // Has the same frame as the quick-share container and is added after it, so it lies above it
    // when both are visible.
    sheet->enhanceAfterQuickShareContainer = std::make_shared<UIView>(CGRectMake(left, barTop + 40, column, 80));
    sheet->enhanceEnabledMessageLabel =
        makeLabel(sheet->enhanceAfterQuickShareContainer, textFrame, NSLocalizedString("UV_ENHANCE_ENABLED_MESSAGE"), 14, grey,
                  NSTextAlignmentCenter);
    sheet->enhanceDisabledHighQualityUploadSupportedMessageLabel =
        makeLabel(sheet->enhanceAfterQuickShareContainer, textFrame, NSLocalizedString("UV_ENHANCE_DISABLED_HQ_SUPPORTED_MESSAGE"), 14,
                  grey, NSTextAlignmentCenter);
    sheet->enhanceDisabledHighQualityUploadNotSupportedMessageLabel =
        makeLabel(sheet->enhanceAfterQuickShareContainer, textFrame, NSLocalizedString("UV_ENHANCE_DISABLED_HQ_NOT_SUPPORTED_MESSAGE"),
                  14, grey, NSTextAlignmentCenter);
    root->addSubview(sheet->enhanceAfterQuickShareContainer);
    sheet->setView(root);
    return {root};
}

}  // namespace

// Makes the layouts available under the names by which the screens' nibs are loaded, so it has to
// run before the first of those screens loads its view.
void KZRegisterSharingLayouts() {
    static std::once_flag once;
    // Repeated calls do nothing, and a caller on another thread waits until the first registration
    // has finished.
    std::call_once(once, [] {
        // The two dialog names lead to one function and differ in the invite flag alone, so a
        // change to the dialog's layout reaches the invitation too.
        UINib::registerNib("KZShareViewController",
                           [](const NSObjectPtr& owner, const ValueDictionary& options) { return shareDialogLayout(owner, options, false); });
        UINib::registerNib("KZInviteView",
                           [](const NSObjectPtr& owner, const ValueDictionary& options) { return shareDialogLayout(owner, options, true); });
        UINib::registerNib("KZAuthRequiredViewController", authPromptLayout);
        UINib::registerNib("KZUploadingVideoViewController", uploadingSheetLayout);
    });
}
