/*
 * Lets the user narrow a video query to chosen Facebook names. The choice is not kept in the
 * controller: each change reads the names out of the query descriptor's artist predicate, builds a
 * new predicate and writes it back, so rows and the header button both take their state from the
 * descriptor. Friends come from the Facebook manager as a dictionary by id; the table holds the
 * sorted ids, and the row callbacks go from row to id to record. Notifications lead to
 * followFacebook, which either refreshes the screen or asks the delegate to close it.
 */
#include "app/UI/ViewController/KZFacebookFriendsFilterViewController.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Device/KZDevice.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/FacebookManager/KZFacebookManagerKeys.h"
#include "app/UI/ViewController/KZAccountStoreUtils.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_alert_view.h"

namespace {
// Used for the header views, the table's frame and tableTop alike, so that the three stay in step.
constexpr double kHeaderHeight = 56;
constexpr unsigned kWebVideosPage = 5;
constexpr unsigned kFriendsFilterSubpage = 9;

// A null predicate or a value that is not an array gives an empty list, so callers can treat "no
// predicate" and "no names" alike.
std::vector<std::string> namesOf(const KZMediaPropertyPredicatePtr& predicate) {
    std::vector<std::string> names;
    if (!predicate || !predicate->value().isArray()) return names;
    for (const auto& name : *predicate->value().asArray()) names.push_back(name.stringValue());
    return names;
}

// No names gives null rather than an "in" predicate over an empty list; the callers turn that null
// into the everyone predicates.
KZMediaPropertyPredicatePtr predicateWithNames(const std::vector<std::string>& names) {
    if (names.empty()) return nullptr;
    ValueArray values;
    for (const auto& name : names) values.push_back(Value(name));
    return std::make_shared<KZMediaPropertyPredicate>(KZMediaItemPropertyArtist, Value(values), KZMediaPredicateComparisonTypeIn);
}

// The button's action holds the screen weakly because the screen owns the button; a strong capture
// would keep both alive for good. The lock also keeps the screen alive while the action runs,
// which matters as an action may lead the delegate to let go of it.
template <class Owner>
UIButtonPtr headerButton(const UIViewPtr& parent, const CGRect& frame, const std::string& title, const std::shared_ptr<Owner>& owner,
                         void (Owner::*action)()) {
    auto button = std::make_shared<UIButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::systemTintColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateSelected);
    std::weak_ptr<Owner> weak = owner;
    button->addAction(
        [weak, action](UIControl&, UIEvent*) {
            if (auto screen = weak.lock()) (screen.get()->*action)();
        },
        UIControlEventTouchUpInside);
    parent->addSubview(button);
    return button;
}
}  // namespace

// Predicates on other properties, or on the artist with another comparison, are passed over. Null
// means that no person filter is set.
KZMediaPropertyPredicatePtr KZFacebookFriendsFilterViewController::personNamePredicate(const KZMediaItemsQueryDescriptorPtr& descriptor) {
    if (!descriptor || !descriptor->predicates()) return nullptr;
    for (const auto& predicate : *descriptor->predicates())
        if (predicate && predicate->property() == KZMediaItemPropertyArtist && predicate->comparisonType() == KZMediaPredicateComparisonTypeIn) return predicate;
    return nullptr;
}

// No value means that there is no person predicate at all, which differs from a predicate whose
// list is empty.
std::optional<std::vector<std::string>> KZFacebookFriendsFilterViewController::personNamesFromQueryDescriptor(
    const KZMediaItemsQueryDescriptorPtr& descriptor) {
    auto predicate = personNamePredicate(descriptor);
    if (!predicate) return std::nullopt;
    return namesOf(predicate);
}

// Removes the whole predicate list, so predicates on other properties go with the names.
void KZFacebookFriendsFilterViewController::clearPersonNamesFromQueryDescriptor(const KZMediaItemsQueryDescriptorPtr& descriptor) {
    if (descriptor) descriptor->setPredicates(std::nullopt);
}

