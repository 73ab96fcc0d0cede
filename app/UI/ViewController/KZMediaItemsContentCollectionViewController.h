/*
 * Presents media sections in a tile view and a list view, and routes taps, gestures, device events
 * and library events to that one set of sections. The two views share the data source, so
 * collectionViewSections_ is the state they draw from, while mediaItemCollectionView_ names the
 * view in use. A selected key picks the query descriptor, sections report changes back through
 * their delegate calls, and the update hooks then bring bars, overlay and spinner into line. Bulk
 * actions work on selectedItems_ and are narrowed by a mask of allowed actions. Tabs change
 * behaviour through the virtual methods, many of which have a neutral default here.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/UI/Player/KZChromeCastView.h"
#include "app/UI/View/KZSpinnerView.h"
#include "app/UI/ViewController/KZBottomBarSelectionModeView.h"
#include "app/UI/ViewController/KZDeviceNotificationController.h"
#include "app/UI/ViewController/KZHomeContentViewController.h"
#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"
#include "app/UI/ViewController/KZMediaContentOverlayView.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "app/UI/ViewController/KZMediaLibraryNotificationController.h"
#include "app/UI/ViewController/KZTopBarCollectionNavigationView.h"
#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_collection_view.h"
#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_label.h"

class KZMediaCollectionViewCell;

// Declared inline so that the files including this header share one variable instead of each
// getting its own copy.
inline const char* const KZMediaItemsContentCollectionViewControllerLayoutName = "KZMediaItemsContentCollectionViewController";
inline const char* const KZTopBarContentViewLayoutName = "KZTopBarContentView";
inline const char* const KZTopBarSelectionModeViewLayoutName = "KZTopBarSelectionModeView";

// The event-tracker triggers of the grid: a bulk action after a long press, after a display-options
// content action; a play from a tap; the action menu.
enum KZMultiselectTrigger : int { KZMultiselectTriggerDisplayOptions = 8, KZMultiselectTriggerLongPress = 9 };

// The base screen of every content tab: a tile and a list collection view over the same sections
// (one shown), bound to the selected query descriptor; requeried when it comes into the home
// container and on library and device changes while on screen; taps play items or open collections.
// Selection mode with its bars and bulk actions, the empty-content overlay, the spinner with its
// watchdog, the action menu and the display options are its other two parts (the Selection and
// Overlays sources). Tabs override the hooks; main thread only.
class KZMediaItemsContentCollectionViewController : public KZHomeContentViewController,
                                                    public KZUIContextInfoProviding,
                                                    public UICollectionViewDataSource,
                                                    public UICollectionViewDelegate,
                                                    public UIGestureRecognizerDelegate,
                                                    public KZMediaButtonPopupMenuDelegate,
                                                    public KZMediaItemsCollectionViewSectionDelgate,
                                                    public KZDeviceNotificationControllerDelegate,
                                                    public KZMediaLibraryNotificationControllerDelegate,
                                                    public KZMediaItemsDisplayOptionsViewControllerDelegate,
                                                    public KZTopBarCollectionNavigationViewDelegate,
                                                    public KZBottomBarSelectionModeViewDelegate,
                                                    public KZChromeCastViewDelegate,
                                                    public UICollectionViewDelegateFlowLayout {
public:
    using Entities = std::vector<KZMediaEntityPtr>;

    explicit KZMediaItemsContentCollectionViewController(std::string nibName = "");
    ~KZMediaItemsContentCollectionViewController() override;

    std::string defaultNibName() const override { return KZMediaItemsContentCollectionViewControllerLayoutName; }

    // ---- Hooks ----
    virtual std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections();
    // The key hooks and queryDescriptorForKey work as a pair: a tab names keys here and builds the
    // matching descriptor in defaultQueryDescriptorForKey. Keys are plain Values, so a tab that
    // changes the form of its keys must change both hooks together.
    virtual Value defaultQueryDescriptorKey();
    virtual KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key);
    // The base uses the device type number itself as the key. A tab that needs several descriptors
    // for one device type has to override this, since equal keys stand for the same descriptor.
    virtual Value deviceTypeQueryDescriptorKey(int deviceType) { return Value(deviceType); }
    virtual KZMediaItemsCollectionViewSectionPtr collectionViewSectionForIndex(long index) const;
    virtual KZMediaEntityPtr mediaItemForIndexPath(const NSIndexPath& indexPath) const;
    virtual void configureCellForMediaItem(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item,
                                           const NSIndexPath& indexPath);
    virtual void configureCellForMediaItemGroup(const UICollectionViewCellPtr& cell, const KZMediaItemGroupPtr& group,
                                                const NSIndexPath& indexPath);
    virtual bool shouldSelectMediaItem(const KZMediaItemPtr& item, const NSIndexPath& indexPath);
    // Outside selection mode a tap on an item leads here and on to playback. While selection mode
    // is on, the same tap adds to the selection and starts no play.
    virtual void didSelectMediaItem(const KZMediaItemPtr& item, const NSIndexPath& indexPath);
    virtual bool shouldShowActionsForMedia(const KZMediaEntityPtr& entity, const NSIndexPath& indexPath);
    // Identity in the base, because the tile and the list view number the same sections alike. A
    // tab whose two views arrange cells differently must translate here, otherwise a path taken
    // from one view names another item in the other.
    virtual NSIndexPath convertIndexPathToCurrentContentViewMode(const NSIndexPath& indexPath) { return indexPath; }
    // The resume flag tells playback to continue from the stored position. For example, a tap on
    // an item of 601 seconds last left at 300 arrives with resume set to true.
    virtual void playMediaItem(const KZMediaItemPtr& item, bool resume);
    virtual void configureCollectionViewProperties();
    virtual void layoutSubviewsForOrientationChange();
    virtual void updateUIForSelectedDeviceTypeChange();
    // Empty on purpose as a hook: a tab that shows nothing drawn from the descriptor's properties
    // need not override it, and an override has no base behaviour to call.
    virtual void updateUIForQueryDescriptorPropertiesChange() {}
    virtual void updateUIForMediaItemsChanged();
    virtual void updateUIForQueryMediaItemsInSectionCompleted();
    virtual void updateUIForGroupChange();
    virtual void updateUIForChomeCastViewHidden(bool) {}
    virtual void showTopBarContentView(bool show);
    virtual UIViewPtr topBarContentView();
    std::optional<ValueDictionary> UIContextInfo() const override { return std::nullopt; }
    // Zero in the base, so extra time for a refreshing device is asked for only by a tab that
    // overrides this.
    virtual double timeToExtendDeviceRefreshingProcessBy() { return 0; }
    virtual std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type);
    virtual KZMediaItemsDisplayOptionsViewControllerPtr mediaItemsDisplayOptionsViewController();
    // Takes the actions chosen in the display options as a bit mask. Choosing delete there turns
    // selection mode on, records KZMultiselectTriggerDisplayOptions and leaves a bottom bar that
    // offers delete alone.
    virtual void processDisplayOptionsActions(unsigned actions);
    virtual void configureSelectedSortDescriptor(const KZMediaItemsQuerySortDescriptorPtr&) {}
    // The decimal value is a mask: 921 = 512 + 256 + 128 + 16 + 8 + 1. It therefore contains the 8
    // that deleteAction returns; a tab that overrides one of the two should keep them consistent.
    virtual unsigned availableActions() { return 921; }
    // Every bit is set except 5, 16, 17 and 22: the low byte DF lacks 0x20, and the byte BC lacks
    // 0x40, 0x02 and 0x01 of its eight. An action given a new bit is thus offered by default
    // unless it falls on one of these four.
    virtual unsigned availablePopupMenuItemActions() { return 0xFFBCFFDF; }
    virtual unsigned deleteAction() { return 8; }
    // All 32 bits set means no restriction, the same value selectionModeAvailableMediaActions_
    // starts with. A tab narrows its bulk actions by returning fewer bits.
    virtual unsigned defaultSelectionModeAvailableMediaActions() { return 0xFFFFFFFF; }
    virtual bool shouldShowBottomBarSpecificActionsSelectionModeView(unsigned) { return false; }
    // The base hands back whatever bar is stored, which is null until one has been made, so
    // callers must be ready for an empty pointer.
    virtual KZBottomBarSelectionModeViewPtr customBottomBarSelectionModeView() { return bottomBarSelectionModeView_; }
    virtual UIViewPtr topBarSelectionModeView();
    virtual KZBottomBarSelectionModeViewPtr bottomBarSelectionModeView();
    // Two separate hooks: this one concerns selection mode going on or off, the next one the set
    // of chosen items changing while the mode stays as it is.
    virtual void updateUIForSelectionModeStateChange();
    virtual void updateUIForSelectionStateChange();
    virtual void toggleSelectionMode();
    virtual void performCollectionAction(const UIViewPtr& view);

    // ---- Public operations ----
    const Value& selectedQueryDescriptorKey() const { return selectedQueryDescriptorKey_; }
    KZMediaItemsQueryDescriptorPtr selectedQueryDescriptor();
    KZMediaItemsQueryDescriptorPtr queryDescriptorForKey(const Value& key);
    // Changing the key is what moves the grid to another descriptor. Going through this method,
    // and not through the field, gives the screen a chance to follow the change.
    void updateSelectedQueryDescriptorForKey(const Value& key);
    KZMediaItemsCollectionViewSectionPtr currentSection() const;
    const std::vector<KZMediaItemsCollectionViewSectionPtr>& collectionViewSections() const { return collectionViewSections_; }
    const UICollectionViewPtr& mediaItemCollectionView() const { return mediaItemCollectionView_; }
    void setMediaItemCollectionView(const UICollectionViewPtr& view);
    // Shorthand for an unforced requery. Both overloads are non-virtual, so a tab steers
    // requerying through the hooks and not by redefining these.
    void requeryMediaItems(const KZMediaItemsCollectionViewSectionPtr& section) { requeryMediaItems(section, false); }
    void requeryMediaItems(const KZMediaItemsCollectionViewSectionPtr& section, bool force);
    void refreshSections();
    void refreshDevices();
    void clearContent();
    void reloadCollectionViewData();
    void scrollToBeginning();
    void queryForMediaObjectsInGroup(const KZMediaItemGroupPtr& group);
    // Suspensions are counted, not flagged, so independent callers can overlap. After two suspends
    // the count is 2, and the library stays suspended until both have been matched by a
    // resumeRequeryMediaLibrary.
    void suspendRequeryMediaLibrary() { ++requeryMediaLibrarySuspendedCount_; }
    void resumeRequeryMediaLibrary();
    // Answers from the counter alone and changes nothing, so it can be asked at any time,
    // including between nested suspensions.
    bool isRequeryMediaLibrarySuspended() const { return requeryMediaLibrarySuspendedCount_ > 0; }
    bool shouldRequeryMediaLibrary();
    // The visible cell showing the entity, with its index path; null when none does.
    UICollectionViewCellPtr cellForMediaItem(const KZMediaEntityPtr& entity, NSIndexPath* indexPath) const;
    bool isMovingToParentViewController() const { return isMovingToParentViewController_; }
    UIInterfaceOrientation lastLayoutInterfaceOrientation() const { return lastLayoutInterfaceOrientation_; }
    const UIViewPtr& chromeCastView() const { return chromeCastView_; }
    const UIViewPtr& topBarCollectionNavigationContainerView() const { return topBarCollectionNavigationContainerView_; }
    const KZTopBarCollectionNavigationViewPtr& topBarCollectionNavigationView() const { return topBarCollectionNavigationView_; }
    // The "current" accessors return the stored pointer and create nothing, so they may give null.
    // The virtual methods without that prefix, such as topBarContentView, are the hooks a tab
    // overrides to supply a view.
    const UIViewPtr& currentTopBarContentView() const { return topBarContentView_; }
    bool requeryMediaItemsComplete() const { return requeryMediaItemsComplete_; }
    void hideTopBarCollectionNavigationContainerView(bool hide);
    // Shares its name with the block-taking overload further down; the argument count tells them
    // apart. A subclass that declares its own performAction hides both overloads by the rules of
    // C++, and needs a using declaration to keep the other one callable.
    void performAction(const std::string& action, const std::optional<ValueDictionary>& options) override;
    // Decides which of the two collection views is in use. After a switch to
    // KZContentViewModeList, mediaItemCollectionView() returns the same object as
    // listCollectionView, so a pointer fetched before the switch refers to the view no longer in
    // use.
    void setContentViewMode(KZContentViewMode mode) override;

    // ---- Selection mode and bulk actions ----
    bool selectionMode() const { return selectionMode_; }
    // Null is a possible answer, since the set starts out empty-handed; test the pointer before
    // asking it for count().
    const KZMediaEntityActionSetPtr& selectedMediaItems() const { return selectedItems_; }
    // The argument is ignored and the call is a plain toggle with no look at selectionMode_. Call
    // it only while the mode is on, because the toggle works in both directions.
    void exitSelectionMode(const NSObjectPtr&) { toggleSelectionMode(); }
    void clearSelection();
    void selectItemAtIndexPath(const NSIndexPath& indexPath);
    std::vector<KZDevicePtr> selectedDevices();
    void updateSelectedItemsLabel();
    void updateSelectedItemsWithMediaItemsChanged();
    void configureVisibleCellsForSelectionModeStateChange();
    void configureVisibleCellForSelectionModeStateChange(const UICollectionViewCellPtr& cell, const NSIndexPath& indexPath);
    void showTopBarSelectionModeView(bool show);
    void showBottomBarSelectionModeView(bool show);
    const UIViewPtr& currentTopBarSelectionModeView() const { return topBarSelectionModeView_; }
    const KZBottomBarSelectionModeViewPtr& currentBottomBarSelectionModeView() const { return bottomBarSelectionModeView_; }
    unsigned selectionModeAvailableMediaActions() const { return selectionModeAvailableMediaActions_; }
    // Only stores the mask. It does not touch a bar already on screen, so set it before the bar is
    // built or refresh the bar afterwards.
    void setSelectionModeAvailableMediaActions(unsigned actions) { selectionModeAvailableMediaActions_ = actions; }
    int multiselectTrigger() const { return multiselectTrigger_; }
    void setMultiselectTrigger(int trigger) { multiselectTrigger_ = trigger; }
    // Runs a bulk action on a non-empty selection; leaves selection mode when the block answers YES.
    void performAction(const std::function<bool(const KZMediaEntityActionSetPtr&)>& block);
    void performRemoveFromCollectionAction(const UIViewPtr& view);
    // Passes the selected entities to the delete flow, which does the deleting. Once the flow
    // reports its end, selection mode is off and the grid shows the items that are left.
    void performDeleteAction(const UIViewPtr& view);
    void performShareAction(const UIViewPtr& view);
    void performUnshareAction(const UIViewPtr& view);
    void performTransferAction(const UIViewPtr& view);
    void performUploadAndReUploadAction(const UIViewPtr& view);
    void performDownloadAction(const UIViewPtr& view);
    bool canPerformCollectionAction() const;
    bool canPerformRemoveFromCollectionAction() const;
    bool canPerformDeleteAction();
    bool canPerformShareAction() const;
    bool canPerformUnshareAction() const;
    bool canPerformTransferAction() const;
    bool canPerformUploadAction() const;
    bool canPerformReUploadAction() const;
    bool canPerformDownloadAction() const;
    // Called per collection view, because a gesture recognizer belongs to a single view at a time.
    // The tile and the list view therefore need one each, and longPressRecognizers_ holds them.
    void addLongPressGestureRecognizerToCollectionView(const UICollectionViewPtr& view);
    void handleLongPressGesture(UIGestureRecognizer& recognizer);
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
    // The tracking information of the bulk actions.
    ValueDictionary trackingInfo();

    // ---- Overlays, spinner, banner, action menu, display options ----
    void updateContentOverlayView();
    KZMediaContentOverlayViewPtr createMediaContentOverlayViewIfNeeded();
    // The overlay type the grid's state calls for; none while nothing is to be shown.
    std::optional<int> mediaContentOverlayType();
    void updateContentOverlayViewPosition();
    void updateSpinnerViewPosition();
    void showSpinnerView(bool show);
    void showInitialSpinnerIfConnectedDevicesAreRefreshing();
    void addRefreshingDevice(const KZDevicePtr& device);
    void removeRefreshingDevice(const KZDevicePtr& device);
    // Drops the list itself and does not just empty it, so "no list" stays distinct from "a list
    // with no devices". Code that reads refreshingDevices_ must check for a value first.
    void clearRefreshingDevices() { refreshingDevices_.reset(); }
    bool checkForDevicesStillRefreshing();
    // The timer runs on the main run loop, so this check comes between other events and the
    // spinner may already have been hidden when it arrives.
    void checkForStuckSpinnerView(NSTimer& timer);
    void deviceRefreshingProcessComplete();
    void extendedDeviceRefreshingProcessComplete(NSTimer& timer);
    void displayDeviceStateNotificationForDevice(const KZDevicePtr& device);
    void showActionsForMedia(const KZMediaEntityPtr& entity, const NSIndexPath& indexPath, const CGRect& rect, const UIViewPtr& view);
    void resetMediaButtonPopupMenu();
    void redisplayMediaButtonPopupMenuAfterRotationIfShowing();
    const KZMediaContentOverlayViewPtr& mediaContentOverlayView() const { return mediaContentOverlayView_; }
    const std::shared_ptr<KZSpinnerView>& spinnerView() const { return spinnerView_; }
    const std::shared_ptr<NSTimer>& stuckSpinnerViewTimer() const { return stuckSpinnerViewTimer_; }
    const std::optional<std::vector<KZDevicePtr>>& refreshingDevices() const { return refreshingDevices_; }
    const KZMediaButtonPopupMenuPtr& mediaButtonPopupMenu() const { return mediaButtonPopupMenu_; }

    // ---- Delegates ----
    long numberOfSectionsInCollectionView(UICollectionView&) override { return static_cast<long>(collectionViewSections_.size()); }
    // Must agree with numberOfSectionsInCollectionView, which reads collectionViewSections_ live.
    // After sections or their items change, the view has to be reloaded before it is asked for
    // cells, or it works with stale counts.
    long numberOfItemsInSection(UICollectionView&, long section) override;
    UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) override;
    bool shouldSelectItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) override;
    void didDeselectItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) override;
    void mediaItemsChangedInSection(KZMediaItemsCollectionViewSection& section) override;
    void mediaItemsUpdatedInSection(const std::vector<KZMediaItemPtr>& items, KZMediaItemsCollectionViewSection& section) override;
    void didFinishRequeryMediaItemsInSection(KZMediaItemsCollectionViewSection& section) override;
    void didChangeGroupInQueryDescriptorInSection(KZMediaItemsCollectionViewSection& section) override;
    void deviceControllerDeviceStateDidChange(KZDeviceNotificationController& controller, const KZDevicePtr& device) override;
    void mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController& controller,
                                                     const NSNotification& notification) override;
    void topBarCollectionNavigationViewGroupDidChange(KZTopBarCollectionNavigationView& view, const KZMediaItemGroupPtr& group) override;
    void homeViewControllerDidSelectViewController(KZHomeViewController& home, const UIViewControllerPtr& tab) override;
    void mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                        const KZMediaItemsQueryDescriptorPtr& descriptor) override;
    void mediaButtonPopupMenuDidPerformAction(KZMediaButtonPopupMenu& menu, const std::optional<std::string>& action) override;
    void mediaButtonPopupCloudSignInButtonPressed() override;
    void bottomBarSelectionModeViewDidSelectAction(KZBottomBarSelectionModeView& bar, unsigned action, const UIViewPtr& view) override;
    // Forwards the coming state to the tab hook as the change begins, so the tab can move its bars
    // along with the button and not after it.
    void chromeCastViewWillHideWithAnimation(KZChromeCastView&, bool hidden) override { updateUIForChomeCastViewHidden(hidden); }

    // ---- View life cycle ----
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidLayoutSubviews() override;
    // The parent is null when the controller is taken out of its container, so code run from here
    // must not assume a home controller exists.
    void didMoveToParentViewController(UIViewController* parent) override;
    // The three rotation callbacks arrive in order: before the bounds change, inside the
    // animation, and after it. A scroll position that must survive has to be read in the first,
    // because the later ones already see the new layout.
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

    // ---- Layout outlets ----
    UICollectionViewPtr tileCollectionView, listCollectionView;
    UIViewPtr tileCollectionViewContainerView, listCollectionViewContainerView;
    UILabelPtr selectedItemsLabel;
    // Outlets of the top-bar layout.
    // The cast button of the top bar. Made a template so that only the caller's code, which links the
    // button's library, touches the button's own type.
    template <class CastView>
    void setChromeCastView(const std::shared_ptr<CastView>& view) {
        // The typed pointer is converted to a plain view here, so CastView has to derive from
        // UIView. This reference is the one that keeps the button alive.
        chromeCastView_ = view;
        // Remembers how to set the delegate without naming the button's type elsewhere. The lambda
        // captures a weak pointer, so it does not extend the button's life, and a second call to
        // this setter replaces the lambda together with the view.
        setChromeCastViewDelegate_ = [weak = std::weak_ptr<CastView>(view)](std::weak_ptr<KZChromeCastViewDelegate> delegate) {
            // Does nothing once the button is gone. The delegate is passed on as a weak pointer
            // too, so the button, which this controller owns, does not own the controller in
            // return.
            if (auto button = weak.lock()) button->setDelegate(std::move(delegate));
        };
    }
    void setTopBarCollectionNavigationContainerView(UIViewPtr view) { topBarCollectionNavigationContainerView_ = std::move(view); }

protected:
    // Yields an owning pointer to this controller, which requires that a shared_ptr already owns
    // it. It is therefore of no use in the constructor or the destructor.
    std::shared_ptr<KZMediaItemsContentCollectionViewController> self();
    // The home container's bar views; null outside a container.
    UIViewPtr homeTopBarView() const;
    UIViewPtr homeMenuView() const;

private:
    void registerCells(const UICollectionViewPtr& view, bool list);
    void touchedCellButton(const KZMediaEntityPtr& entity, const NSIndexPath& indexPath, const CGRect& rect, const UIViewPtr& button);
    void addEntityAtIndexPath(const NSIndexPath& indexPath);
    // The cell button and the rectangle the menu opens from, as the cell's configuration sets them.
    static std::pair<UIButtonPtr, CGRect> menuAnchorOfCell(const UICollectionViewCellPtr& cell);
    void startWatchdog();

    UICollectionViewPtr mediaItemCollectionView_;
    std::vector<KZMediaItemsCollectionViewSectionPtr> collectionViewSections_;
    // A short list of key and descriptor pairs, searched in order and not hashed, since Value keys
    // need only equality here. No value at all means the cache has not been set up, which differs
    // from an empty one.
    std::optional<std::vector<std::pair<Value, KZMediaItemsQueryDescriptorPtr>>> deviceTypeQueryDescriptorCache_;
    Value selectedQueryDescriptorKey_;
    // Both notification controllers are owned here alone. Members are destroyed in reverse order
    // of declaration, so these two are gone at the latest before the sections and descriptors
    // above them.
    std::unique_ptr<KZDeviceNotificationController> deviceController_;
    std::unique_ptr<KZMediaLibraryNotificationController> mediaLibraryController_;
    // Unsigned, so taking one from 0 would wrap to 4294967295 and still read as suspended. Resumes
    // must not outnumber suspends.
    unsigned requeryMediaLibrarySuspendedCount_ = 0;
    bool requeryMediaItemsComplete_ = false;
    // Records that a requery was due during a suspension, so that it can be made up for on resume
    // and the change is not lost.
    bool requeryMediaLibraryWhenResumed_ = false;
    bool performedAppearanceQuery_ = false;
    bool isMovingToParentViewController_ = false;
    NSIndexPathOptional lowestIndexPathBeforeRotation_;
    // Starts as unknown, which equals no real orientation, so the first layout pass counts as a
    // change when compared with it.
    UIInterfaceOrientation lastLayoutInterfaceOrientation_ = UIInterfaceOrientationUnknown;
    UIViewPtr topBarContentView_;
    UIViewPtr topBarCollectionNavigationContainerView_;
    KZTopBarCollectionNavigationViewPtr topBarCollectionNavigationView_;
    UIViewPtr chromeCastView_;
    std::function<void(std::weak_ptr<KZChromeCastViewDelegate>)> setChromeCastViewDelegate_;

    bool selectionMode_ = false;
    KZMediaEntityActionSetPtr selectedItems_;
    unsigned selectionModeAvailableMediaActions_ = 0xFFFFFFFF;
    // Zero is neither of the KZMultiselectTrigger values 8 and 9, so it stands for no recorded
    // trigger.
    int multiselectTrigger_ = 0;
    UIViewPtr topBarSelectionModeView_;
    KZBottomBarSelectionModeViewPtr bottomBarSelectionModeView_;
    std::vector<UILongPressGestureRecognizerPtr> longPressRecognizers_;

    std::shared_ptr<KZSpinnerView> spinnerView_;
    std::shared_ptr<NSTimer> stuckSpinnerViewTimer_;
    std::optional<std::vector<KZDevicePtr>> refreshingDevices_;
    // Null whenever no overlay is up. When a refreshing computer brings up the spinner, the
    // overlay is dropped and not merely hidden, so test the pointer and not its hidden state.
    KZMediaContentOverlayViewPtr mediaContentOverlayView_;
    KZMediaButtonPopupMenuPtr mediaButtonPopupMenu_;
};

using KZMediaItemsContentCollectionViewControllerPtr = std::shared_ptr<KZMediaItemsContentCollectionViewController>;
