// The cast button, the device chooser (list and casting panel) and the cast player view, drawn on both
// idioms and checked in the view tree.

#include <gtest/gtest.h>

#include <cmath>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/ChromeCast/KZChromeCastController.h"
#include "app/UI/Player/KZChromeCastSelectionViewController.h"
#include "app/UI/Player/KZChromeCastView.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/cast_receiver_peer.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

// Scanning does nothing here, so the tests alone decide which receivers are found and when.
class ScreensCastDiscovery : public CastDeviceManager {
public:
    ScreensCastDiscovery() : CastDeviceManager(std::make_shared<CastContext>("test")) {}
    void startScan() override {}
    void stopScan() override {}
};

// The address is the local machine, and the tests pass peer.port(), so connections to the device
// reach the fixture's peer.
CastDevicePtr screensReceiver(const std::string& id, const std::string& name, int port) {
    auto device = std::make_shared<CastDevice>();
    device->deviceID = id;
    device->friendlyName = name;
    device->ipAddress = "127.0.0.1";
    device->servicePort = port;
    return device;
}

// Records the calls in order as short words, so that comparing the whole list also catches a call
// that came twice or too early.
struct ButtonEvents : KZChromeCastViewDelegate {
    std::vector<std::string> events;
    void chromeCastViewWillHideWithAnimation(KZChromeCastView&, bool hide) override { events.push_back(hide ? "will hide" : "will show"); }
    void didShowDeviceSelectorForChromeCastView(KZChromeCastView&) override { events.push_back("chooser shown"); }
    void didHideDeviceSelectorForChromeCastView(KZChromeCastView&) override { events.push_back("chooser hidden"); }
};

// A screen holding a cast button in a bar at the top.
class CastButtonHost : public UIViewController {
public:
    // Empty until loadView has run, so tests read it after showing the host in a window.
    KZChromeCastViewPtr button;
    void loadView() override {
        auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
        root->setBackgroundColor(UIColor::colorWithWhite(0.1, 1));
        // The left edge is 54 points from the right; with a width of 44 that leaves a margin of
        // 10. On a screen 320 wide the button starts at 266.
        button = KZChromeCastView::create(CGRectMake(root->bounds().size.width - 54, 20, 44, 44));
        root->addSubview(button);
        setView(root);
    }
};

}  // namespace

// The cast controller and the user defaults are shared by the whole process, so SetUp installs a
// new controller for each test, with the silent discovery above in place of a real one. The tests
// then feed it receivers through discover and play the receiver's side through the peer.
class ChromeCastScreensTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        NSUserDefaults::standardUserDefaults()->setInteger(1, "chromecastReceiver");
        // The defaults are written before the controller is made, so they are in place whenever it
        // reads them.
        NSUserDefaults::standardUserDefaults()->setInteger(peer.httpPort(), "chromecastDevicePort");
        // The casting test names this device, by its id "web-device", as the source of the item
        // being played.
        web = devices.add(std::make_shared<media_test::StandInWebVideoDevice>("web-device"));
        KZChromeCastController::Environment environment;
        environment.makeDeviceManager = [] {
            return KZChromeDeviceManager::createWithDeviceManager(std::make_shared<ScreensCastDiscovery>());
        };
        // The factory returns a null library, so the screens run here without one.
        environment.mediaLibrary = [] { return std::shared_ptr<KZMediaLibrary>(); };
        KZChromeCastController::resetSharedChromeCastController(environment);
        cast = KZChromeCastController::sharedChromeCastController();
        ASSERT_TRUE(cast);
    }
    void TearDown() override {
        // The order matters: deselecting ends the session, the run loop then turns while sessions
        // are still shutting down, and only after that is the controller replaced. Replacing it
        // first could let an old session run on into the next test.
        cast->setSelectedChromeCastDevice(nullptr);
        runMainRunLoopUntil([&] { return cast->shutDownSessions().empty(); });
        KZChromeCastController::resetSharedChromeCastController({});
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("chromecastDevicePort");
    }
    // Receivers found by a scan, as the device manager publishes them.
    void discover(const std::vector<CastDevicePtr>& receivers) {
        auto manager = cast->chromeCastDeviceManager();
        for (const auto& receiver : receivers) manager->deviceDidComeOnline(receiver);
        // Ending the scan settles the list: a receiver not announced during it counts as gone,
        // which is how discover({}) takes the last one away.
        manager->scanStopped();
    }

    // Members are built in the order of declaration and destroyed in reverse, so the environment
    // is there before the peer, the devices and the controller, and outlives them.
    UITestEnvironment environment{"cast-screens"};
    CastReceiverPeer peer;
    media_test::DeviceRegistration devices;
    std::shared_ptr<media_test::StandInWebVideoDevice> web;
    KZChromeCastControllerPtr cast;
};