// The match is exact and case-sensitive; a null predicate matches no name.
bool KZFacebookFriendsFilterViewController::isPersonNameInPredicate(const std::string& name, const KZMediaPropertyPredicatePtr& predicate) {
    const auto names = namesOf(predicate);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The delegate is taken weakly, so the caller must keep it alive for as long as it wants to hear
// of changes.
std::shared_ptr<KZFacebookFriendsFilterViewController> KZFacebookFriendsFilterViewController::filterWithQueryDescriptor(
    const KZMediaItemsQueryDescriptorPtr& descriptor, std::weak_ptr<KZPersonFilterViewControllerDelegate> delegate) {
    auto filter = std::make_shared<KZFacebookFriendsFilterViewController>();
    filter->setQueryDescriptor(descriptor);
    filter->setDelegate(std::move(delegate));
    return filter;
}

ValueDictionary KZFacebookFriendsFilterViewController::UIContextInfo() {
    return {{"UIContextPage", Value(static_cast<long long>(kWebVideosPage))},
            {"UIContextSubpage", Value(static_cast<long long>(kFriendsFilterSubpage))}};
}

double KZFacebookFriendsFilterViewController::tableTop() const { return kHeaderHeight; }

void KZFacebookFriendsFilterViewController::loadView() {
    KZPersonFilterViewController::loadView();
    auto root = view();
    // The base class's loadView has to run first, since the view and the table are used here
    // without a check. With a root 400 points high the table starts at 56 and is 344 high.
    tableView->setFrame(CGRectMake(0, kHeaderHeight, root->bounds().size.width, root->bounds().size.height - kHeaderHeight));
    auto self = std::static_pointer_cast<KZFacebookFriendsFilterViewController>(shared_from_this());
    // The header follows the width of the popover the filter is shown in.
    signedInView = std::make_shared<UIView>(CGRectMake(0, 0, root->bounds().size.width, kHeaderHeight));
    signedInView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    signedInView->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    root->addSubview(signedInView);
    photoView = std::make_shared<KZArtworkView>(CGRectMake(8, 8, 40, 40));
    signedInView->addSubview(photoView);
    userButton = headerButton(signedInView, CGRectMake(56, 8, 160, 40), "", self, &KZFacebookFriendsFilterViewController::touchedUserButton);
    userButton->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    // In a header 320 wide the button starts at 224 and ends at 312, 8 points from the edge; the
    // flexible left margin keeps that gap when the width changes.
    signOutButton = headerButton(signedInView, CGRectMake(signedInView->bounds().size.width - 96, 8, 88, 40), NSLocalizedString("FFVC_SIGN_OUT"),
                                 self, &KZFacebookFriendsFilterViewController::touchedSignOutButton);
    signOutButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    // Both header views share one frame and this one lies on top, so until
    // updateUIForSignedInState hides one of them the signed-out view covers the other.
    signedOutView = std::make_shared<UIView>(signedInView->frame());
    signedOutView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    signedOutView->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    root->addSubview(signedOutView);
    // The inset takes 16 points off each side and 8 off top and bottom: a 320 by 56 header gives a
    // 288 by 40 button.
    signInButton = headerButton(signedOutView, CGRectInset(signedOutView->bounds(), 16, 8), NSLocalizedString("FFVC_SIGN_IN"), self,
                                &KZFacebookFriendsFilterViewController::touchedSignInButton);
    signInButton->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

// The observers in viewDidLoad are registered under this raw pointer, so they have to go before
// the address becomes invalid.
KZFacebookFriendsFilterViewController::~KZFacebookFriendsFilterViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void KZFacebookFriendsFilterViewController::viewDidLoad() {
    KZPersonFilterViewController::viewDidLoad();
    // Sets shownSignedIn_, which followFacebook compares with the current state, so it has to come
    // before the observers are added.
    updateUIForSignedInState();
    loadTableData();
    // A device's state may change on any thread.
    std::weak_ptr<KZFacebookFriendsFilterViewController> weak = std::static_pointer_cast<KZFacebookFriendsFilterViewController>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, KZDeviceStateDidChangeNotification, Value(), [weak](const NSNotification& note) {
        auto device = std::dynamic_pointer_cast<KZDevice>(note.object.asObject());
        if (!device || device->type() != KZDeviceType_Facebook) return;
        // The weak pointer is locked inside the main queue's block, not here, as the filter may be
        // gone by the time the block runs.
        DispatchQueue::main()->async([weak] {
            if (auto filter = weak.lock()) filter->followFacebook();
        });
    });
    center.addObserver(this, KZFacebookDidReloadOtherDataNotification, Value(), [weak](const NSNotification&) {
        if (auto filter = weak.lock()) filter->followFacebook();
    });
}

// If the signed-in state is still the one shown, only the content is refreshed; if it differs, the
// filter asks to be closed instead of rebuilding its header.
void KZFacebookFriendsFilterViewController::followFacebook() {
    if (closing_) return;
    if (shownSignedIn_ == KZDeviceUIUtils::isUserSignedInToFacebook()) {
        updateUIForSignedInState();
        loadTableData();
        return;
    }
    // Set before the delegate is called, so that a notification arriving during or after the close
    // does not ask for it a second time.
    closing_ = true;
    if (auto listener = delegate())
        listener->personFilterViewControllerDidCancel(std::static_pointer_cast<KZFacebookFriendsFilterViewController>(shared_from_this()));
}

std::optional<std::string> KZFacebookFriendsFilterViewController::userName() const { return KZDeviceUIUtils::facebookFullName(); }

// Each branch only hides the other state's view and neither shows one again. That is enough
// because followFacebook closes the filter on a change of state rather than calling this.
void KZFacebookFriendsFilterViewController::updateUIForSignedInState() {
    shownSignedIn_ = KZDeviceUIUtils::isUserSignedInToFacebook();
    if (shownSignedIn_) {
        auto manager = KZFacebookManager::sharedManager();
        // Without a manager, or before the user's data has arrived, this is not a dictionary; the
        // picture's address is then empty and the artwork is asked for without a URL.
        const Value me = manager ? manager->me() : Value();
        const std::string picture = me.isDictionary() ? me[KZFacebookManagerKeyUserImageURL].stringValue() : std::string();
        if (photoView)
            photoView->updateArtwork(artworkForUrl(picture.empty() ? std::nullopt : std::optional(NSURL::URLWithString(picture)), nullptr),
                                     photoView->bounds().size);
        const auto name = userName();
        if (userButton) {
            userButton->setTitle(name.value_or(""), UIControlStateNormal);
            // The selected look is derived from the predicate each time, so a filter opened on a
            // descriptor that already holds the user's name starts with the button lit.
            userButton->setSelected(name && isPersonNameInPredicate(*name, personNamePredicate(queryDescriptor())));
        }
        if (signedOutView) signedOutView->setHidden(true);
    } else {
        setHideEveryoneFilter(true);
        if (signedInView) signedInView->setHidden(true);
    }
    // The signed-in user is in the header rather than in a row.
    setHideMeFilter(true);
}

// Rows are sorted by display name but carry ids, so two friends with the same name remain separate
// rows. The comparison goes byte by byte, which puts "Zoe" before "adam"; equal names keep the
// dictionary's order.
void KZFacebookFriendsFilterViewController::loadTableData() {
    auto manager = KZFacebookManager::sharedManager();
    // Replaced before the table reloads, because the row callbacks look the new ids up in
    // friends_.
    friends_ = manager ? manager->friendsWithVideos() : Value();
    std::vector<std::pair<std::string, std::string>> sorted;
    if (const auto* friends = friends_.asDictionary())
        for (const auto& [id, record] : *friends) sorted.emplace_back(record[KZFacebookManagerKeyUserDisplayName].stringValue(), id);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<Value> ids;
    for (const auto& entry : sorted) ids.push_back(Value(entry.second));
    reloadTableWithData(std::move(ids));
}

// Gives a null value for a row out of range, and for an id that friends_ does not hold, so callers
// have to check before reading fields.
Value KZFacebookFriendsFilterViewController::friendInfoForIndexPath(const NSIndexPath& indexPath) const {
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(tableData().size())) return Value();
    const std::string id = tableData()[static_cast<std::size_t>(indexPath.row)].stringValue();
    const auto* friends = friends_.asDictionary();
    if (!friends) return Value();
    auto found = friends->find(id);
    return found == friends->end() ? Value() : found->second;
}

