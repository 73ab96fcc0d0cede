#pragma once

// The settings screen as a test meets it: the action test world's devices (its cloud answering sender
// fetches and blocks as scripted), the idiom's window, the settings opened as the idiom opens them (on
// the phone presented in a navigation stack, on the tablet embedded in the root), senders in the
// library, and pictures of whole screens named for the idiom.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AssetLibrary/KZMediaShareParticipantCD.h"
#include "app/Device/KZDevice.h"
#include "app/UI/ViewController/KZSettingsViewController.h"
#include "platform/foundation/ns_date.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/stand_in_web_view.h"
#include "tests/support/ui_snapshot.h"

namespace settings_test {

using action_test::ActionTestWorld;
using action_test::text;

inline std::string idiomName(UIUserInterfaceIdiom idiom) { return idiom == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"; }

class SettingsWorld {
public:
    SettingsWorld(const std::string& name, UIUserInterfaceIdiom idiom) : world(name), idiom(idiom) { world.setIdiom(idiom); }

    bool tablet() const { return idiom == UIUserInterfaceIdiom::Pad; }

    // The settings screen as its presenter shows it.
    KZSettingsViewControllerPtr open() {
        settings = KZSettingsViewController::settingsViewController();
        if (tablet()) {
            world.root->view()->setBackgroundColor(UIColor::colorWithWhite(0.25, 1));
            world.root->addChildViewController(settings);
            settings->view()->setFrame(CGRectMake(0, 64, 320, world.root->view()->bounds().size.height - 64));
            world.root->view()->addSubview(settings->view());
            settings->didMoveToParentViewController(world.root.get());
        } else {
            navigation = UINavigationController::initWithRootViewController(settings);
            world.root->presentViewController(navigation, false);
        }
        settle();
        return settings;
    }
    // Presses the page's button on the settings screen.
    void press(const std::shared_ptr<KZUIButton>& button) {
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        settle();
    }
    // The page on screen: the phone's pushed top screen, the tablet's popover content.
    UIViewControllerPtr shownPage() const {
        if (!settings) return nullptr;
        if (tablet()) return settings->isPopoverVisible() ? settings->popoverController()->contentViewController() : nullptr;
        return navigation && navigation->topViewController() != settings ? navigation->topViewController() : nullptr;
    }
    // Leaves the page shown: the phone pops it, the tablet dismisses its popover as a tap outside does.
    void leavePage() {
        if (tablet()) {
            if (settings->popoverController()) settings->popoverController()->tapOutside();
        } else if (navigation) {
            navigation->popViewControllerAnimated(false);
        }
        settle();
    }

    // A sender in the library (owned by this phone), with a status (1 active, 3 blocked) and an image URL.
    void addSender(const std::string& id, const std::string& firstName, int status, const std::string& imageURL = "",
                   double daysAgo = 1) {
        auto object = world.library->mainQueueContext()->insertNewObjectForEntityForName("MediaShareParticipant");
        ValueDictionary properties{{KZMediaShareParticipantPropertyID, id},
                                   {KZMediaShareParticipantPropertyIDType, 1},
                                   {KZMediaShareParticipantPropertyEmail, id},
                                   {KZMediaShareParticipantPropertyFirstName, firstName},
                                   {KZMediaShareParticipantPropertyOwnerID, KZLocalDeviceIdentifier},
                                   {KZMediaShareParticipantPropertyStatus, status},
                                   {KZMediaShareParticipantPropertyLastSharedFromDate,
                                    Value(NSDate::dateWithTimeIntervalSinceNow(-daysAgo * 86400))}};
        if (!imageURL.empty()) properties[KZMediaShareParticipantPropertyImageURL] = imageURL;
        KZMediaShareParticipantCD::setPropertiesInManagedObject(properties, object);
        EXPECT_TRUE(world.library->mainQueueContext()->save());
    }

    void settle() {
        ActionTestWorld::pump();
        UITestEnvironment::advance(0.6);
        ActionTestWorld::pump();
    }
    UIRenderedPicture snapshot(const std::string& name) {
        world.window->layoutIfNeeded();
        return UISnapshotScreen(1, name + "." + idiomName(idiom));
    }

    ActionTestWorld world;
    UIUserInterfaceIdiom idiom;
    StandInWebViews pages;
    KZSettingsViewControllerPtr settings;
    std::shared_ptr<UINavigationController> navigation;
};

}  // namespace settings_test
