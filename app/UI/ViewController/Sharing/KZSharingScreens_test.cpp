/*
 * Drives the share dialog with a media library and an address book whose contents the tests
 * choose, once for the phone and once for the tablet. The fixture installs both as process-wide
 * state in its constructor and puts them back in its destructor; a test that wants other contacts
 * has to change them before it opens the dialog. Tests then call the dialog's own handlers, pump
 * the pending work and check recipients, cells, the prompt and snapshots.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "app/UI/ViewController/Sharing/KZRecentContactsCollectionViewCell.h"
#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "app/UI/ViewController/Sharing/KZShareViewController.h"
#include "platform/device/ab_address_book.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/share_test_world.h"
#include "tests/support/ui_snapshot.h"

// The dialog's recent contacts and their merge with the address book, the invite layout and the
// authorisation prompt, on both idioms.
namespace {

using namespace action_test;

// A library that answers every query with the recent contacts the test gives.
class RecentContactsLibrary : public KZMediaLibrary {
public:
    // Read at the moment of each query, so a test may replace the list after the fixture is built,
    // provided the dialog has not yet asked for it.
    std::vector<KZMediaEntityPtr> contacts;
    // Answers at once, inside the call, with no error. The query is ignored, so nothing is
    // filtered or sorted here: contacts arrive in the order the test listed them.
    void executeQuery(const std::shared_ptr<KZMediaQuery>&, QueryCompletion completion) override { completion(contacts, nullptr); }
    // Takes the base type, so the same call can install this library and later put the world's own
    // one back.
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

// Makes a participant whose id is its e-mail address, which the placeholder test relies on. The
// date counts back from a fixed moment, not from the clock, so runs agree: one day ago is
// 1,800,000,000 - 86,400 = 1,799,913,600 seconds.
KZMediaShareParticipantPtr recent(const std::string& email, const std::string& first, double daysAgo) {
    ValueDictionary properties{{KZMediaShareParticipantPropertyEmail, email},
                               {KZMediaShareParticipantPropertyID, email},
                               {KZMediaShareParticipantPropertyIDType, 1},
                               {KZMediaShareParticipantPropertyLastSharedToDate,
                                Value(NSDate::dateWithTimeIntervalSince1970(1.8e9 - daysAgo * 86400))}};
    // An empty name leaves the property out altogether, so that the contact counts as having no
    // first name and the address book can supply it.
    if (!first.empty()) properties[KZMediaShareParticipantPropertyFirstName] = first;
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(properties);
}

class SharingScreensTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The members are declared further down but are already built when this body runs. Ann is both
    // a nameless recent contact and a person in the address book, Zed is only recent and Grace
    // only in the address book, so the merge meets all three situations.
    SharingScreensTest() {
        share.world.setIdiom(GetParam());
        library->contacts = {recent("ann@example.org", "", 1), recent("zed@example.org", "Zed", 2)};
        RecentContactsLibrary::install(library);
        ABAddressBook::setPeople(std::vector<ABPerson>{{"Ann", "Lee", {"ann@example.org"}}, {"Grace", "Hopper", {"grace@example.org"}}});
    }
    // Restores the shared state for whichever test runs next. The body runs before the members are
    // destroyed, so share.world.library is still there to be reinstalled.
    ~SharingScreensTest() override {
        ABAddressBook::setPeople(std::nullopt);
        RecentContactsLibrary::install(share.world.library);
    }
    bool pad() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    // Starts each snapshot's name, so the two runs of one test produce different names, such as
    // phone-invite and tablet-invite.
    std::string idiom() const { return pad() ? "tablet" : "phone"; }
    // Returns null unless the root has presented a navigation controller with the dialog as its
    // first controller. The pump gives queued work one turn; results that may take longer are
    // awaited by the tests themselves.
    std::shared_ptr<KZShareViewController> open(const std::vector<KZMediaItemPtr>& items, unsigned option) {
        KZShareViewController::shareMediaItems(items, option, share.world.root, {}, nullptr);
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(share.world.root->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        share.world.window->layoutIfNeeded();
        ActionTestWorld::pump();
        return std::dynamic_pointer_cast<KZShareViewController>(navigation->viewControllers().front());
    }

    ShareTestWorld share{"sharing-screens-drawn"};
    std::shared_ptr<RecentContactsLibrary> library = std::make_shared<RecentContactsLibrary>();
};

TEST_P(SharingScreensTest, RecentContactsShowMergeWithTheAddressBookAndToggleOnATap) {
    auto dialog = open({share.world.item(share.world.cloud, "Reef", {})}, KZShareOptionEmail);
    ASSERT_TRUE(dialog);
    // Three is two recent contacts plus two address book people, less the one address they share.
    // The wait is needed because the merged list may not be complete when the dialog opens, and
    // reading index 2 below requires all three.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return dialog->tokenFieldView->sourceArray().size() == 3; }));
    // Ann once, newest first, her missing names filled from the address book; Grace appended.
    const auto suggestions = dialog->tokenFieldView->sourceArray();
    EXPECT_EQ(suggestions[0].email, std::optional<std::string>("ann@example.org"));
    EXPECT_EQ(suggestions[0].firstName, std::optional<std::string>("Ann"));
    EXPECT_EQ(suggestions[0].lastName, std::optional<std::string>("Lee"));
    EXPECT_EQ(suggestions[2].email, std::optional<std::string>("grace@example.org"));
    // The row of recent contacts stays at two although there are three suggestions: the address
    // book adds names to it, not people.
    ASSERT_EQ(dialog->recentContacts().size(), 2u);
    EXPECT_EQ(dialog->recentContactsCollectionView->numberOfItemsInSection(0), 2);

    auto& row = *dialog->recentContactsCollectionView;
    // Calls the selection handler directly in place of a touch. Item 1 is Zed, the older of the
    // two, as the recipient's address confirms.
    dialog->didSelectItemAtIndexPath(row, NSIndexPath{0, 1});
    ActionTestWorld::pump();
    ASSERT_EQ(dialog->recipients().size(), 1u);
    EXPECT_EQ(dialog->recipients()[0]->email(), std::optional<std::string>("zed@example.org"));
    EXPECT_TRUE(dialog->shareBarButton()->isEnabled());
    share.world.window->layoutIfNeeded();
    // The chosen contact shows the check, the other the add mark: both pictures of the bundle.
    for (const auto& [index, name] : {std::pair{1L, "icon-check"}, std::pair{0L, "icon-add"}}) {
        // In UIKit a collection view hands out cells only for items on screen, hence the layout
        // pass just before and the fatal check on the result.
        auto cell = std::dynamic_pointer_cast<KZRecentContactsCollectionViewCell>(row.cellForItemAtIndexPath(NSIndexPath{0, index}));
        ASSERT_TRUE(cell) << name;
        auto expected = UIImage::imageNamed(name);
        auto shown = cell->contactSelectionIndicatorImageView->image();
        EXPECT_TRUE(expected) << name << " is in the bundle";
        ASSERT_TRUE(shown) << name;
        if (expected) EXPECT_EQ(shown->rgbaPixels(), expected->rgbaPixels()) << name;
    }
    UISnapshotScreen(1, idiom() + "-recent-contacts");
    // The same item again, now already a recipient, so the handler has to remove it, and its token
    // with it, instead of adding a duplicate.
    dialog->didSelectItemAtIndexPath(row, NSIndexPath{0, 1});
    ActionTestWorld::pump();
    EXPECT_TRUE(dialog->recipients().empty()) << "a second tap takes the recipient away";
    EXPECT_TRUE(dialog->tokenFieldView->tokenTitles().empty());
    EXPECT_EQ(dialog->mailBtnState(), 2);
}

// Each recent contact shows its picture: its own image when it has one, else the placeholder of its share id.
TEST_P(SharingScreensTest, RecentContactCellsShowTheContactsPicture) {
    auto withPicture = recent("pia@example.org", "Pia", 1);
    withPicture->setValue(Value(NSURL::URLWithString("http://127.0.0.1:1/pia.jpg")), KZMediaShareParticipantPropertyImageURL);
    // Replaces the fixture's contacts before the dialog opens and queries for them. Pia has an
    // image address and Zed has none, which gives one item for each branch.
    library->contacts = {withPicture, recent("zed@example.org", "Zed", 2)};
    auto dialog = open({share.world.item(share.world.cloud, "Reef", {})}, KZShareOptionEmail);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return dialog->recentContacts().size() == 2; }));
    auto& row = *dialog->recentContactsCollectionView;
    // Asks the dialog for the cell as its data source, not the collection view, so the item need
    // not be on screen. A cell of another type, or one without an artwork view, gives null, which
    // the callers' assertions report.
    auto artworkOf = [&](long item) -> KZArtworkPtr {
        auto cell = std::dynamic_pointer_cast<KZRecentContactsCollectionViewCell>(dialog->cellForItemAtIndexPath(row, NSIndexPath{0, item}));
        return cell && cell->profileArtworkView ? cell->profileArtworkView->artwork() : nullptr;
    };
    const auto own = artworkOf(0);
    ASSERT_TRUE(own);
    // Only the address held by the artwork is checked, so the test does not depend on the picture
    // being loaded.
    EXPECT_EQ(own->URL().absoluteString(), "http://127.0.0.1:1/pia.jpg");
    const auto drawn = artworkOf(1);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(drawn->URL().absoluteString().empty());
    // The expected placeholder is made from the e-mail address because recent() uses that as the
    // share id as well.
    const auto expected = KZSharedUIUtils::placeholderImageForShareId(std::string("zed@example.org"));
    ASSERT_TRUE(expected && drawn->placeholderImage());
    EXPECT_EQ(drawn->placeholderImage()->rgbaPixels(), expected->rgbaPixels()) << "the placeholder of the contact's share id";
}

TEST_P(SharingScreensTest, TheInviteLayoutHasOnlyTheMailChannel) {
    // An invitation shares no media, so the list of items is empty and the option alone selects
    // the layout.
    auto dialog = open({}, KZShareOptionInvite);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->mailBtn->isHidden());
    EXPECT_TRUE(dialog->facebookBtn->isHidden());
    EXPECT_TRUE(dialog->twitterBtn->isHidden());
    ASSERT_TRUE(dialog->inviteAFriendOfferDescriptionLbl);
    UISnapshotScreen(1, idiom() + "-invite");
}

TEST_P(SharingScreensTest, FacebookWithoutAnAuthorisedAccountOpensThePrompt) {
    auto dialog = open({share.world.item(share.world.cloud, "Reef", {})}, KZShareOptionEmail);
    ASSERT_TRUE(dialog);
    dialog->facebookBtnPressed();
    ActionTestWorld::pump();
    auto prompt = dialog->authRequiredViewController();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->context(), KZAuthRequiredViewControllerContextFacebook);
    // The tap must not leave the channel switched on while the account is still unauthorised.
    EXPECT_FALSE(dialog->facebookBtn->isSelected());
    auto popover = visiblePopover();
    ASSERT_TRUE(popover) << "the prompt in a popover";
    // Compares the objects themselves: the popover has to hold the very prompt the dialog reports,
    // not a second one like it.
    EXPECT_EQ(popover->contentViewController(), prompt);
    EXPECT_EQ(popover->popoverContentSize().width, 300);
    EXPECT_EQ(popover->popoverContentSize().height, 146);
    share.world.window->layoutIfNeeded();
    UISnapshotScreen(1, idiom() + "-prompt");
}

// Runs every TEST_P above once per idiom. The lambda ends the test names in Phone or Tablet
// instead of an index; GoogleTest requires these suffixes to be unique, so a further idiom would
// need its own name here.
INSTANTIATE_TEST_SUITE_P(Idioms, SharingScreensTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom>& info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? std::string("Tablet") : std::string("Phone");
                         });

}  // namespace
