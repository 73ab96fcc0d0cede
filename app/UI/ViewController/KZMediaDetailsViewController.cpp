/*
 * Shows the details of one media entity, an item or a group, with a button for each action the
 * rules allow. Loading first fills the outlets from the layouts, then writes the rows and builds
 * the buttons, and finally marks the entity as watched. A tap finds its action through the
 * button's address and runs the stored block. Some actions close the sheet through dismissThen and
 * go on from the screen below, while others run with the sheet still in place; many report their
 * end through callCompletion. The blocks hold the sheet weakly, since the sheet itself owns the
 * buttons that hold them.
 */
#include "app/UI/ViewController/KZMediaDetailsViewController.h"

#include <cmath>

#include "app/Categories/NSString+KZ.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_bar_button_item.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"

namespace {
constexpr unsigned kSearchResultTrigger = 15;
constexpr unsigned kRemoveFromSharingVariant = 1024;
constexpr int kDarkImageStyle = 1;

// The image map is keyed by the number of the control state, 0 for normal and 1 for highlighted,
// which is how updateUIForActionButtons looks the names up. An image base of "icon-multi-share"
// gives "icon-multi-share-normal" and "icon-multi-share-highlight", so both images must exist
// under these names.
KZMediaDetailsViewController::ActionDescription action(const std::string& titleKey, const std::string& imageBase,
                                                       std::function<void(const UIButtonPtr&)> block) {
    return {NSLocalizedString(titleKey), {{0, imageBase + "-normal"}, {1, imageBase + "-highlight"}}, std::move(block)};
}

// A new button with the template's looks: its frame, fonts, colours, images and insets.
std::shared_ptr<KZUIButton> buttonLike(const KZUIButton& model) {
    auto button = std::make_shared<KZUIButton>(model.frame());
    button->setBackgroundColor(model.backgroundColor());
    button->setContentHorizontalAlignment(model.contentHorizontalAlignment());
    button->setContentEdgeInsets(model.contentEdgeInsets());
    button->setTitleEdgeInsets(model.titleEdgeInsets());
    button->setImageEdgeInsets(model.imageEdgeInsets());
    button->setTitleLabelPosition(model.titleLabelPosition());
    // The cast lets titleLabel() and layer() be called on the const model. The font and the corner
    // radius are read through it and nothing is written.
    auto& mutableModel = const_cast<KZUIButton&>(model);
    button->titleLabel()->setFont(mutableModel.titleLabel()->font());
    for (UIControlState state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled}) {
        // A state for which the model has no colour or background image is skipped, so the new
        // button keeps its own default there.
        if (auto color = model.titleColorForState(state)) button->setTitleColor(color, state);
        if (auto image = model.backgroundImageForState(state)) button->setBackgroundImage(image, state);
    }
    button->layer()->setCornerRadius(mutableModel.layer()->cornerRadius());
    return button;
}
}  // namespace

std::shared_ptr<KZMediaDetailsViewController> KZMediaDetailsViewController::mediaDetailsViewControllerWithMediaEntity(
    const KZMediaEntityPtr& entity) {
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad)
        return std::make_shared<KZMediaDetailsViewController_iPad>(entity);
    return std::make_shared<KZMediaDetailsViewController_iPhone>(entity);
}

KZMediaDetailsViewController::KZMediaDetailsViewController(KZMediaEntityPtr entity)
    : KZModalPresentationFormSheetViewController(KZMediaDetailsViewControllerLayoutName), mediaEntity_(std::move(entity)) {
    // The base class has been given the layout's name by now, and the layout must be registered
    // before the view is loaded from that name.
    KZRegisterMediaDetailsLayouts();
}

KZMediaItemPtr KZMediaDetailsViewController::mediaItem() const { return KZMediaEntityUIUtils::mediaItem(mediaEntity_); }
KZMediaItemGroupPtr KZMediaDetailsViewController::mediaItemGroup() const { return KZMediaEntityUIUtils::mediaItemGroup(mediaEntity_); }

