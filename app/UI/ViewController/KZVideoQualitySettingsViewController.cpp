/*
 * Shows the stored video quality levels and quick-share switches on the page, and writes switch
 * changes straight back to the shared settings. Loading puts localized numbers into the button
 * titles and sets the switches. Each appearance then reads the levels again and moves the check
 * marks. The number formatter at the top is a free function that depends on nothing in the page.
 */
#include "app/UI/ViewController/KZVideoQualitySettingsViewController.h"

#include <cstdio>
#include <utility>

#include "app/UI/ViewController/KZSettingsLayouts.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_number_formatter.h"

namespace {

// The button of the level in a table of (level, button); null for a level without one.
KZButtonWithCheckmarkPtr videoQualityButtonForLevel(int level, std::initializer_list<std::pair<int, KZButtonWithCheckmarkPtr>> table) {
    // The first match wins. A level missing from the table gives null, and the callers then check
    // no button.
    for (const auto& [candidate, button] : table)
        if (candidate == level) return button;
    return nullptr;
}

}  // namespace

// Scans the format once, copying plain text and filling the first floating-point conversion only.
// With a comma as separator, "%.1f Mbps" and 1.5 give "1,5 Mbps".
std::string KZLocalizedStringWithDouble(const std::string& format, double number, const NSLocale& locale) {
    const std::string separator = NSNumberFormatter(locale).decimalSeparator();
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // Handled before the conversion scan, so "%%" neither uses up the number nor is taken for
        // the start of a conversion.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < format.size() && std::string_view("-+ #0123456789.").find(format[end]) != std::string_view::npos) ++end;
        // Other conversions, such as "%d", and any floating-point one after the first are copied
        // as they stand, letter included. At the end of the format there is no letter to add, and
        // setting i to end finishes the loop.
        if (end >= format.size() || std::string_view("fgeFGE").find(format[end]) == std::string_view::npos || used) {
            out += format.substr(i, end - i + (end < format.size() ? 1 : 0));
            i = end;
            continue;
        }
        // The scan admits no "*" and no length modifier, so the piece passed to snprintf reads
        // exactly one double.
        const std::string spec = format.substr(i, end - i + 1);
        char buffer[64];
        // At most 63 characters and the terminator are written; a longer result is cut.
        std::snprintf(buffer, sizeof buffer, spec.c_str(), number);
        std::string text = buffer;
        // Only the decimal point is replaced, and the separator may be longer than one byte. A
        // result without a point, as from "%.0f", stays unchanged.
        if (auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, separator);
        out += text;
        used = true;
        i = end;
    }
    return out;
}

KZVideoQualitySettingsViewController::KZVideoQualitySettingsViewController(std::string nibName)
    : KZSettingsPageViewController(std::move(nibName)), appSettings_(KZApplicationSettings::sharedInstance()) {
    KZRegisterSettingsLayouts();
    setTitle(NSLocalizedString("SV_VIDEO_QUALITY_NAVIGATION_TITLE"));
}

// The base class goes first, since the steps after it work on the view's outlets.
void KZVideoQualitySettingsViewController::viewDidLoad() {
    KZSettingsPageViewController::viewDidLoad();
    formatNumericStringsForLocale();
    setupSwitchStatesFromAppSettings(appSettings_);
}

void KZVideoQualitySettingsViewController::formatNumericStringsForLocale() {
    const NSLocale locale = NSLocale::currentLocale();
    const std::pair<KZButtonWithCheckmarkPtr, double> numbers[] = {
        {streamCloudMediumButton, 1.5}, {streamCloudHighBtn, 3.7}, {streamPCMediumBtn, 1.5}, {streamPCHighBtn, 2.5}};
    for (const auto& [button, number] : numbers) {
        if (!button) continue;
        // The title itself is the format, so formatting consumes it: once "%.1f" has become "1.5",
        // another call finds no conversion and changes nothing.
        button->setTitle(KZLocalizedStringWithDouble(button->titleForState(UIControlStateNormal), number, locale), UIControlStateNormal);
    }
}