// Follows one button through its whole cycle: hidden, fading in, chooser open, fading out. The
// recorded events are compared as a growing list, so each step also shows that the earlier ones
// added nothing more.
TEST_F(ChromeCastScreensTest, TheButtonShowsOnlyWithReceiversAndFadesInAndOut) {
    auto host = std::make_shared<CastButtonHost>();
    auto window = UITestEnvironment::showWithRoot(host);
    auto& button = *host->button;
    auto events = std::make_shared<ButtonEvents>();
    button.setDelegate(events);
    EXPECT_TRUE(button.isHidden()) << "no receivers yet";

    discover({screensReceiver("r1", "Den", peer.port())});
    EXPECT_FALSE(button.isHidden());
    // The layer's value changes at once and the animation only draws the way there, so alpha is
    // already 1 while the fade is still running.
    EXPECT_EQ(button.alpha(), 1.0) << "the model value at once";
    auto fade = button.layer()->animationForKey("opacity");
    ASSERT_TRUE(fade) << "shown with a fade";
    EXPECT_DOUBLE_EQ(fade->duration(), 0.33);
    EXPECT_EQ(events->events, (std::vector<std::string>{"will show"}));
    // Longer than the fade of 0.33 s, so the picture shows the button fully opaque.
    UITestEnvironment::advance(0.4);
    UISnapshotScreen(2, "ChromeCastScreens.ButtonShown.phone");

    // A tap opens the chooser in the app's popover on the phone.
    button.sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(button.selectionKZPopoverController());
    EXPECT_TRUE(button.selectionKZPopoverController()->isPopoverVisible());
    EXPECT_EQ(events->events.back(), "chooser shown");

    // The last receiver going hides the button and closes the chooser.
    discover({});
    EXPECT_TRUE(button.isHidden()) << "hidden while the fade runs";
    EXPECT_TRUE(button.isHiding());
    // The button announces its hiding before the chooser reports that it closed, and each is heard
    // once.
    EXPECT_EQ(events->events, (std::vector<std::string>{"will show", "chooser shown", "will hide", "chooser hidden"}));
    UITestEnvironment::advance(0.4);
    EXPECT_FALSE(button.isHiding());
    // The qualified call asks the base class's own flag, which must be set once the fade has
    // ended; the button's own isHidden() was already true when the fade began.
    EXPECT_TRUE(button.UIButton::isHidden());
}

TEST_F(ChromeCastScreensTest, OnTheTabletTheChooserIsASystemPopoverThatFollowsTheButton) {
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    // The receiver is found before the button exists, unlike in the phone test, so the button has
    // to take its state from the list as it stands instead of waiting for a change.
    discover({screensReceiver("r1", "Den", peer.port())});
    auto host = std::make_shared<CastButtonHost>();
    auto window = UITestEnvironment::showWithRoot(host);
    auto& button = *host->button;
    EXPECT_FALSE(button.isHidden());
    UITestEnvironment::advance(0.4);
    UISnapshotScreen(1, "ChromeCastScreens.ButtonShown.tablet");
    button.sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Held in a local so that the first popover can still be asked about its state after it is
    // replaced, and so that the second cannot be given the same address, which would defeat the
    // comparison below.
    auto first = button.selectionPopoverController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isPopoverVisible());
    EXPECT_EQ(first->presentedInView().get(), &button);
    // The two kinds of popover exclude each other: the tablet must not open the app's own one as
    // well.
    EXPECT_FALSE(button.selectionKZPopoverController());

    // A new place closes the popover and opens it again pointing there.
    button.setFrame(CGRectMake(10, 300, 44, 44));
    auto second = button.selectionPopoverController();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isPopoverVisible());
    EXPECT_TRUE(second->isPopoverVisible());

    // Choosing a receiver closes it.
    cast->setSelectedChromeCastDevice(cast->chromeCastDeviceManager()->devices().front());
    // The button lets go of its popover when it closes, so an empty pointer stands for a closed
    // chooser.
    EXPECT_FALSE(button.selectionPopoverController());
    EXPECT_TRUE(button.isSelected()) << "selected while casting";
}