// An unknown row gives an empty string, the same as an empty property; callers cannot tell the two
// apart.
std::string KZFacebookFriendsFilterViewController::friendInfoProperty(const std::string& key, const NSIndexPath& indexPath) const {
    const Value info = friendInfoForIndexPath(indexPath);
    return info.isDictionary() ? info[key].stringValue() : std::string();
}

std::string KZFacebookFriendsFilterViewController::nameForIndexPath(const NSIndexPath& indexPath) {
    return friendInfoProperty(KZFacebookManagerKeyUserDisplayName, indexPath);
}

KZArtworkPtr KZFacebookFriendsFilterViewController::artworkForIndexPath(const NSIndexPath& indexPath) {
    const std::string picture = friendInfoProperty(KZFacebookManagerKeyUserImageURL, indexPath);
    return artworkForUrl(picture.empty() ? std::nullopt : std::optional(NSURL::URLWithString(picture)), nullptr);
}

// A missing name stands for the "everyone" choice, which matches only while there is no person
// predicate. With a predicate on "Ann", "Ann" gives true, while "Bob" and no name give false.
bool KZFacebookFriendsFilterViewController::isPersonNameInQueryDescriptorPredicate(const std::optional<std::string>& name) {
    auto predicate = personNamePredicate(queryDescriptor());
    if (!name && !predicate) return true;
    return name && isPersonNameInPredicate(*name, predicate);
}