const std::vector<KZDevicePtr>& KZMediaDetailsViewController::selectedDevices() {
    // The list is worked out on first use and then kept, so later calls return the stored list
    // instead of asking again. Both the delete rule and the delete action read it from here.
    if (!selectedDevices_) selectedDevices_ = KZMediaEntityUIUtils::devicesForMediaEntity(mediaEntity_);
    return *selectedDevices_;
}

// From a const method shared_from_this gives a pointer to const, while callers need an ordinary
// view controller, hence the cast. Like weakSelf, this needs the sheet to be owned by a shared_ptr
// already, so neither can be used in the constructor.
UIViewControllerPtr KZMediaDetailsViewController::screen() const {
    return std::const_pointer_cast<UIViewController>(std::static_pointer_cast<const UIViewController>(shared_from_this()));
}

std::weak_ptr<KZMediaDetailsViewController> KZMediaDetailsViewController::weakSelf() {
    return std::static_pointer_cast<KZMediaDetailsViewController>(shared_from_this());
}

// Runs the completion, if there is one, and does nothing else: the sheet is not closed here. The
// Done button passes true. Actions that wait for a result pass whether it succeeded, and those
// that end at once pass false.
void KZMediaDetailsViewController::callCompletion(bool flag) {
    if (completion_) completion_(nullptr, flag);
}

void KZMediaDetailsViewController::viewDidLoad() {
    KZModalPresentationFormSheetViewController::viewDidLoad();
    // The sheet starts below its navigation bar.
    setEdgesForExtendedLayout(UIRectEdgeNone);
    // This order matters. loadSubviews sets the labels, the template button and the containers,
    // and updateUIForInitialLoad skips each of them that is null, so running it first would leave
    // empty rows and no action buttons without any error.
    loadSubviews();
    updateUIForInitialLoad();
    markMediaEntityAsWatched();
}

void KZMediaDetailsViewController::loadSubviews() {
    auto owner = shared_from_this();
    const std::pair<const char*, UIViewPtr> subviews[] = {{KZMediaDetailsSubviewLayoutName, mediaDetailsContainerView},
                                                          {KZMediaDetailsActionButtonsSubviewLayoutName, actionButtonsContainerView}};
    for (const auto& [name, container] : subviews) {
        // Loading comes before the container check because the layout also sets outlets on the
        // owner. With a missing container the labels and the template button are still set, though
        // their view is not shown.
        auto view = KZNibUtils::topLevelViewFromNib(name, owner);
        if (!view || !container) continue;
        // The layout's own size gives way to the container's. The rows are built 330 wide, for
        // example, and become 300 wide on the phone.
        view->setFrame(CGRectMake(0, 0, container->frame().size.width, container->frame().size.height));
        container->addSubview(view);
    }
    if (!mediaCollectionViewCellContainerView) return;
    const CGRect tileFrame = CGRectMake(0, 0, mediaCollectionViewCellContainerView->frame().size.width,
                                        mediaCollectionViewCellContainerView->frame().size.height);
    // A group is tried first, and an entity that is neither a group nor an item leaves the tile's
    // container empty.
    if (auto group = mediaItemGroup()) {
        auto tile = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(
            KZMediaItemCellFromNib(kMediaItemGroupTileCollectionViewCellReuseIdentifier));
        if (!tile) return;
        tile->setFrame(tileFrame);
        mediaCollectionViewCellContainerView->addSubview(tile);
        tile->setGroup(group);
        if (tile->statusView) tile->statusView->setHidden(true);
        tileCell_ = tile;
    } else if (mediaItem()) {
        auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(
            KZMediaItemCellFromNib(kMediaItemTileCollectionViewCellReuseIdentifier));
        if (!tile) return;
        // The frame has to be set before configureItemTile, which takes the size of the covering
        // button and the place of the progress bar from it.
        tile->setFrame(tileFrame);
        mediaCollectionViewCellContainerView->addSubview(tile);
        configureItemTile(tile);
        tileCell_ = tile;
    }
}

