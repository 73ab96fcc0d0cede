#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/avfoundation/av_audio_session.h"
#include "platform/services/install_attribution_tracker.h"
#include "platform/uikit/ui_application.h"

// The application's delegate: brings up every service in a fixed order at launch and relays the
// application-level events the app reacts to.
class KZAppDelegate : public UIResponder,
                      public UIApplicationDelegate,
                      public AVAudioSessionDelegate,
                      public InstallAttributionTrackerDelegate {
public:
    bool applicationWillFinishLaunchingWithOptions(UIApplication& application, const ValueDictionary& options) override;
    bool applicationDidFinishLaunchingWithOptions(UIApplication& application, const ValueDictionary& options) override;
    void applicationDidBecomeActive(UIApplication& application) override;
    void applicationWillTerminate(UIApplication& application) override;
    bool applicationOpenURL(UIApplication& application, const NSURL& url, const std::string& sourceApplication,
                            const Value& annotation) override;
    void endInterruptionWithFlags(unsigned flags) override;
    // The alert shown when the library cannot be opened: no delegate and no buttons, so it stays.
    void showIncompatibleLibraryAlertView();
    // Set before launch when the home cannot be written (a read-only mount): the library is not opened
    // and the launch shows that alert, as for a store that cannot be opened.
    static void setHomeUnwritable(bool unwritable);
    // Called by the first-run screens after the user switched the cloud environment: the cloud device and
    // the analytics project follow the new setting.
    void cloudEnvironmentDidChangeDuringFirstRunSequence();

    const UIWindowPtr& window() const { return window_; }
    // The launch steps in the order they ran, with the milliseconds each took.
    const std::vector<std::pair<std::string, std::uint64_t>>& launchStepTimings() const { return launchStepTimings_; }

    // Settings bootstrap.
    static void registerRegistrationDomainDefaults();
    static ValueDictionary registrationDomainDefaultsFromSettingsBundle();
    static ValueDictionary registrationDomainDefaultsFromPlistFile(const std::string& path);
    static Value registrationDomainDefaultsFromInfoDictionary();
    static void mapFromInfoDictionaryToNSUserDefaults();

private:
    UIWindowPtr window_;
    std::vector<std::pair<std::string, std::uint64_t>> launchStepTimings_;
};