void KZVideoQualitySettingsViewController::viewWillAppear(bool animated) {
    KZSettingsPageViewController::viewWillAppear(animated);
    // Clearing comes before checking, so a level that changed since the last appearance leaves no
    // old mark, and a level without a button leaves its group empty.
    selectCheckmarkButton(nullptr, uploadVideoButtonsCollection);
    selectCheckmarkButton(nullptr, streamingFromCloudButtonsCollection);
    selectCheckmarkButton(nullptr, streamingFromPCButtonsCollection);
    checkmarkVideoUploadButtonForVideoQuality(appSettings_->uploadQualityForCameraVideos());
    checkmarkStreamFromCloudButtonForVideoQuality(appSettings_->videoStreamingQualityFromCloud());
    checkmarkStreamFromPCButtonForVideoQuality(appSettings_->videoStreamingQualityFromPC());
    // The switches are connected once: a second connection would write every change twice.
    if (!switchesConnected_) {
        switchesConnected_ = true;
        if (enhanceQuickSharePostUploadSwitch)
            enhanceQuickSharePostUploadSwitch->addTarget(shared_from_this(), [this](UIControl& sender, UIEvent*) {
                enhanceQuickSharePostUploadSwitchValueChanged(static_cast<UISwitch&>(sender));
            }, UIControlEventValueChanged);
        if (smsQuickShareSwitch)
            smsQuickShareSwitch->addTarget(shared_from_this(), [this](UIControl& sender, UIEvent*) {
                smsQuickShareSwitchValueChanged(static_cast<UISwitch&>(sender));
            }, UIControlEventValueChanged);
    }
    // The first appearance skips this because viewDidLoad has just set the switches. Later ones
    // read the settings again and pick up changes made in the meantime.
    if (setupSwitchesBeforeAppearance_) setupSwitchStatesFromAppSettings(appSettings_);
    setupSwitchesBeforeAppearance_ = true;
}

void KZVideoQualitySettingsViewController::setupSwitchStatesFromAppSettings(const std::shared_ptr<KZApplicationSettings>& settings) {
    if (!settings) return;
    if (enhanceQuickSharePostUploadSwitch) enhanceQuickSharePostUploadSwitch->setOn(settings->enhanceQuickSharePostUploadEnabled());
    if (smsQuickShareSwitch) smsQuickShareSwitch->setOn(settings->smsQuickShareEnabled());
    enhanceAferQuickShareContainerViewDisabled(!settings->smsQuickShareEnabled());
}

// Only touch and opacity change. The enhance setting keeps its stored value and is shown again as
// it was when the container is enabled.
void KZVideoQualitySettingsViewController::enhanceAferQuickShareContainerViewDisabled(bool disabled) {
    if (!enhanceAfterQuickShareContainerView) return;
    enhanceAfterQuickShareContainerView->setUserInteractionEnabled(!disabled);
    enhanceAfterQuickShareContainerView->setAlpha(disabled ? 0.5 : 1.0);
}

// These levels have to match those stored by the button actions in the header: 5 belongs to the
// 720p button and 6 to the HD one.
void KZVideoQualitySettingsViewController::checkmarkVideoUploadButtonForVideoQuality(int quality) {
    if (auto button = videoQualityButtonForLevel(quality, {{3, uploadStandardBtn}, {4, uploadEnhancedBtn}, {5, uploadHD720pBtn}, {6, uploadHDBtn}}))
        button->check();
}

// The levels are not consecutive: the high button stands for 5, so a stored 3 or 4 checks nothing.
void KZVideoQualitySettingsViewController::checkmarkStreamFromCloudButtonForVideoQuality(int quality) {
    if (auto button = videoQualityButtonForLevel(quality, {{1, streamCloudLowBtn}, {2, streamCloudMediumButton}, {5, streamCloudHighBtn}}))
        button->check();
}

void KZVideoQualitySettingsViewController::checkmarkStreamFromPCButtonForVideoQuality(int quality) {
    if (auto button = videoQualityButtonForLevel(quality, {{1, streamPCLowBtn}, {2, streamPCMediumBtn}, {5, streamPCHighBtn}, {6, streamPCHighestBtn}}))
        button->check();
}

void KZVideoQualitySettingsViewController::enhanceQuickSharePostUploadSwitchValueChanged(UISwitch& sender) {
    appSettings_->setEnhanceQuickSharePostUploadEnabled(sender.isOn());
}

// Stores the choice first, then dims or restores the dependent option at once, without waiting for
// the next appearance.
void KZVideoQualitySettingsViewController::smsQuickShareSwitchValueChanged(UISwitch& sender) {
    appSettings_->setSmsQuickShareEnabled(sender.isOn());
    enhanceAferQuickShareContainerViewDisabled(!sender.isOn());
}