bool KZFacebookFriendsFilterViewController::doesFilterMatchForIndexPath(const NSIndexPath& indexPath) {
    return isPersonNameInQueryDescriptorPredicate(nameForIndexPath(indexPath));
}

// With single selection a row replaces the user's own name. The user is a header button and not a
// row, so the table cannot deselect it; the name and the button's state are cleared here by hand.
void KZFacebookFriendsFilterViewController::didSelectFilterForIndexPath(const NSIndexPath& indexPath) {
    if (tableView && !tableView->allowsMultipleSelection()) {
        if (const auto me = userName()) removePersonNameFromPredicate(*me);
        if (userButton) userButton->setSelected(false);
    }
    addPersonNameToPredicate(nameForIndexPath(indexPath));
}

void KZFacebookFriendsFilterViewController::didDeselectFilterForIndexPath(const NSIndexPath& indexPath) {
    removePersonNameFromPredicate(nameForIndexPath(indexPath));
}

// A name already in the list is not added twice. A new one goes at the end: "Ann" plus "Bob" gives
// a new predicate over both. The list written back holds the person predicate alone.
void KZFacebookFriendsFilterViewController::addPersonNameToPredicate(const std::string& name) {
    if (!queryDescriptor()) return;
    auto predicate = personNamePredicate(queryDescriptor());
    auto names = namesOf(predicate);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
        predicate = predicateWithNames(names);
    }
    queryDescriptor()->setPredicates(predicate ? std::optional(KZMediaPropertyPredicates{predicate}) : everyoneFilterPredicates());
}

// Taking out the last name brings back the everyone predicates: a list of just "Ann" becomes
// empty, predicateWithNames gives null, and the fallback applies. A name that is not in the list
// leaves the predicate as it was.
void KZFacebookFriendsFilterViewController::removePersonNameFromPredicate(const std::string& name) {
    if (!queryDescriptor()) return;
    auto predicate = personNamePredicate(queryDescriptor());
    auto names = namesOf(predicate);
    auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end()) {
        names.erase(found);
        predicate = predicateWithNames(names);
    }
    queryDescriptor()->setPredicates(predicate ? std::optional(KZMediaPropertyPredicates{predicate}) : everyoneFilterPredicates());
}