// Whoever closes the chooser, the button's delegate hears it once: the user's tap outside (the popover
// already hidden when it tells the button) as well as the button's own closing.
TEST_F(ChromeCastScreensTest, TheDelegateHearsOnceThatTheChooserClosedWhoeverClosedIt) {
    for (const auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiom::Pad ? "tablet" : "phone");
        environment.setIdiom(idiom);
        discover({screensReceiver("r1", "Den", peer.port())});
        auto host = std::make_shared<CastButtonHost>();
        auto window = UITestEnvironment::showWithRoot(host);
        auto& button = *host->button;
        auto events = std::make_shared<ButtonEvents>();
        // Set once the button is already showing, so the record holds no "will show" and starts
        // with the chooser's own events.
        button.setDelegate(events);
        auto tapOutside = [&] {
            // Only the tablet has a system popover, so its presence decides which of the two
            // gestures to imitate.
            if (auto tablet = button.selectionPopoverController()) {
                tablet->tapOutside();
            } else {
                auto phone = button.selectionKZPopoverController();
                // A failed assertion returns from the lambda only, not from the test, and needs
                // the lambda to return void.
                ASSERT_TRUE(phone);
                phone->popoverRootViewDidDetectDismissGesture(*phone->rootView(), false);
            }
        };

        button.showDeviceSelector(false);
        tapOutside();
        EXPECT_EQ(events->events, (std::vector<std::string>{"chooser shown", "chooser hidden"}));
        EXPECT_FALSE(button.selectionPopoverController());

        events->events.clear();
        button.showDeviceSelector(false);
        button.hideDeviceSelector(false);
        // The second call finds nothing open and must add no event.
        button.hideDeviceSelector(false);
        EXPECT_EQ(events->events, (std::vector<std::string>{"chooser shown", "chooser hidden"}));
        // Empties the list and lets the fade finish while this round's host is still alive, so the
        // next idiom starts without receivers.
        discover({});
        UITestEnvironment::advance(0.4);
    }
}

TEST_F(ChromeCastScreensTest, ADescriptionIsWrittenOnlyIntoACellThatStillShowsItsReceiver) {
    // The peer's answer to a query about its running app; the chooser puts the description after
    // the name, so "Den" becomes "Den (Photos)".
    peer.setAppsDocument("<service><name>Backdrop</name><description>Photos</description></service>");
    discover({screensReceiver("r1", "Den", peer.port())});
    auto chooser = std::make_shared<KZChromeCastSelectionViewController>();
    auto window = UITestEnvironment::showInWindow(chooser->view());
    auto& table = *chooser->tableView;
    // Asked of the chooser directly, so the test holds a cell of its own whose reuse it can
    // control. Row 0 is this device, so row 1 is the only receiver.
    auto cell = std::dynamic_pointer_cast<KZChromeCastDeviceTableViewCell>(
        chooser->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->deviceID(), "r1");
    // Reused for another receiver before the answer comes.
    cell->prepareForReuse();
    // From here the cell stands for another receiver, and an answer still on its way for "r1" must
    // leave its text alone.
    cell->setDeviceID("r9");
    cell->chromeCastDeviceName()->setText("Garage");
    // That nothing is written to the first cell cannot be waited for, so a second cell for the
    // same receiver serves as the signal: once it shows its description, the peer has answered.
    auto fresh = std::dynamic_pointer_cast<KZChromeCastDeviceTableViewCell>(
        chooser->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fresh->chromeCastDeviceName()->text() == "Den (Photos)"; }));
    EXPECT_EQ(cell->chromeCastDeviceName()->text(), "Garage");
}

