#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"

// A person of the address book: names and e-mail addresses in the order the card gives them.
struct ABPerson {
    std::string firstName;
    std::string lastName;
    std::vector<std::string> emails;

    // "First Last", or whichever is there; else the first address.
    std::string compositeName() const;
};

using ABPersonPtr = std::shared_ptr<const ABPerson>;

// The string user default naming the vCard file the address book reads; none (no people) by default.
inline constexpr const char* ABAddressBookVCardFileKey = "ABAddressBookVCardFile";

// The people of the vCard text: one per BEGIN:VCARD ... END:VCARD block, with the N (or else FN) names
// and the EMAIL values; folded lines are joined and escaped characters read. Malformed blocks give what
// they hold; nothing in the text is interpreted beyond those properties.
std::vector<ABPerson> ABPeopleFromVCardText(const std::string& text);

// The machine's address book. Its people come from the vCard file of the setting, read when the book
// is made, or from the hook. Access is granted by default; the access request answers on a background
// queue, as the phone's does.
class ABAddressBook {
public:
    using AccessCompletion = std::function<void(bool granted, const NSErrorPtr& error)>;

    static std::shared_ptr<ABAddressBook> create();

    const std::vector<ABPersonPtr>& people() const { return people_; }
    void requestAccessWithCompletion(AccessCompletion completion) const;
    static bool accessGranted();

    // Hooks (tests): the people every new book holds in place of the file's (none: back to the file),
    // and whether access is granted.
    static void setPeople(std::optional<std::vector<ABPerson>> people);
    static void setAccessGranted(bool granted);

private:
    std::vector<ABPersonPtr> people_;
};

using ABAddressBookPtr = std::shared_ptr<ABAddressBook>;