// With multiple selection the button toggles the user's name. With single selection it works like
// a radio button: a tap while selected does nothing, and a tap otherwise replaces the current
// choice.
void KZFacebookFriendsFilterViewController::touchedUserButton() {
    const auto name = userName();
    if (!name || !queryDescriptor()) return;
    const bool multiple = tableView && tableView->allowsMultipleSelection();
    if (isPersonNameInPredicate(*name, personNamePredicate(queryDescriptor()))) {
        if (!multiple) return;
        removePersonNameFromPredicate(*name);
        userButton->setSelected(false);
        // The grid follows this removal as it follows one through a row.
        tellDelegateOfChange();
        return;
    }
    if (!multiple) {
        if (auto selected = tableView ? tableView->indexPathForSelectedRow() : std::nullopt) {
            // UIKit does not tell the delegate about a deselection made in code, so the callback
            // is called by hand after it.
            tableView->deselectRowAtIndexPath(*selected, false);
            didDeselectRowAtIndexPath(*tableView, *selected);
        } else {
            // With no row selected, the descriptor may still hold names that no row shows;
            // resetting it keeps them from joining the user's name.
            queryDescriptor()->setPredicates(everyoneFilterPredicates());
        }
    }
    // Has to follow the clearing above, which would otherwise wipe the name just added.
    addPersonNameToPredicate(*name);
    userButton->setSelected(true);
    tellDelegateOfChange();
}

// A refusal shows an alert and leaves the filter open. Any other status goes on to the login and
// then closes the filter, without looking at how the login went.
void KZFacebookFriendsFilterViewController::touchedSignInButton() {
    std::weak_ptr<KZFacebookFriendsFilterViewController> weak = std::static_pointer_cast<KZFacebookFriendsFilterViewController>(shared_from_this());
    KZAccountStoreUtils::accessStatusForFacebookWithCompletionBlock([weak](int status) {
        auto filter = weak.lock();
        if (!filter) return;
        if (status == KZAccountAccessStatusRefused) {
            KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier(KZAccountTypeIdentifierFacebook);
            return;
        }
        auto manager = KZFacebookManager::sharedManager();
        // Someone already logged in is not logged in again, and no sign-in event is reported for
        // them.
        if (manager && !manager->isLoggedIn()) {
            KZEventTracker::sharedTracker()->reportFacebookVideoSignIn();
            manager->loginWithReadPermissions(KZFacebookManager::defaultReadPermissions());
        }
        if (auto listener = filter->delegate()) listener->personFilterViewControllerDidCancel(filter);
    });
}

// Nothing happens until the alert's second button is tapped; index 0 is the cancel button, so the
// handler is set on index 1.
void KZFacebookFriendsFilterViewController::touchedSignOutButton() {
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("SP_FB_ALERT_SIGNOUT"), NSLocalizedString("SP_FB_ALERT_MESSAGE"),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_CANCEL"),
                                               std::vector<std::string>{NSLocalizedString("SP_FB_ALERT_SIGNOUT")});
    std::weak_ptr<KZFacebookFriendsFilterViewController> weak = std::static_pointer_cast<KZFacebookFriendsFilterViewController>(shared_from_this());
    setButtonHandler(*alert, 1, [weak](long) {
        auto manager = KZFacebookManager::sharedManager();
        // Asked again at the tap, since the session may have ended while the alert was up. The
        // logout does not depend on the filter still existing; only the call to the delegate does.
        if (manager && manager->isLoggedIn()) manager->logout();
        if (auto filter = weak.lock())
            if (auto listener = filter->delegate()) listener->personFilterViewControllerDidCancel(filter);
    });
    alert->show();
}
