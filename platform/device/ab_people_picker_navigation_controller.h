#pragma once

#include <memory>
#include <vector>

#include "platform/device/ab_address_book.h"
#include "platform/uikit/ui_navigation_controller.h"

class ABPeoplePickerNavigationController;

// The properties a picker can show of a person.
enum ABPropertyID : int {
    kABPersonEmailProperty = 4,
};

class ABPeoplePickerNavigationControllerDelegate {
public:
    virtual ~ABPeoplePickerNavigationControllerDelegate() = default;
    // A person was tapped: YES goes on to the person's shown properties.
    virtual bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ABPeoplePickerNavigationController&,
                                                                                    const ABPersonPtr&) = 0;
    // One of the person's shown values was tapped (the index among the property's values).
    virtual bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ABPeoplePickerNavigationController&,
                                                                                    const ABPersonPtr&, ABPropertyID,
                                                                                    long identifier) = 0;
    virtual void peoplePickerNavigationControllerDidCancel(ABPeoplePickerNavigationController&) = 0;
};

// The screen that picks a person of the address book: a list of the people by name with their first
// shown value, a Cancel button, and, when the delegate goes on after a person, a list of that person's
// values. Picking and closing are the delegate's to do; the delegate is held weakly.
class ABPeoplePickerNavigationController : public UINavigationController {
public:
    static std::shared_ptr<ABPeoplePickerNavigationController> create(const ABAddressBookPtr& addressBook = nullptr);

    const ABAddressBookPtr& addressBook() const { return addressBook_; }
    const std::vector<ABPropertyID>& displayedProperties() const { return displayedProperties_; }
    void setDisplayedProperties(std::vector<ABPropertyID> properties) { displayedProperties_ = std::move(properties); }
    std::shared_ptr<ABPeoplePickerNavigationControllerDelegate> peoplePickerDelegate() const { return delegate_.lock(); }
    void setPeoplePickerDelegate(std::weak_ptr<ABPeoplePickerNavigationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The people listed: those with a value of a shown property when properties are given, else all.
    std::vector<ABPersonPtr> listedPeople() const;

    // What a tap on a person's row, on one of the person's values and on Cancel do (tests call them).
    void pickPerson(const ABPersonPtr& person);
    void pickValue(const ABPersonPtr& person, ABPropertyID property, long identifier);
    void cancel();

private:
    ABAddressBookPtr addressBook_;
    std::vector<ABPropertyID> displayedProperties_;
    std::weak_ptr<ABPeoplePickerNavigationControllerDelegate> delegate_;
};

using ABPeoplePickerNavigationControllerPtr = std::shared_ptr<ABPeoplePickerNavigationController>;
