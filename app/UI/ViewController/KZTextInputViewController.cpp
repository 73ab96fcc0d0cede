/*
 * Builds the one-field form in code, registered as a layout under the class's name, and reports
 * the outcome through a single completion. Constructing a form registers the layout; loading it
 * creates the views, wires the buttons and hands them to the controller through setOutlets, and
 * viewDidLoad then fills in the texts. Typing switches the done button on and off, and either
 * button ends in invokeCompletionBlock. The setters for the titles and placeholder only store
 * their values, so they must be called before the view loads.
 */
#include "app/UI/ViewController/KZTextInputViewController.h"

#include "app/Categories/UIApplication+KZ.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_screen.h"

namespace {

// The form's layout, as wide as the form sheet on the tablet and the screen on the phone: heading and
// status line on top, the field, then cancel at the left and done at the right; done starts disabled.
void registerTextInputLayout() {
    // A static local is initialised once, so constructing more forms does not register the layout
    // again.
    static const bool registered = [] {
        UINib::registerNib(KZTextInputViewController::kLayoutName, [](const NSObjectPtr& owner, const ValueDictionary&) {
            // Idiom and sizes are read when the layout is loaded, not when it is registered, so
            // each form fits the device state at that moment.
            const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
            const double width = pad ? UIFormSheetSize.width : UIScreen::mainScreen()->bounds().size.width;
            const double statusWidth = pad ? 190 : 130;
            // On the phone the form fills the screen: it starts below the status bar.
            const double top = pad ? 0 : statusBarHeight(UIApplication::sharedApplication());
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, top + 180));
            root->setBackgroundColor(UIColor::whiteColor());
            // The width leaves a 10-point gap before the status line. On a 320-point phone the
            // heading runs from 20 to 160 and the status line from 170 to 300.
            auto title = std::make_shared<UILabel>(CGRectMake(20, top + 20, width - 50 - statusWidth, 30));
            title->setFont(UIFont::boldSystemFontOfSize(18));
            title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            auto status = std::make_shared<UILabel>(CGRectMake(width - 20 - statusWidth, top + 20, statusWidth, 30));
            status->setTextAlignment(NSTextAlignmentRight);
            status->setTextColor(UIColor::darkGrayColor());
            status->setFont(UIFont::systemFontOfSize(14));
            // When the form widens, the heading grows while the status line keeps its width and
            // its distance from the right edge.
            status->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
            auto field = std::make_shared<UITextField>(CGRectMake(20, top + 64, width - 40, 36));
            field->setBorderStyle(UITextBorderStyleRoundedRect);
            field->setReturnKeyType(UIReturnKeyDone);
            field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            auto cancel = UIButton::buttonWithType(UIButtonTypeSystem);
            cancel->setFrame(CGRectMake(20, top + 120, 120, 44));
            cancel->setTitle(NSLocalizedString("SH_CANCEL"), UIControlStateNormal);
            auto done = UIButton::buttonWithType(UIButtonTypeSystem);
            done->setFrame(CGRectMake(width - 140, top + 120, 120, 44));
            done->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
            // The field starts empty; textFieldShouldChangeCharactersInRange enables the button
            // once text goes in.
            done->setEnabled(false);
            for (const UIViewPtr& view : {UIViewPtr(title), UIViewPtr(status), UIViewPtr(field), UIViewPtr(cancel), UIViewPtr(done)})
                root->addSubview(view);
            // With an owner of another type the views are still built and returned, but no button
            // gets an action and no outlet is set.
            if (auto screen = std::dynamic_pointer_cast<KZTextInputViewController>(owner)) {
                // The screen owns the buttons and the buttons own these handlers, so a strong
                // pointer here would make a cycle that keeps the form alive for good.
                std::weak_ptr<KZTextInputViewController> weak = screen;
                cancel->addTarget(screen, [weak](UIControl&, UIEvent*) {
                    if (auto form = weak.lock()) form->touchedCancelButton();
                }, UIControlEventTouchUpInside);
                done->addTarget(screen, [weak](UIControl&, UIEvent*) {
                    if (auto form = weak.lock()) form->touchedDoneButton();
                }, UIControlEventTouchUpInside);
                // The outlets go in ahead of the view, because viewDidLoad works on them.
                screen->setOutlets(title, status, field, cancel, done);
                screen->setView(root);
            }
            return std::vector<NSObjectPtr>{root};
        });
        return true;
    }();
    (void)registered;
}

}  // namespace