// Run this once per tile: each call moves the call-to-action button down again and adds another
// covering button.
void KZMediaDetailsViewController::configureItemTile(const std::shared_ptr<KZMediaItemTileCollectionViewCell>& tile) {
    auto item = mediaItem();
    tile->setMediaItem(item);
    if (tile->statusView) tile->statusView->setHidden(true);
    auto self = weakSelf();
    auto button = tile->callToActionButton;
    // For an item that is not ready in the cloud the call-to-action button is left as the tile set
    // it up, with no block attached here. The covering button below is added all the same.
    if (button && !KZMediaItemUIUtils::isMediaItemNotReadyInCloud(item)) {
        std::optional<std::string> imageName, text;
        KZMediaItemUIUtils::callToActionImage(&imageName, &text, item, UIControlStateNormal);
        tile->updateCallToActionButton(imageName ? UIImage::imageNamed(*imageName) : nullptr, text.value_or(""));
        // The status view was hidden above, so the button moves down by the height of its
        // background: 20 points for a background 20 high, and none when there is no background.
        const double shift = tile->statusViewBackgroundImageView ? tile->statusViewBackgroundImageView->frame().size.height : 0;
        button->setFrame(CGRectOffset(button->frame(), 0, shift));
        std::optional<std::string> highlighted;
        KZMediaItemUIUtils::callToActionImage(&highlighted, nullptr, item, UIControlStateHighlighted);
        if (highlighted) button->setImage(UIImage::imageNamed(*highlighted), UIControlStateHighlighted);
        button->setHidden(false);
        tile->callToActionButtonTouchUpInsideBlock = [self](const UIButtonPtr&) {
            if (auto sheet = self.lock()) sheet->performCallToAction();
        };
    }
    // A tap anywhere else on the tile plays from the start.
    auto parent = button && button->superview() ? button->superview() : UIViewPtr(tile);
    auto whole = std::make_shared<UIButton>(CGRectMake(0, 0, tile->frame().size.width, tile->frame().size.height));
    whole->setBackgroundColor(UIColor::clearColor());
    whole->addAction(
        [self](UIControl&, UIEvent*) {
            if (auto sheet = self.lock()) sheet->touchedMediaItemTileCollectionViewCellButton();
        },
        UIControlEventTouchUpInside);
    // The covering button lies below the call-to-action button, which therefore still receives its
    // own taps. Added on top, it would take them all.
    if (button && button->superview() == parent) parent->insertSubviewBelowSubview(whole, button);
    else parent->addSubview(whole);
    if (auto progress = tile->transferProgressView) {
        const CGRect frame = progress->frame();
        // The bar is stretched along the tile's bottom edge: in a tile 140 high, a bar 4 high is
        // placed at y 136. It then goes under the covering button, so a tap on it also starts
        // playback.
        progress->setFrame(CGRectMake(0, tile->frame().size.height - frame.size.height, tile->frame().size.width, frame.size.height));
        if (progress->superview() == parent) parent->insertSubviewBelowSubview(progress, whole);
    }
}

void KZMediaDetailsViewController::updateUIForInitialLoad() {
    // The content size has to be set before the action buttons are built, because the tablet adds
    // the growth of the button column to it and the phone keeps its width.
    if (scrollView) scrollView->setContentSize(scrollView->frame().size);
    setTitle(KZMediaEntityUIUtils::nameForMediaEntity(mediaEntity_).value_or(""));
    updateDetailRows();
    updateUIForActionButtons();
    // buttonLike does not copy the hidden flag, so hiding the template has no effect on the
    // buttons made from it.
    if (templateActionButton) templateActionButton->setHidden(true);
    auto self = weakSelf();
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, [self](UIBarButtonItem&) {
        if (auto sheet = self.lock()) sheet->touchedDoneButton();
    }));
}