TEST_F(ChromeCastScreensTest, TheChooserListsThisDeviceFirstThenTheReceiversByName) {
    peer.setAppsDocument("<service><name>Backdrop</name><description>Photos</description></service>");
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        const bool pad = idiom == UIUserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "tablet" : "phone");
        environment.setIdiom(idiom);
        // Neither the order of arrival (kitchen, Den, Attic) nor that of the ids (Den, kitchen,
        // Attic) matches the expected Attic, Den, kitchen, so only sorting by name passes.
        discover({screensReceiver("r2", "kitchen", peer.port()), screensReceiver("r1", "Den", peer.port()),
                  screensReceiver("r3", "Attic", peer.port())});
        auto chooser = std::make_shared<KZChromeCastSelectionViewController>();
        auto window = UITestEnvironment::showInWindow(chooser->view());
        // Called by hand, because only the view is put into the window, not its controller.
        chooser->viewWillAppear(false);
        auto& table = *chooser->tableView;
        // Three receivers and the row for this device.
        ASSERT_EQ(table.numberOfRowsInSection(0), 4);
        EXPECT_FALSE(table.isHidden());
        EXPECT_TRUE(chooser->chromeCastingView->isHidden());
        EXPECT_EQ(chooser->headerLabel->text(), "Play on");
        auto name = [&](long row) {
            auto cell = std::dynamic_pointer_cast<KZChromeCastDeviceTableViewCell>(table.cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
            // A row without a cell yields an empty name, so the wait below goes on instead of
            // reading through a null pointer.
            return cell ? cell->chromeCastDeviceName()->text() : std::string();
        };
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the name open.
        EXPECT_EQ(name(0).rfind("This ", 0), 0u) << name(0);
        // The description of each receiver follows its name once the receiver answered.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return name(1) == "Attic (Photos)" && name(2) == "Den (Photos)" && name(3) == "kitchen (Photos)"; }));
        auto first = table.cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
        EXPECT_TRUE(first->isSelected()) << "this device is selected while nothing is cast";
        const CGSize popover = chooser->contentSizeForViewInPopover();
        // Four rows of 44 points under a header of 44 give 220.
        EXPECT_DOUBLE_EQ(popover.height, 44 + 4 * 44.0) << "the header and every row";
        // The popover gives the view its size.
        chooser->view()->setFrame(CGRectMake(0, 0, popover.width, popover.height));
        window->layoutIfNeeded();
        UISnapshotView(*chooser->view(), 2, std::string("ChromeCastScreens.Chooser.") + (pad ? "tablet" : "phone"));

        // Choosing a receiver selects it.
        chooser->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(2, 0));
        ASSERT_TRUE(cast->selectedChromeCastDevice());
        // Row 0 is this device and row 1 is Attic, so row 2 is Den, whose id is "r1".
        EXPECT_EQ(cast->selectedChromeCastDevice()->deviceID(), "r1");
        // Undone before the next idiom, which again expects the list and this device as the
        // selected row.
        cast->setSelectedChromeCastDevice(nullptr);
        runMainRunLoopUntil([&] { return cast->shutDownSessions().empty(); });
    }
}