// The comma expression registers the layout before the base class receives its name; the
// constructor's body would run too late for that.
KZTextInputViewController::KZTextInputViewController(Completion completion)
    : KZModalPresentationFormSheetViewController((registerTextInputLayout(), kLayoutName)), completion_(std::move(completion)) {}

void KZTextInputViewController::setOutlets(std::shared_ptr<UILabel> title, std::shared_ptr<UILabel> status,
                                           std::shared_ptr<UITextField> field, std::shared_ptr<UIButton> cancel,
                                           std::shared_ptr<UIButton> done) {
    titleLabel_ = std::move(title);
    statusLabel_ = std::move(status);
    textField_ = std::move(field);
    cancelButton_ = std::move(cancel);
    doneButton_ = std::move(done);
}

void KZTextInputViewController::viewDidLoad() {
    KZModalPresentationFormSheetViewController::viewDidLoad();
    // An empty title leaves the button as the layout made it.
    if (doneButton_ && !doneButtonTitle_.empty()) doneButton_->setTitle(doneButtonTitle_, UIControlStateNormal);
    if (titleLabel_) titleLabel_->setText(title());
    if (statusLabel_) statusLabel_->setText(statusTitle_);
    if (textField_) {
        textField_->setPlaceholder(placeholder_);
        // shared_from_this needs the form to be owned by a shared_ptr already, so a form must not
        // be created on the stack.
        textField_->setDelegate(std::static_pointer_cast<KZTextInputViewController>(shared_from_this()));
    }
    // Without a status line the heading runs to where the status line ends.
    if (statusTitle_.empty() && titleLabel_ && statusLabel_) {
        // On a 320-point phone the status line ends at 300 and the heading starts at 20, so the
        // heading grows from 140 to 280 points.
        CGRect frame = titleLabel_->frame();
        frame.size.width = CGRectGetMaxX(statusLabel_->frame()) - frame.origin.x;
        titleLabel_->setFrame(frame);
    }
    if (textField_) textField_->becomeFirstResponder();
}

// Called before the edit is applied, so the field still holds the old text. Inserting anything
// leaves text behind; a deletion does so only when it removes less than the whole. With "abc",
// removing one character keeps done enabled, while removing all three gives 3 < 3 and disables it.
// The edit itself is never refused.
bool KZTextInputViewController::textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                                       const std::string& string) {
    if (!doneButton_) return true;
    if (!string.empty()) {
        doneButton_->setEnabled(true);
    } else {
        doneButton_->setEnabled(range.length < field.text().size());
    }
    return true;
}

void KZTextInputViewController::touchedDoneButton() { invokeCompletionBlock(false); }

void KZTextInputViewController::touchedCancelButton() { invokeCompletionBlock(true); }

void KZTextInputViewController::invokeCompletionBlock(bool cancelled) {
    // The completion may release the last outside reference to the form; this one keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    if (textField_) textField_->resignFirstResponder();
    // Without a completion the keyboard still goes away, but nothing is reported.
    if (!completion_) return;
    if (cancelled) {
        completion_(std::nullopt, NSError::errorWithDomain(NSPOSIXErrorDomain, kCancelErrorCode));
    } else {
        // An empty string stands in when there is no field, so an absent text always means
        // cancelled.
        completion_(textField_ ? textField_->text() : std::string(), nullptr);
    }
}