void KZMediaDetailsViewController::updateDetailRows() {
    const std::string notAvailable = NSLocalizedString("SH_NOT_AVAILABLE");
    auto item = mediaItem();
    if (dateLabel) {
        const std::string date = KZMediaEntityUIUtils::formattedLibraryInsertionDateForMediaEntity(mediaEntity_).value_or("");
        dateLabel->setText(date.empty() ? notAvailable : date);
    }
    // A size or duration of zero counts as unknown and shows the "not available" text. A group has
    // no item, so it gets that text in both rows and no source image.
    if (sizeLabel)
        sizeLabel->setText(item && item->assetFileSize() != 0 ? KZMediaItemUIUtils::formattedSizeForMediaItem(item) : notAvailable);
    if (durationLabel)
        durationLabel->setText(item && item->playbackDuration() != 0.0 ? stringFromTimeInterval(item->playbackDuration()) : notAvailable);
    if (deviceSourceImageView)
        deviceSourceImageView->setImage(item ? KZMediaItemUIUtils::deviceSourceImageForMediaItem(item, kDarkImageStyle) : nullptr);
}

void KZMediaDetailsViewController::updateUIForActionButtons() {
    actionButtonActions_.clear();
    actionButtons_.clear();
    if (!templateActionButton || !actionButtonsContainerView) return;
    // The template gives x, width and height, while y comes from the running offset. With a height
    // of 40 and no spacing, the buttons start at 0, 40 and 80.
    const CGRect model = templateActionButton->frame();
    const double spacing = actionButtonVerticalSpacing_.value_or(0);
    double offset = 0;
    auto self = weakSelf();
    for (auto& description : availableActions()) {
        auto button = buttonLike(*templateActionButton);
        button->setFrame(CGRectMake(model.origin.x, offset, model.size.width, model.size.height));
        button->setTitle(description.title, UIControlStateNormal);
        for (UIControlState state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled}) {
            auto found = description.images.find(static_cast<int>(state));
            if (found != description.images.end()) button->setImage(UIImage::imageNamed(found->second), state);
        }
        button->addAction(
            [self](UIControl& control, UIEvent*) {
                auto sheet = self.lock();
                // The control passed in is the button this action was added to, so the static cast
                // back to UIButton holds.
                if (sheet) sheet->touchedActionButton(std::static_pointer_cast<UIButton>(control.shared_from_this()));
            },
            UIControlEventTouchUpInside);
        // The description is moved into the map, so its title and images must have been used
        // before this point. The key is a bare address, which stays valid because actionButtons_
        // keeps the button alive.
        actionButtonActions_[button.get()] = std::move(description);
        actionButtonsContainerView->addSubview(button);
        actionButtons_.push_back(button);
        offset += model.size.height + spacing;
    }
    // The column grows when needed but does not shrink. Three buttons of 40 need 120 points: the
    // phone's column starts at 0, so delta is 120, and the tablet's starts at 44, so delta is 76.
    // One button on the tablet gives -4 and changes nothing. Any spacing after the last button is
    // counted too.
    const double delta = offset - actionButtonsContainerView->frame().size.height;
    if (delta > 0) {
        CGRect frame = actionButtonsContainerView->frame();
        frame.size.height += delta;
        actionButtonsContainerView->setFrame(frame);
        updatedActionButtonsContainerViewByHeightDelta(delta);
    }
}

void KZMediaDetailsViewController::touchedActionButton(const UIButtonPtr& button) {
    // A button that is not in the map, or whose action has no block, is ignored.
    auto found = actionButtonActions_.find(button.get());
    if (found != actionButtonActions_.end() && found->second.touchedBlock) found->second.touchedBlock(button);
}

void KZMediaDetailsViewController::touchedDoneButton() { callCompletion(true); }

void KZMediaDetailsViewController::touchedMediaItemTileCollectionViewCellButton() { playMediaItem(false); }

void KZMediaDetailsViewController::markMediaEntityAsWatched() {
    if (KZMediaActionUtils::canPerformMarkWatchedActionWithItems({mediaEntity_}))
        KZMediaActionUtils::performMarkWatchedAction({mediaEntity_});
}

void KZMediaDetailsViewController::performCallToAction() {
    auto item = mediaItem();
    // State 1 resumes playback, state 2 plays from the start and state 3 opens the share flow. Any
    // other state does nothing.
    switch (KZMediaItemUIUtils::callToActionStateForMediaItem(item)) {
    case 1: playMediaItem(true); break;
    case 2: playMediaItem(false); break;
    case 3: {
        auto presenting = presenter();
        // Unlike the share button in availableActions, this path does not close the sheet first
        // and passes no completion, so the sheet hears nothing about the outcome.
        if (auto& share = KZBrowsingActionFlows::shared().performShareAction) share(actionSet(), nullptr, presenting, trackingInfo(), nullptr);
        break;
    }
    default: break;
    }
}

