/*
 * Drives the media search controller through a search bar in a shown window, and a search overlay
 * on a tablet screen, checking rows, requests and delegate calls. Each parameterized test starts
 * from a fresh library, window and controller, under the phone or the tablet idiom. Text goes in
 * through the bar; the library answers later, so tests pump the main loop until the rows fit,
 * while the test itself supplies web answers by request index. Those indices run on through a
 * whole test, so its steps depend on the ones before them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZMediaSearchDisplayController.h"
#include "app/UI/ViewController/KZSearchOverlayView.h"
#include "app/UI/ViewController/browsing_library_test_support.h"
#include "platform/foundation/ns_bundle.h"
#include "tests/support/browsing_services_stand_in.h"
#include "tests/support/ui_snapshot.h"

// The library search as the user types, over a real library and the scripted web search: what each text
// finds, the status row, the merge of web results, paging, outdated answers, and the tablet overlay.
namespace {

using namespace browsing_test;
using Names = std::vector<std::string>;

// Records what the controller reports, so tests can check how often a search began or ended and
// which items were handed over, in order.
struct Host : KZMediaSearchDisplayDelegate {
    void mediaSearchDisplayControllerWillBeginSearch(KZMediaSearchDisplayController&) override { ++began; }
    void mediaSearchDisplayControllerDidEndSearch(KZMediaSearchDisplayController&) override { ++ended; }
    void mediaSearchDisplayControllerDidFinishSearchWithMediaItem(KZMediaSearchDisplayController&, const KZMediaItemPtr& item) override {
        chosen.push_back(item);
    }
    int began = 0, ended = 0;
    std::vector<KZMediaItemPtr> chosen;
};

class LibrarySearchTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    LibrarySearchTest() : world("library-search") {
        // Set before the window, the bar and the controller are made, so all of them are created
        // under the idiom being tested.
        world.environment.setIdiom(GetParam());
        web = world.devices.add(std::make_shared<browsing_stand_in::ScriptedWebSearchDevice>());
        // The titles from the fourth on come in pairs that differ in one character. If % or _
        // acted as a pattern wildcard, "0% p" would also find "100 pure" and "e_c" would also find
        // "snakeXcase clip"; the Ann's and Anns pair does the same for a quote that gets lost.
        world.store({world.item("Harbour at dawn", world.phone, 0x100, 1, {{KZMediaItemPropertyGlobalPersistentID, "g.harbour"}}),
                     world.item("harbour lights", world.cloud, 0x100, 2),
                     world.item("The harbour", world.phone, 0x100, 3),
                     world.item("100% pure", world.phone, 0x100, 4),
                     world.item("100 pure", world.phone, 0x100, 5),
                     world.item("snake_case clip", world.phone, 0x100, 6),
                     world.item("snakeXcase clip", world.phone, 0x100, 7),
                     world.item("Ann's trip", world.phone, 0x100, 8),
                     world.item("Anns trip", world.phone, 0x100, 9)});
        contents = std::make_shared<UIViewController>();
        window = UITestEnvironment::showWithRoot(contents);
        contents->view()->setBackgroundColor(UIColor::whiteColor());
        bar = std::make_shared<UISearchBar>(CGRectMake(0, 20, UIScreen::mainScreen()->bounds().size.width, 44));
        contents->view()->addSubview(bar);
        search = KZMediaSearchDisplayController::initWithSearchBar(bar, contents);
        search->setMediaSearchDelegate(host);
    }
    // The scripted device keeps every search handler it was given, and through them the search's items.
    ~LibrarySearchTest() override { web->requests.clear(); }

    // Types the text and waits for the library's answer (rows that end with a status text).
    Names typed(const std::string& text) {
        // Clearing first empties the list at once, so the wait below cannot be satisfied by rows
        // left from the previous text.
        bar->setText("");
        bar->setText(text);
        // An empty text leaves no rows, so waiting for one could not succeed.
        if (!text.empty()) {
            EXPECT_TRUE(pumpUntil([&] { return !search->searchResults().empty(); }));
        }
        return rows();
    }
    // Flattens the rows into strings for comparison. A status text is put in angle brackets, so it
    // cannot be mistaken for an item of the same title, and an item without a title shows as "?".
    Names rows() const {
        Names names;
        for (const auto& row : search->searchResults()) {
            if (const auto* item = std::get_if<KZMediaItemPtr>(&row)) names.push_back((*item)->title().value_or("?"));
            else names.push_back("<" + std::get<std::string>(row) + ">");
        }
        return names;
    }
    // Without a global id the property is left out altogether rather than set to an empty value,
    // which gives the merge an item it has no id to compare by.
    static KZMediaItemPtr webItem(const std::string& title, const std::optional<std::string>& globalId) {
        ValueDictionary properties{{KZMediaItemPropertyTitle, title}, {KZMediaItemPropertyMediaType, 0x2000}};
        if (globalId) properties[KZMediaItemPropertyGlobalPersistentID] = *globalId;
        return KZMediaItem::mediaItemWithProperties(properties);
    }
    // Titles and ids both carry the prefix: page("p", 2) gives p0 and p1 with ids p.g0 and p.g1.
    // Pages with different prefixes therefore share no id, and no row is lost as a repeat when
    // they are merged.
    static std::vector<KZMediaItemPtr> page(const std::string& prefix, int count) {
        std::vector<KZMediaItemPtr> items;
        for (int i = 0; i < count; ++i) items.push_back(webItem(prefix + std::to_string(i), prefix + ".g" + std::to_string(i)));
        return items;
    }
    std::string more() const { return "<" + NSLocalizedString("SEARCH_MORE") + ">"; }

    // Declared first, so it is built before the other members and destroyed after them: the
    // controller and its views go while the library world still exists.
    LibraryWorld world;
    std::shared_ptr<browsing_stand_in::ScriptedWebSearchDevice> web;
    UIViewControllerPtr contents;
    UIWindowPtr window;
    UISearchBarPtr bar;
    KZMediaSearchDisplayControllerPtr search;
    // The controller holds its delegate weakly, so this member keeps the host alive. Its
    // initializer runs before the constructor body, which passes it on.
    std::shared_ptr<Host> host = std::make_shared<Host>();
};

// Two typed characters match only the start of a title, so "ha" does not find "The harbour"; three
// match anywhere in it, so "arb" does. Case is ignored in both.
TEST_P(LibrarySearchTest, ShortTextsFindBeginningsLongerOnesFindContentsLiterally) {
    struct Case {
        const char* text;
        Names found;
    };
    for (const auto& c : std::vector<Case>{{"ha", {"harbour lights", "Harbour at dawn"}},
                                           {"arb", {"The harbour", "harbour lights", "Harbour at dawn"}},
                                           {"0% p", {"100% pure"}},
                                           {"e_c", {"snake_case clip"}},
                                           {"n's", {"Ann's trip"}}}) {
        SCOPED_TRACE(c.text);
        Names expected = c.found;
        expected.push_back(more());
        Names found = typed(c.text);
        // The library answers newest change first; the order of equal dates is the store's.
        std::sort(found.begin(), found.end() - 1);
        // Both sorts stop before the last element, so the status text keeps its place and the
        // comparison also proves that it is the last row.
        std::sort(expected.begin(), expected.end() - 1);
        EXPECT_EQ(found, expected);
    }
    EXPECT_TRUE(search->isActive());
    EXPECT_EQ(host->began, 1);
    // A lower bound, one for each of the five texts, because typed also clears the field before
    // each of them.
    EXPECT_GE(web->cancels, 5) << "each text cancels the web searches still running";

    // Clearing the field empties the list at once, without waiting for any answer.
    bar->setText("");
    EXPECT_TRUE(search->searchResults().empty());
    search->setActive(false, false);
    EXPECT_EQ(host->ended, 1);

    // Without the web service the list says so.
    web->setState(KZDeviceState_Disconnected);
    // Earlier texts have already left requests behind, so the check compares the count before and
    // after instead of expecting zero.
    const std::size_t requests = web->requests.size();
    EXPECT_EQ(typed("ha").back(), "<" + NSLocalizedString("WEB_SEARCH_UNAVAILABLE") + ">");
    EXPECT_EQ(web->requests.size(), requests) << "no web search while not connected";
}

TEST_P(LibrarySearchTest, WebResultsJoinTheLibrarysWithoutRepeatsPageByPageAndOutdatedAnswersAreDropped) {
    // Web answers before the library's are held until the library answers.
    bar->setText("harbour");
    ASSERT_EQ(web->requests.size(), 1u);
    // All reads through this reference come before the next text adds a request, since a growing
    // container may move its elements.
    const auto& first = web->requests[0];
    EXPECT_EQ(first.maxCount, 50u);
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(first.filter, 0);
    EXPECT_EQ(first.sort, 1);
    EXPECT_FALSE(first.market.empty());
    // Answered without pumping the loop after the text was set, so the web comes first. Of the
    // four items, the first shares its id with a library item and the third has none, which leaves
    // two.
    web->answer(0, {webItem("Harbour at dawn (web copy)", "g.harbour"), webItem("Harbour tour", "g.tour"),
                    webItem("No id", std::nullopt), webItem("Harbour tour again", "g.tour")});
    ASSERT_TRUE(pumpUntil([&] { return !search->searchResults().empty(); }));
    // Three library rows and two web rows make 5, with no status text left once both sides have
    // answered. The exact count is awaited because the merge may finish after the first rows
    // appear.
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 5; })) << testing::PrintToString(rows());
    Names merged = rows();
    EXPECT_EQ(Names(merged.begin() + 3, merged.end()), (Names{"Harbour tour", "Harbour tour again"}))
        << "the library's copy is not repeated, web items without an id are left out, two of one id are kept";

    // Full pages ask for more until 100 have come.
    bar->setText("page");
    // No library title contains "page", so the rows counted below come from the web alone.
    ASSERT_EQ(web->requests.size(), 2u);
    web->answer(1, page("p", 50));
    ASSERT_TRUE(pumpUntil([&] { return web->requests.size() == 3; }));
    EXPECT_EQ(web->requests[2].maxCount, 50u);
    EXPECT_EQ(web->requests[2].offset, 50u);
    web->answer(2, page("q", 50));
    // 50 and 50 rows with nothing after them: the status text is gone once the last page is in.
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 100; })) << rows().size();
    EXPECT_EQ(web->requests.size(), 3u) << "100 gathered: no third page";

    // A page that is not full is the last one.
    bar->setText("short");
    web->answer(3, page("s", 20));
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 20; }));
    // A request that must not happen cannot be waited for, so pending main loop work is run first;
    // a further page request queued there would raise the count.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(web->requests.size(), 4u);

    // Answers for an earlier text never replace the current rows; an error adds nothing.
    bar->setText("old");
    // Typed straight after "old" without pumping, so request 4 belongs to the outdated text and
    // request 5 to the current one.
    bar->setText("harbour lights");
    ASSERT_TRUE(pumpUntil([&] { return rows() == Names{"harbour lights", more()}; })) << testing::PrintToString(rows());
    web->answer(4, page("stale", 3));
    web->answer(5, {}, NSError::errorWithDomain(KZTessolanWebVideoDeviceSearchErrorDomain, 500));
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(rows(), (Names{"harbour lights", more()}));

    // The status row cannot be chosen; an item row hands its item to the host.
    auto& table = *search->searchResultsTableView();
    EXPECT_FALSE(search->shouldHighlightRowAtIndexPath(table, NSIndexPath{0, 1}));
    search->didSelectRowAtIndexPath(table, NSIndexPath{0, 1});
    EXPECT_TRUE(host->chosen.empty());
    search->didSelectRowAtIndexPath(table, NSIndexPath{0, 0});
    ASSERT_EQ(host->chosen.size(), 1u);
    EXPECT_EQ(host->chosen[0]->title(), "harbour lights");
}

TEST_P(LibrarySearchTest, ResultsAreDrawnWithTheStatusRow) {
    typed("ha");
    auto& table = search->searchResultsTableView();
    ASSERT_TRUE(search->isSearchResultsTableViewShown());
    table->layoutIfNeeded();
    ASSERT_GE(table->visibleCells().size(), 3u);
    // "ha" finds two items, so index 2 is the status row. It uses the same cell class as the items
    // and differs by its text and the missing source icon.
    auto status = std::dynamic_pointer_cast<KZMediaSearchTableViewCell>(table->visibleCells()[2]);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->titleLabel->text(), NSLocalizedString("SEARCH_MORE"));
    EXPECT_FALSE(status->deviceSourceImageView->image());
    auto row = std::dynamic_pointer_cast<KZMediaSearchTableViewCell>(table->visibleCells()[0]);
    EXPECT_TRUE(row->deviceSourceImageView->image());
    UISnapshotScreen(2, GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone");
}

// Counts the calls, so a test can tell no dismissal from one and one from several.
class Dismissals : public KZSearchOverlayViewDelegate {
public:
    void searchOverlayViewDidDismiss(KZSearchOverlayView&) override { ++count; }
    int count = 0;
};

TEST(SearchOverlayTest, TheBarLinesUpWithTheAnchorAndOnlyTapsAwayFromItDismiss) {
    UITestEnvironment environment("search-overlay", UIUserInterfaceIdiom::Pad);
    auto root = std::make_shared<UIViewController>();
    auto window = UITestEnvironment::showWithRoot(root);
    root->view()->setBackgroundColor(UIColor::whiteColor());
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Spans 60 to 16 points from the right screen edge and 20 to 64 from the top, so the bar has
    // to end 16 points from that edge with its middle at 42.
    auto anchor = std::make_shared<UIView>(CGRectMake(screen.size.width - 60, 20, 44, 44));
    anchor->setBackgroundColor(UIColor::orangeColor());
    root->view()->addSubview(anchor);
    auto overlay = std::make_shared<KZSearchOverlayView>(screen);
    root->view()->addSubview(overlay);
    auto bar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 300, 44));
    bar->setPlaceholder(NSLocalizedString("SH_SEARCH"));
    overlay->setSearchBar(bar);
    overlay->setAnchorView(anchor);
    auto dismissals = std::make_shared<Dismissals>();
    overlay->setDelegate(dismissals);
    // The qualified name calls UIView's own version, whatever the overlay overrides. The overlay
    // thus starts out hidden and the next call has a real change to make.
    overlay->UIView::setHidden(true);
    overlay->setHiddenAnimated(false, false);
    overlay->layoutIfNeeded();

    EXPECT_EQ(overlay->navigationBarRightMargin(), KZSearchOverlayView::kBarRightInset);
    // The bar is measured in the overlay's coordinates and the anchor in the root view's. The two
    // agree because the overlay's frame is the screen bounds.
    const CGRect barFrame = bar->convertRectToView(bar->bounds(), overlay.get());
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(barFrame), CGRectGetMaxX(anchor->frame())) << "right edges line up";
    EXPECT_DOUBLE_EQ(CGRectGetMidY(barFrame), CGRectGetMidY(anchor->frame()));
    EXPECT_DOUBLE_EQ(overlay->veilView()->alpha(), KZSearchOverlayView::kVeilAlpha);
    UISnapshotScreen(1, "tablet");

    auto application = UIApplication::sharedApplication();
    application->tapAtPoint(CGPointMake(barFrame.origin.x - 8, CGRectGetMidY(barFrame)));  // within 10 points
    // Time moves on before the count is read, so a delayed dismissal would be noticed too.
    UITestEnvironment::advance(1);
    EXPECT_EQ(dismissals->count, 0);
    application->tapAtPoint(CGPointMake(100, 600));
    UITestEnvironment::advance(1);
    EXPECT_EQ(dismissals->count, 1);

    bool finished = false;
    // The tap told the delegate but left the overlay shown; otherwise this call would do nothing
    // and finished would stay false. Without animation the completion runs before the call
    // returns.
    overlay->setHiddenAnimated(true, false, [&](bool done) { finished = done; });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(overlay->isHidden());
    bool called = false;
    overlay->setHiddenAnimated(true, false, [&](bool) { called = true; });
    EXPECT_FALSE(called) << "already hidden: nothing, no completion";
}

// Runs each LibrarySearchTest once per idiom, with Phone or Pad in the test name. The overlay test
// is not parameterized and sets the tablet idiom itself.
INSTANTIATE_TEST_SUITE_P(Idioms, LibrarySearchTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

}  // namespace
