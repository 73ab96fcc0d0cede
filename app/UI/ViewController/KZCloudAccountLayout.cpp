// The cloud account screen's layout: a light page per context, its bar at the top (below the status
// bar on the phone), the form in a centred column.
#include "app/UI/ViewController/KZCloudAccountLayout.h"

#include <mutex>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_screen.h"

namespace {

using Screen = KZCloudAccountViewController;

// Builds the three pages of the screen and stores the views that the screen works with later in
// its own members. Each page has the full bounds and the same bar position; sizes inside a form
// are relative to its column.
struct CloudAccountLayoutBuilder {
    std::shared_ptr<Screen> screen;
    CGRect bounds;
    // Top edge of the navigation bar; the content of every page is placed down from it.
    double barTop;
    // Width of the form: 380 on the tablet, the screen's width less 40 on the phone.
    double column;

    // Half of what the column leaves free: on a phone 320 wide the column is 280, so it starts at
    // 20.
    double columnX() const { return (bounds.size.width - column) / 2; }

    // Makes an empty page with its bar. The bar is handed back through the reference so each
    // caller can store it in its own member of the screen; the page itself is returned and is not
    // yet in any parent.
    UIViewPtr page(const char* titleKey, std::shared_ptr<UINavigationBar>& bar) {
        auto view = std::make_shared<UIView>(bounds);
        view->setBackgroundColor(UIColor::colorWithRGBA(0.94, 0.94, 0.96, 1));
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        bar = std::make_shared<UINavigationBar>(CGRectMake(0, barTop, bounds.size.width, 44));
        bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        auto item = std::make_shared<UINavigationItem>();
        item->setTitle(NSLocalizedString(titleKey));
        // The screen owns the bar and so this handler; a strong pointer here would keep the screen
        // alive in a circle. After the screen is gone, a tap does nothing.
        std::weak_ptr<Screen> weak = screen;
        item->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
            if (auto target = weak.lock()) target->barBtnCancelPressed();
        }));
        bar->setTopItem(item);
        view->addSubview(bar);
        return view;
    }
    // Adds a text field as wide as the column, at a height counted from the top of the parent. The
    // secure flag hides what is typed, for passwords.
    UITextFieldPtr field(const UIViewPtr& parent, double y, const char* placeholderKey, bool secure) {
        auto text = std::make_shared<UITextField>(CGRectMake(0, y, column, 40));
        text->setBorderStyle(UITextBorderStyleRoundedRect);
        text->setBackgroundColor(UIColor::whiteColor());
        text->setPlaceholder(NSLocalizedString(placeholderKey));
        text->setSecureTextEntry(secure);
        text->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // The screen is the delegate of every field, held weakly for the same reason as in the
        // bar's handler.
        text->setDelegate(std::weak_ptr<UITextFieldDelegate>(screen));
        parent->addSubview(text);
        return text;
    }
    // Adds a button that calls the given member function of the screen. A prominent one is filled,
    // with white text; the others are blue text only, and a colour passed for them has no effect.
    std::shared_ptr<KZUIButton> button(const UIViewPtr& parent, const CGRect& frame, const char* key, void (Screen::*action)(),
                                       bool prominent, const UIColorPtr& color = nullptr) {
        auto made = std::make_shared<KZUIButton>(frame);
        made->setTitle(NSLocalizedString(key), UIControlStateNormal);
        if (prominent) {
            made->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
            // No colour means the app's blue; the Facebook and sign-out buttons pass their own.
            made->setNormalBackgroundColor(color ? color : KZAppearanceManager::KZBlueColor());
            made->setHighlightedBackgroundColor(UIColor::colorWithRGBA(0, 0.45, 0.75, 1));
            made->layer()->setCornerRadius(6);
        } else {
            made->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateNormal);
        }
        std::weak_ptr<Screen> weak = screen;
        // The function pointer is called on the screen only if it still exists, so the button does
        // not keep it alive.
        made->addTarget(screen, [weak, action](UIControl&, UIEvent*) {
            if (auto target = weak.lock()) ((*target).*action)();
        }, UIControlEventTouchUpInside);
        parent->addSubview(made);
        return made;
    }
    std::shared_ptr<KZUILabel> label(const UIViewPtr& parent, const CGRect& frame, const std::string& text, double size,
                                     const UIColorPtr& color) {
        auto made = std::make_shared<KZUILabel>(frame);
        made->setText(text);
        made->setFont(KZAppearanceManager::defaultFontWithSize(size));
        made->setTextColor(color);
        made->setTextAlignment(NSTextAlignmentCenter);
        made->setBackgroundColor(UIColor::clearColor());
        // Zero lines means no limit, so a long translation wraps instead of being cut to one line,
        // within the height of the frame.
        made->setNumberOfLines(0);
        parent->addSubview(made);
        return made;
    }
    // The width is fixed and both side margins are flexible, so the column stays centred when the
    // page is resized or rotated.
    UIViewPtr column_(const UIViewPtr& parent, double y, double height) {
        auto view = std::make_shared<UIView>(CGRectMake(columnX(), y, column, height));
        view->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        parent->addSubview(view);
        return view;
    }

    void signIn() {
        auto view = page("CLOUD_SIGN_IN_NAVIGATION_TITLE", screen->signInNavigationBar);
        // 24 below the 44-high bar: 20 + 44 + 24 = 88 on the phone and 68 on the tablet.
        const double top = barTop + 44 + 24;
        auto form = column_(view, top, 200);
        screen->signInEmailTxtField = field(form, 0, "CLOUD_EMAIL_PLACEHOLDER", false);
        // Fields are 40 high and 50 apart, which leaves gaps of 10; the button follows at 106, 16
        // below the end of this field at 90.
        screen->signInPasswordTxtField = field(form, 50, "CLOUD_PASSWORD_PLACEHOLDER", true);
        button(form, CGRectMake(0, 106, column, 44), "CLOUD_SIGN_IN_BUTTON_TITLE", &Screen::signInBtnPressed, true);
        button(form, CGRectMake(0, 156, column, 36), "CLOUD_FORGOT_PASSWORD_BUTTON_TITLE", &Screen::forgotPasswordAction, false);
        screen->signInContainerView = form;
        // The form is 200 high, so this second column starts 10 below it. It is separate from the
        // form, which the screen stores by itself as signInContainerView.
        auto other = column_(view, top + 210, 200);
        screen->orLbl = label(other, CGRectMake(0, 0, column, 24), NSLocalizedString("CLOUD_OR_LABEL_TEXT"), 15,
                              UIColor::colorWithWhite(0.45, 1));
        screen->signInUsingFacebookBtn = button(other, CGRectMake(0, 32, column, 44), "CLOUD_SIGN_IN_FACEBOOK_BUTTON_TITLE",
                                                &Screen::signInToCloudViaFacebookBtnPressed, true, UIColor::colorWithRGBA(0.23, 0.35, 0.6, 1));
        label(other, CGRectMake(0, 100, column, 24), NSLocalizedString("CLOUD_NO_ACCOUNT_LABEL_TEXT"), 15, UIColor::colorWithWhite(0.45, 1));
        button(other, CGRectMake(0, 126, column, 36), "CLOUD_CREATE_ACCOUNT_SWITCH_BUTTON_TITLE",
               &Screen::switchToCreateAccountContextBtnPressed, false);
        screen->signInView = view;
    }
    void createAccount() {
        auto view = page("CLOUD_CREATE_ACCOUNT_NAVIGATION_TITLE", screen->createAccountNavigationBar);
        const double top = barTop + 44 + 24;
        // Taller than the sign-in form because it holds four fields: the last ends at 190 and the
        // button takes 206 to 250. The next column again starts 10 below, at top + 270.
        auto form = column_(view, top, 260);
        screen->createAccountEmailTxtField = field(form, 0, "CLOUD_EMAIL_PLACEHOLDER", false);
        screen->createAccountPasswordTxtField = field(form, 50, "CLOUD_PASSWORD_PLACEHOLDER", true);
        screen->createAccountFirstNameField = field(form, 100, "CLOUD_FIRST_NAME_PLACEHOLDER", false);
        screen->createAccountLastNameField = field(form, 150, "CLOUD_LAST_NAME_PLACEHOLDER", false);
        button(form, CGRectMake(0, 206, column, 44), "CLOUD_CREATE_ACCOUNT_BUTTON_TITLE", &Screen::createAccountBtnPressed, true);
        auto other = column_(view, top + 270, 170);
        label(other, CGRectMake(0, 0, column, 24), NSLocalizedString("CLOUD_OR_LABEL_TEXT"), 15, UIColor::colorWithWhite(0.45, 1));
        button(other, CGRectMake(0, 32, column, 44), "CLOUD_SIGN_UP_FACEBOOK_BUTTON_TITLE", &Screen::signInToCloudViaFacebookBtnPressed, true,
               UIColor::colorWithRGBA(0.23, 0.35, 0.6, 1));
        // Leads back to the sign-in page, the counterpart of the switch button there.
        button(other, CGRectMake(0, 90, column, 36), "CLOUD_SIGN_IN_SWITCH_BUTTON_TITLE", &Screen::switchToSignInContextBtnPressed, false);
        screen->createAccountView = view;
    }
    void signOut() {
        auto view = page("CLOUD_SIGN_OUT_NAVIGATION_TITLE", screen->signOutNavigationBar);
        // Starts 40 below the bar instead of 24, as this page has just two labels and a button.
        auto form = column_(view, barTop + 44 + 40, 160);
        label(form, CGRectMake(0, 0, column, 24), NSLocalizedString("CLOUD_SIGNED_IN_AS_LABEL_TEXT"), 15, UIColor::colorWithWhite(0.45, 1));
        // Left empty because the account is not known while the layout is built; the label is
        // stored so the name can be filled in later.
        screen->signOutUserLbl = label(form, CGRectMake(0, 28, column, 28), "", 19, UIColor::blackColor());
        button(form, CGRectMake(0, 80, column, 44), "CLOUD_SIGN_OUT_BUTTON_TITLE", &Screen::signOutBtnPressed, true,
               UIColor::colorWithRGBA(0.8, 0.2, 0.18, 1));
        screen->signOutView = view;
    }
};