UIViewControllerPtr KZMediaDetailsViewController::presenter() const {
    // When the sheet sits in a navigation controller, that controller is the one being presented,
    // so its presenter is asked first. The result is null when nothing presented either of them.
    if (auto navigation = navigationController())
        if (auto presenting = navigation->presentingViewController()) return presenting;
    return presentingViewController();
}

void KZMediaDetailsViewController::dismissThen(std::function<void(const UIViewControllerPtr& presenter)> block) {
    // The presenter is looked up before dismissal, because the link to it is gone afterwards. The
    // block then runs when the animation has finished, or at once with a null presenter when there
    // is nobody to dismiss the sheet, so blocks must cope with null.
    auto presenting = presenter();
    auto run = [presenting, block = std::move(block)] { block(presenting); };
    if (presenting) presenting->dismissViewControllerAnimated(true, run);
    else run();
}

void KZMediaDetailsViewController::playMediaItem(bool resume) {
    auto item = mediaItem();
    if (!item) return;
    // The context is read while the sheet is still on screen. The block below captures the item,
    // the flag and this context but not the sheet, so playback starts even if the sheet has been
    // destroyed by then.
    const ValueDictionary context = firstAvailableUIContextInfo(screen());
    dismissThen([item, resume, context](const UIViewControllerPtr& presenting) {
        KZEventTracker::sharedTracker()->beginVideoPlayWithTrigger(kSearchResultTrigger, context, item);
        if (auto& show = KZBrowsingActionFlows::shared().showPlayerViewControllerForMediaItem) show(item, resume, presenting);
    });
}

ValueDictionary KZMediaDetailsViewController::trackingInfo() const {
    return {{KZDeviceTrackingUIContextInfoKey, Value(firstAvailableUIContextInfo(screen()))},
            {KZDeviceTrackingTriggerKey, Value(static_cast<long long>(kSearchResultTrigger))}};
}

std::shared_ptr<KZMediaEntityActionSet> KZMediaDetailsViewController::actionSet() const {
    return KZMediaEntityActionSet::actionSetWithEntities({mediaEntity_});
}

