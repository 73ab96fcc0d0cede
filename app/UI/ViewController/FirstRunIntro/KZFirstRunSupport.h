#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/Device/KZCloudDevice.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"
#include "platform/uikit/ui_text_field.h"
#include "platform/uikit/ui_view_controller.h"

// What the first-run screens share: the cloud device, the idiom, moving between the sequence's screens,
// and the pieces their layouts are built of.

// The cloud device of the device manager; null while there is none.
std::shared_ptr<KZCloudDevice> KZFirstRunCloudDevice();
// The cloud device's signed-in user; null when nobody is signed in.
std::shared_ptr<KZUser> KZFirstRunCloudUser();
bool KZFirstRunIsTablet();

// A new screen of the identifier from the screen's own storyboard (else the idiom's first-run one).
UIViewControllerPtr KZFirstRunInstantiate(const UIViewControllerPtr& screen, const std::string& identifier);
// Presents the identifier's new screen over the screen, modally and animated; the new screen.
UIViewControllerPtr KZFirstRunPresent(const UIViewControllerPtr& screen, const std::string& identifier);
// Back to the start of the sequence: the screens over its first screen go when that is the welcome
// screen; when the sequence began elsewhere (the pending screen), all of them go and a new welcome
// screen takes their place. So returning keeps the pile of screens from growing.
void KZFirstRunReturnToStart(const UIViewControllerPtr& screen);

// Layout pieces: the sequence's background, white texts, and buttons and fields wired to actions.
UIColorPtr KZFirstRunBackgroundColor();
UIViewPtr KZFirstRunScreenView();
std::shared_ptr<KZUILabel> KZFirstRunLabel(const UIViewPtr& parent, const CGRect& frame, const std::string& text, double size,
                                           bool bold = false);
// The button's title is the localised text of the key; its action runs on touch-up while the screen lives.
std::shared_ptr<KZUIButton> KZFirstRunButton(const UIViewPtr& parent, const CGRect& frame, const std::string& key,
                                             const UIViewControllerPtr& screen, std::function<void()> action,
                                             bool prominent = true);
UITextFieldPtr KZFirstRunTextField(const UIViewPtr& parent, const CGRect& frame, const std::string& placeholderKey, bool secure);
// The column the forms and messages are laid out in: the screen's width less margins on the phone,
// 420 points centred on the tablet.
CGRect KZFirstRunColumn(const CGRect& bounds);
// Whether the screen is a phone's turned to landscape: too low for the upright column, so the screens
// lay their parts out side by side.
bool KZFirstRunIsTurned(const CGRect& bounds);