// Called by the nib loader with the object that loads the layout. It fills in that owner's views
// and returns the root as the only top-level object.
std::vector<NSObjectPtr> cloudAccountLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    // The tablet uses the size of a form sheet, the phone the whole screen.
    const CGRect bounds = pad ? CGRectMake(0, 0, UIFormSheetSize.width, UIFormSheetSize.height) : UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(bounds);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto screen = std::dynamic_pointer_cast<Screen>(owner);
    // An owner of another type gets the bare root view, since there is no screen to store the
    // pages in.
    if (!screen) return {root};
    CloudAccountLayoutBuilder builder{screen, bounds, pad ? 0.0 : 20.0, pad ? 380.0 : bounds.size.width - 40};
    builder.signIn();
    builder.createAccount();
    builder.signOut();
    // The pages lie on top of each other with the same bounds, so all start hidden and the screen
    // has to show the one it needs.
    for (const auto& content : {screen->signInView, screen->createAccountView, screen->signOutView}) {
        content->setHidden(true);
        root->addSubview(content);
    }
    // Set last, so the screen receives a root that already contains its three pages.
    screen->setView(root);
    return {root};
}

}  // namespace

// Has to run before the layout is first loaded by name. Further calls do nothing, also from
// several threads at once, as call_once lets just one of them register it.
void KZRegisterCloudAccountLayout() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(KZCloudAccountViewControllerLayoutName, cloudAccountLayout); });
}