std::vector<KZMediaDetailsViewController::ActionDescription> KZMediaDetailsViewController::availableActions() {
    using Rules = KZMediaActionUtils;
    // The rules are asked while the list is being built, and the order in which actions are added
    // is the order of the buttons on screen.
    const Rules::Entities one{mediaEntity_};
    auto self = weakSelf();
    auto item = mediaItem();
    auto group = mediaItemGroup();
    // Each block runs on the sheet while it lives.
    auto on = [self](std::function<void(KZMediaDetailsViewController&, const UIButtonPtr&)> body) {
        return [self, body = std::move(body)](const UIButtonPtr& button) {
            if (auto sheet = self.lock()) body(*sheet, button);
        };
    };
    // For actions that run without closing the sheet: they report false straight after starting,
    // without waiting for the work to end.
    auto finish = [self](bool flag) {
        if (auto sheet = self.lock()) sheet->callCompletion(flag);
    };
    std::vector<ActionDescription> actions;

    if (Rules::canPerformShareActionWithItems(one))
        actions.push_back(action("MI_POPUP_SHARE", "icon-multi-share", on([](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
            // The action set and the tracking data are collected before the sheet closes, since
            // tracking depends on the screen it is shown on. The weak pointer means that the
            // completion is skipped if the sheet no longer exists when sharing ends.
            auto set = sheet.actionSet();
            auto tracking = sheet.trackingInfo();
            auto self = sheet.weakSelf();
            sheet.dismissThen([set, tracking, self](const UIViewControllerPtr& presenting) {
                auto& share = KZBrowsingActionFlows::shared().performShareAction;
                if (!share) return;
                share(set, nullptr, presenting, tracking, [self](bool finished) {
                    if (auto sheet = self.lock()) sheet->callCompletion(finished);
                });
            });
        })));
    if (Rules::canPerformDownloadActionWithItems(one))
        actions.push_back(action("MI_POPUP_DOWNLOAD", "icon-multi-download", on([finish](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
            // This is null for a group, in which case the tracker gets no device either.
            auto downloaded = sheet.mediaItem();
            KZEventTracker::sharedTracker()->beginDownloadWithTrigger(kSearchResultTrigger, firstAvailableUIContextInfo(sheet.screen()),
                                                                      downloaded, downloaded ? downloaded->device() : nullptr);
            KZMediaActionUtils::performDownloadAction(sheet.actionSet());
            finish(false);
        })));
    if (Rules::canPerformUploadActionWithItems(one))
        actions.push_back(action("MI_UPLOAD_TO_HUB", "icon-multi-upload", on([](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
            KZEventTracker::sharedTracker()->beginUploadWithTrigger(kSearchResultTrigger, firstAvailableUIContextInfo(sheet.screen()),
                                                                    sheet.mediaItem(), KZDeviceManager::deviceManager()->cloudDevice());
            auto set = sheet.actionSet();
            auto self = sheet.weakSelf();
            // The sheet closes first so that the upload can present over the screen below. Its
            // completion reports true when there was neither an error nor a cancellation.
            sheet.dismissThen([set, self](const UIViewControllerPtr& presenting) {
                KZMediaActionUtils::performUploadAction(set, presenting, [self](const NSErrorPtr& error, bool cancelled) {
                    if (auto sheet = self.lock()) sheet->callCompletion(!error && !cancelled);
                });
            });
        })));
    if (Rules::canBookmarkMediaEntity(mediaEntity_)) {
        // The flag is read once, when the button is built, and captured by the block. The title
        // and the effect therefore agree even if the item changes before the tap: a button that
        // says "remove" removes. A group counts as not bookmarked.
        const bool bookmarked = item && item->isBookmarked();
        actions.push_back(action(bookmarked ? "MI_POPUP_BOOKMARK_REMOVE" : "MI_POPUP_BOOKMARK_ADD", "icon-multi-transfer",
                                 on([bookmarked](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
                                     // The toggle may ask for a cloud sign-in: its sheet shows over the screen
                                     // below once this one has gone, as closing this sheet would close it too.
                                     auto entity = sheet.mediaEntity();
                                     sheet.dismissThen([bookmarked, entity](const UIViewControllerPtr& presenting) {
                                         KZMediaActionUtils::toggleBookmark(!bookmarked, entity, presenting, [](const NSErrorPtr&) {});
                                     });
                                 })));
    }
    if (Rules::canCopyMediaEntityToMyCloud(mediaEntity_))
        actions.push_back(action("MI_POPUP_COPY_TO_MY_CLOUD", "icon-multi-transfer", on([finish](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
            KZMediaActionUtils::performCopyItemsToMyCloud({sheet.mediaEntity()});
            finish(false);
        })));
    if (Rules::canAddMediaEntityToCollection(mediaEntity_))
        actions.push_back(action("SH_ADD_TO_COLLECTION", "icon-multi-addtocollection",
                                 on([](KZMediaDetailsViewController& sheet, const UIButtonPtr& button) { sheet.addToCollection(button); })));
    if (Rules::canPerformTransferActionWithItems(one))
        actions.push_back(action("MDVC_COPYTO", "icon-multi-transfer", on([](KZMediaDetailsViewController& sheet, const UIButtonPtr& button) {
            auto self = sheet.weakSelf();
            // The transfer runs over the open sheet, with no dismissal first. The button's frame
            // is given together with actionButtonsContainerView because it is measured in that
            // view's coordinates.
            KZMediaActionUtils::performTransferAction({sheet.mediaItem()}, button->frame(), sheet.actionButtonsContainerView,
                                                      sheet.screen(), sheet.trackingInfo(),
                                                      [self](const NSErrorPtr& error, bool cancelled) {
                                                          if (auto sheet = self.lock()) sheet->callCompletion(!error && !cancelled);
                                                      });
        })));
    for (auto& cancel : availableCancelActions()) actions.push_back(std::move(cancel));
    // Groups and items are renamed under different rules and by different calls. The block below
    // makes the same choice again from the sheet's entity, so the two must stay in step.
    const bool renamable = group ? Rules::canPerformRenameCollectionWithGroup(group) : Rules::canPerformRenameActionWithItem(mediaEntity_);
    if (renamable)
        actions.push_back(action("MI_POPUP_RENAME", "icon-multi-transfer", on([](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
            auto item = sheet.mediaItem();
            auto group = sheet.mediaItemGroup();
            sheet.dismissThen([item, group](const UIViewControllerPtr& presenting) {
                if (group) KZMediaActionUtils::performRenameCollectionWithGroup(group, presenting);
                else KZMediaActionUtils::performRenameAction(item, presenting, nullptr);
            });
        })));
    if (Rules::canPerformUnshareActionWithItems(one))
        actions.push_back(action("MI_POPUP_UNSHARE", "icon-multi-share", on([finish](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
            const ValueDictionary context{{KZDeviceTrackingUIContextInfoKey, Value(firstAvailableUIContextInfo(sheet.screen()))}};
            if (auto& unshare = KZBrowsingActionFlows::shared().performUnshareAction) unshare(sheet.actionSet(), context);
            finish(false);
        })));
    if (Rules::canBlockSenderForMediaEntity(mediaEntity_))
        actions.push_back(action("MI_BLOCK_USER", "icon-multi-share", on([finish](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
            KZMediaActionUtils::performBlockSenderAction({sheet.mediaEntity()});
            finish(false);
        })));
    // A group is offered the removal of the collection and does not reach the item's delete
    // branch, even when its own rule refuses. The item's rule also depends on the selected
    // devices.
    if (group) {
        if (Rules::canPerformDeleteCollectionWithGroups({group}))
            actions.push_back(action("MI_POPUP_REMOVE", "icon-multi-delete", on([group, finish](KZMediaDetailsViewController&, const UIButtonPtr&) {
                KZMediaActionUtils::performDeleteCollectionAction({group}, nullptr);
                finish(false);
            })));
    } else if (item && Rules::canPerformDeleteActionWithItems(one, selectedDevices())) {
        actions.push_back(action("SH_DELETE", "icon-multi-delete", on([finish](KZMediaDetailsViewController& sheet, const UIButtonPtr&) {
            // The option is chosen at the tap, not when the button is built, so it follows the
            // value deleteAction() has at that moment.
            const int option = sheet.deleteAction() == kRemoveFromSharingVariant ? KZMediaDeleteOptionDeleteOnlyCollections
                                                                                 : KZMediaDeleteOptionDeleteFromAll;
            KZMediaActionUtils::performDeleteAction(sheet.actionSet(), sheet.selectedDevices(), option, false, true, sheet.trackingInfo(),
                                                    nullptr);
            finish(false);
        })));
    }
    return actions;
}