TEST_F(ChromeCastScreensTest, WhileSomethingIsCastTheChooserShowsThePanelWithItsPosition) {
    discover({screensReceiver("r1", "Living room", peer.port())});
    cast->setSelectedChromeCastDevice(cast->chromeCastDeviceManager()->devices().front());
    // The session has to be ready before the peer loads anything, since the item is to arrive
    // through it.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cast->isSessionReady(); }));
    peer.setDuration(3600);
    // The playback is started by another sender, so the app has to build the active item from what
    // the receiver reports, with the custom data naming the registered web device as its source.
    ASSERT_TRUE(peer.loadFromSecondSender("http://videos.example/v/lake",
                                          ValueDictionary{{"content_id", Value("http://videos.example/v/lake")},
                                                          {"source_device_id", Value("web-device")},
                                                          {"source_device_type", Value("tessolanweb")}},
                                          "Summer at the lake", ""));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cast->activeItem() != nullptr; }));

    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        const bool pad = idiom == UIUserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "tablet" : "phone");
        // Reported again in each round, as the previous one left the position at 810. The 754
        // seconds are 12 * 60 + 34, shown as 12:34, and the duration of 3600 is shown as 1:00:00.
        peer.report("PLAYING", 754);
        // Compared within half a second, since the position of a playing item moves on while the
        // test waits.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return std::abs(cast->selectedChromeCastDeviceSession()->streamPosition() - 754) < 0.5; }));
        environment.setIdiom(idiom);
        auto chooser = std::make_shared<KZChromeCastSelectionViewController>();
        auto window = UITestEnvironment::showInWindow(chooser->view());
        chooser->viewWillAppear(false);
        EXPECT_TRUE(chooser->tableView->isHidden());
        EXPECT_FALSE(chooser->chromeCastingView->isHidden());
        // The list is emptied as well as hidden while something is cast.
        EXPECT_EQ(chooser->tableView->numberOfRowsInSection(0), 0);
        EXPECT_EQ(chooser->headerLabel->text(), "Casting to Living room");
        EXPECT_EQ(chooser->chromeCastingTitleLabel->text(), "Summer at the lake");
        EXPECT_EQ(chooser->chromeCastingPlayPositionLabel->text(), "12:34 of 1:00:00") << "set at once";
        // With the panel showing, the popover takes the view's own size instead of one worked out
        // from the rows.
        EXPECT_EQ(chooser->contentSizeForViewInPopover(), chooser->view()->bounds().size);
        UISnapshotView(*chooser->view(), 2, std::string("ChromeCastScreens.CastingPanel.") + (pad ? "tablet" : "phone"));

        // A repeating half-second timer follows the position (the run loop's clock also runs in real
        // time, so what shows before the first tick is not checked).
        ASSERT_TRUE(chooser->positionTimer());
        EXPECT_DOUBLE_EQ(chooser->positionTimer()->timeInterval(), 0.5);
        for (const auto& [position, shown] : {std::pair{800.0, "13:20 of 1:00:00"}, std::pair{810.0, "13:30 of 1:00:00"}}) {
            peer.report("PLAYING", position);
            // The init capture makes a copy, because a lambda cannot capture a structured binding
            // by default in C++17.
            ASSERT_TRUE(runMainRunLoopUntil([&, position = position] { return std::abs(cast->selectedChromeCastDeviceSession()->streamPosition() - position) < 0.5; }));
            // Just over one interval of 0.5 s, so the timer has ticked since the new position
            // arrived; 800 seconds are 13 * 60 + 20, shown as 13:20.
            UITestEnvironment::advance(0.55);
            EXPECT_EQ(chooser->chromeCastingPlayPositionLabel->text(), shown);
        }
        chooser->viewDidDisappear(false);
        // The repeating timer has to go when the chooser disappears, or it would keep ticking for
        // a screen that is no longer seen.
        EXPECT_FALSE(chooser->positionTimer());
    }
}

TEST_F(ChromeCastScreensTest, ThePlayerViewShowsTheArtworkWithTheReceiversBanner) {
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        const bool pad = idiom == UIUserInterfaceIdiom::Pad;
        environment.setIdiom(idiom);
        const CGRect frame = pad ? CGRectMake(0, 0, 768, 432) : CGRectMake(0, 0, 320, 180);
        auto view = std::make_shared<KZChromeCastPlayerView>(frame);
        view->contentView()->setImage(UIImage::imageNamed("tile-empty-video"));
        view->setChromecastName("Living room");
        auto window = UITestEnvironment::showInWindow(view);
        // The frames read below are settled by the layout pass, so it has to come first.
        view->layoutIfNeeded();
        const CGRect banner = view->targetView()->frame();
        EXPECT_EQ(banner.size.width, frame.size.width);
        // An eighth of the height is 180 / 8 = 22.5 on the phone and 432 / 8 = 54 on the tablet; a
        // taller cast image sets the height instead, so that it fits.
        EXPECT_DOUBLE_EQ(banner.size.height, std::max(frame.size.height / 8, view->chromecastImage()->size().height));
        // The banner's lower edge lies on the view's lower edge, whichever height was chosen.
        EXPECT_DOUBLE_EQ(banner.origin.y + banner.size.height, frame.size.height);
        EXPECT_EQ(view->targetView()->titleForState(UIControlStateNormal), "Casting to Living room");
        EXPECT_EQ(view->contentView()->frame(), view->bounds());
        UISnapshotView(*view, 2, std::string("ChromeCastScreens.PlayerView.") + (pad ? "tablet" : "phone"));
    }
}
