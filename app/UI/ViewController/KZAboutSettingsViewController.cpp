#include "app/UI/ViewController/KZAboutSettingsViewController.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/HubServer/KZHubServer.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/UI/ViewController/KZSettingsLayouts.h"
#include "app/UI/ViewController/KZWebViewUIUtils.h"
#include "platform/foundation/ns_bundle.h"

namespace {
// U+2015, the horizontal bar shown for a port while the server does not serve.
const char* const kNoPort = "\u2015";
}  // namespace

KZAboutSettingsViewController::KZAboutSettingsViewController(std::string nibName) : KZSettingsPageViewController(std::move(nibName)) {
    KZRegisterSettingsLayouts();
    setTitle(NSLocalizedString("SV_ABOUT_NAVIGATION_TITLE"));
}

void KZAboutSettingsViewController::viewDidLoad() {
    KZSettingsPageViewController::viewDidLoad();
    if (versionLbl) versionLbl->setText(KZApplicationSettings::sharedInstance()->version().value_or(""));
}

void KZAboutSettingsViewController::viewWillAppear(bool animated) {
    KZSettingsPageViewController::viewWillAppear(animated);
    updateMediaServerAddressInfo();
}

void KZAboutSettingsViewController::updateMediaServerAddressInfo() {
    if (deviceIPAddressLbl) deviceIPAddressLbl->setText(KZNetUtils::currentIPAddress());
    if (!mediaServerPortLbl) return;
    auto server = KZHubServer::sharedServer();
    if (!server || !server->isRunning() || server->isAboutToStop()) mediaServerPortLbl->setText(kNoPort);
    else mediaServerPortLbl->setText(std::to_string(server->listeningPort()));
}

void KZAboutSettingsViewController::supportBtnPressed() {
    KZWebViewUIUtils::presentModalWebViewControllerWithAddress(KZClientWebPageUtils::localizedHelpPageStringURL(),
                                                               std::static_pointer_cast<UIViewController>(shared_from_this()), true,
                                                               UIModalPresentationFullScreen, nullptr);
}

void KZAboutSettingsViewController::termsButtonPressed() {
    KZWebViewUIUtils::presentModalWebViewControllerWithAddress(
        KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey),
        std::static_pointer_cast<UIViewController>(shared_from_this()), false, [] {});
}