std::vector<KZMediaDetailsViewController::ActionDescription> KZMediaDetailsViewController::availableCancelActions() {
    std::vector<ActionDescription> actions;
    auto item = mediaItem();
    if (!item) return actions;
    auto self = weakSelf();
    // Each transfer that has this item as its source gets its own cancel button, so an item being
    // sent to two devices shows two. A group has none.
    for (const auto& transfer : KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item)) {
        std::string title;
        const auto name = Value(transfer->destinationDevice() ? transfer->destinationDevice()->name() : std::string());
        // The download type is tested first, so a download gets this title whatever its
        // destination is. Other transfers are named after the type of their destination, and a
        // type not listed here gets no button.
        if (transfer->type() == KZDeviceMediaTransferTypeDownload) title = NSLocalizedString("MI_POPUP_CANCEL_DOWNLOAD");
        else if (transfer->destinationDeviceType() == KZDeviceType_PC) title = KZLocalizedFormat("MI_UPLOAD_TO_PC_CANCEL", {name});
        else if (transfer->destinationDeviceType() == KZDeviceType_Mobile) title = KZLocalizedFormat("MI_UPLOAD_TO_MOBILE_CANCEL", {name});
        else if (transfer->destinationDeviceType() == KZDeviceType_Facebook)
            title = KZLocalizedFormat("MI_POPUP_CANCEL_SHARE_TO_FACEBOOK", {name});
        else if (transfer->destinationDeviceType() == KZDeviceType_Cloud) title = NSLocalizedString("MI_UPLOAD_TO_HUB_CANCEL");
        else continue;
        // The button must not keep a finished transfer alive. If the transfer is gone by the time
        // of the tap, nothing is cancelled, but the completion is still called with false.
        std::weak_ptr<KZDeviceMediaTransfer> weakTransfer = transfer;
        actions.push_back({title,
                           {{0, "icon-multi-transfer-normal"}, {1, "icon-multi-transfer-highlight"}},
                           [self, weakTransfer](const UIButtonPtr&) {
                               if (auto running = weakTransfer.lock()) running->cancel();
                               if (auto sheet = self.lock()) sheet->callCompletion(false);
                           }});
    }
    return actions;
}

