#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/View/KZArtworkView.h"
#include "app/UI/ViewController/KZPersonFilterViewController.h"
#include "platform/uikit/ui_button.h"

// The friend filter of the web-video tab's Facebook category: one row per Facebook friend with videos,
// sorted by name; a header with the signed-in user (a button that filters by the user), and sign-in
// and sign-out. The chosen names are one "in" predicate on the artist. Main thread only.
class KZFacebookFriendsFilterViewController : public KZPersonFilterViewController {
public:
    ~KZFacebookFriendsFilterViewController() override;
    // The descriptor's first "in" predicate on the artist, its names, and clearing them.
    static KZMediaPropertyPredicatePtr personNamePredicate(const KZMediaItemsQueryDescriptorPtr& descriptor);
    static std::optional<std::vector<std::string>> personNamesFromQueryDescriptor(const KZMediaItemsQueryDescriptorPtr& descriptor);
    static void clearPersonNamesFromQueryDescriptor(const KZMediaItemsQueryDescriptorPtr& descriptor);
    static bool isPersonNameInPredicate(const std::string& name, const KZMediaPropertyPredicatePtr& predicate);
    // The web-video tab's filter over the descriptor, reporting to the delegate.
    static std::shared_ptr<KZFacebookFriendsFilterViewController> filterWithQueryDescriptor(
        const KZMediaItemsQueryDescriptorPtr& descriptor, std::weak_ptr<KZPersonFilterViewControllerDelegate> delegate);

    KZArtworkViewPtr photoView;
    UIButtonPtr userButton, signInButton, signOutButton;
    UIViewPtr signedInView, signedOutView;

    void addPersonNameToPredicate(const std::string& name);
    void removePersonNameFromPredicate(const std::string& name);
    bool isPersonNameInQueryDescriptorPredicate(const std::optional<std::string>& name);
    void touchedSignInButton();
    void touchedSignOutButton();
    void touchedUserButton();
    static ValueDictionary UIContextInfo();
    void updateUIForSignedInState();
    Value friendInfoForIndexPath(const NSIndexPath& indexPath) const;
    std::string friendInfoProperty(const std::string& key, const NSIndexPath& indexPath) const;

    std::string nameForIndexPath(const NSIndexPath& indexPath) override;
    KZArtworkPtr artworkForIndexPath(const NSIndexPath& indexPath) override;
    bool doesFilterMatchForIndexPath(const NSIndexPath& indexPath) override;
    void didSelectFilterForIndexPath(const NSIndexPath& indexPath) override;
    void didDeselectFilterForIndexPath(const NSIndexPath& indexPath) override;
    void loadTableData() override;
    void loadView() override;
    void viewDidLoad() override;

protected:
    double tableTop() const override;

private:
    std::optional<std::string> userName() const;
    // While the filter shows, the session may come back or end elsewhere: the filter then closes, as after a
    // sign-in or sign-out of its own, and the next one is made for the new state (its popover's size goes
    // by it). The person's data and friends arriving meanwhile are shown at once.
    void followFacebook();
    Value friends_;
    // The signed-in state the filter shows, and whether it asked to close.
    bool shownSignedIn_ = false;
    bool closing_ = false;
};