void KZMediaDetailsViewController::addToCollection(const UIButtonPtr& button) {
    auto set = actionSet();
    const CGRect frame = button->frame();
    const auto tracking = trackingInfo();
    auto self = weakSelf();
    // The frame, the container and the tracking data are copied out of the sheet because the
    // second step may run after it has gone. The shared pointer keeps the container alive until
    // then.
    auto container = actionButtonsContainerView;
    KZMediaActionUtils::performCollectionAction(
        set, frame, container, screen(), {}, tracking,
        [self, set, frame, container, tracking](const NSErrorPtr&, bool done, const std::optional<ValueDictionary>& options) {
            auto sheet = self.lock();
            // When the first step is done, or the sheet no longer exists, there is no second step.
            // Otherwise the same action is performed again with the options handed back here, or
            // with empty ones if there were none.
            if (done || !sheet) return false;
            // The step shows over the screen below, once the sheet has gone.
            const ValueDictionary stepOptions = options.value_or(ValueDictionary{});
            sheet->dismissThen([set, frame, container, tracking, stepOptions](const UIViewControllerPtr& presenting) {
                KZMediaActionUtils::performCollectionAction(set, frame, container, presenting, stepOptions, tracking,
                                                            [](const NSErrorPtr&, bool, const std::optional<ValueDictionary>&) { return true; });
            });
            return false;
        });
}

void KZMediaDetailsViewController_iPhone::updatedActionButtonsContainerViewByHeightDelta(double delta) {
    if (!mediaDetailsContainerView) return;
    // On the phone the rows lie below the buttons and move down by the growth. With a delta of 120
    // they go from y 168 to 288, and since they are 100 high the content then ends at 388.
    mediaDetailsContainerView->setFrame(CGRectOffset(mediaDetailsContainerView->frame(), 0, delta));
    if (scrollView)
        scrollView->setContentSize(CGSize{scrollView->contentSize().width, CGRectGetMaxY(mediaDetailsContainerView->frame())});
}

void KZMediaDetailsViewController_iPad::updatedActionButtonsContainerViewByHeightDelta(double delta) {
    if (!scrollView) return;
    CGSize size = scrollView->contentSize();
    // On the tablet the rows lie beside the tile and above the buttons, so no view moves and the
    // content just gets longer: 620 with a delta of 76 becomes 696.
    size.height += delta;
    scrollView->setContentSize(size);
}

void KZMediaDetailsViewController_iPad::viewDidLoad() {
    KZMediaDetailsViewController::viewDidLoad();
    // The view has to be loaded before its bounds can be stored as the form sheet's size, so this
    // follows the base call.
    setFormSheetBounds(view()->bounds());
}

void KZMediaDetailsViewController_iPad::viewWillLayoutSubviews() {
    KZMediaDetailsViewController::viewWillLayoutSubviews();
    // The container's bounds are set again on each layout pass, so a size given to it in between
    // does not last. Other presentation styles keep the container they were given.
    if (modalPresentationStyle() == UIModalPresentationFormSheet)
        if (auto container = view()->superview()) container->setBounds(formSheetBounds());
}
