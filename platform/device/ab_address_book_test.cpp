/*
 * Tests the parsing of cards, the source of a book's people, the answer to an access request and
 * the calls a people picker makes to its delegate. The hook, the access flag and the file setting
 * belong to the whole process, so the tests that change them also put them back for the tests that
 * follow.
 */
#include "platform/device/ab_address_book.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/device/ab_people_picker_navigation_controller.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/process_temporary_paths.h"

namespace {

struct CardCase {
    const char* name;
    const char* text;
    std::vector<ABPerson> people;
};

// ABPerson has no equality operator, so its fields are compared here; the order of the addresses
// counts.
bool same(const ABPerson& a, const ABPerson& b) {
    return a.firstName == b.firstName && a.lastName == b.lastName && a.emails == b.emails;
}

TEST(ABAddressBook, ReadsNamesAndAddressesOfEachCard) {
    // The expected people give the first name first while N gives the last name first, so "N:A;B"
    // is expected as B, A. Lower-case "begin:vcard" is among the cases because property names and
    // the VCARD value are matched without regard to case.
    const CardCase cases[] = {
        {"structured name, two addresses, CRLF",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada;;;\r\nFN:Ada Lovelace\r\nEMAIL;TYPE=work:ada@example.org\r\n"
         "item1.EMAIL:ada.home@example.org\r\nEND:VCARD\r\n",
         {{"Ada", "Lovelace", {"ada@example.org", "ada.home@example.org"}}}},
        {"formatted name only, no address", "BEGIN:VCARD\nFN:Bob\nEND:VCARD\n", {{"Bob", "", {}}}},
        {"escapes and a folded line", "begin:vcard\nN:O\\;Neil;Mary\\, Jo\nEMAIL:mary@exa\n mple.org\nend:vcard\n",
         {{"Mary, Jo", "O;Neil", {"mary@example.org"}}}},
        {"two cards, text outside them ignored", "EMAIL:stray@example.org\nBEGIN:VCARD\nN:A;B\nEND:VCARD\nBEGIN:VCARD\nN:C;D\nEND:VCARD\n",
         {{"B", "A", {}}, {"D", "C", {}}}},
        {"an unterminated card is dropped", "BEGIN:VCARD\nN:Half;Card\n", {}},
    };
    for (const auto& c : cases) {
        const auto people = ABPeopleFromVCardText(c.text);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(people.size(), c.people.size()) << c.name;
        for (std::size_t i = 0; i < people.size(); ++i) EXPECT_TRUE(same(people[i], c.people[i])) << c.name << " #" << i;
    }
    EXPECT_EQ((ABPerson{"Ada", "Lovelace", {}}).compositeName(), "Ada Lovelace");
    EXPECT_EQ((ABPerson{"", "", {"x@example.org"}}).compositeName(), "x@example.org");
}

TEST(ABAddressBook, PeopleComeFromTheSettingsFileOrTheHookAndAccessIsAnsweredOffTheCallingThread) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Has to come before the setting is written, and relies on no earlier test having left a file
    // or hook people behind.
    EXPECT_TRUE(ABAddressBook::create()->people().empty()) << "no file by default";
    const auto path = processTemporaryPath("ab-test", ".vcf");
    // The temporary stream closes at the end of this statement, so the whole card is in the file
    // before create() reads it.
    std::ofstream(path) << "BEGIN:VCARD\nN:Turing;Alan\nEMAIL:alan@example.org\nEND:VCARD\n";
    defaults->setObject(Value(path.string()), ABAddressBookVCardFileKey);
    auto book = ABAddressBook::create();
    ASSERT_EQ(book->people().size(), 1u);
    EXPECT_EQ(book->people()[0]->emails, std::vector<std::string>{"alan@example.org"});
    // The file setting is still in place here, so finding Grace shows that the hook outranks it,
    // and finding Alan after the hook is cleared shows the file being read again.
    ABAddressBook::setPeople(std::vector<ABPerson>{{"Grace", "Hopper", {"grace@example.org"}}});
    EXPECT_EQ(ABAddressBook::create()->people().at(0)->firstName, "Grace");
    ABAddressBook::setPeople(std::nullopt);
    EXPECT_EQ(ABAddressBook::create()->people().at(0)->firstName, "Alan");
    defaults->removeObjectForKey(ABAddressBookVCardFileKey);
    std::filesystem::remove(path);

    for (bool granted : {true, false}) {
        ABAddressBook::setAccessGranted(granted);
        // A promise takes one value, so each round has its own.
        std::promise<std::pair<bool, std::thread::id>> answer;
        book->requestAccessWithCompletion([&](bool yes, const NSErrorPtr& error) {
            // An error is expected exactly when access is refused.
            EXPECT_EQ(static_cast<bool>(error), !yes);
            answer.set_value({yes, std::this_thread::get_id()});
        });
        auto future = answer.get_future();
        // The wait is bounded, so an answer that does not come fails the test instead of hanging
        // it.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto [yes, thread] = future.get();
        EXPECT_EQ(yes, granted);
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    // The last round left access refused.
    ABAddressBook::setAccessGranted(true);
}

// Writes each delegate call down as a line of text, so one comparison at the end checks which
// calls came, with what arguments and in what order.
struct PickerRecorder : ABPeoplePickerNavigationControllerDelegate {
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ABPeoplePickerNavigationController&,
                                                                            const ABPersonPtr& person) override {
        calls.push_back("person " + person->compositeName());
        // The test switches this between picks to play a delegate that refuses and then one that
        // agrees.
        return goOn;
    }
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ABPeoplePickerNavigationController&, const ABPersonPtr& person,
                                                                            ABPropertyID property, long identifier) override {
        calls.push_back("value " + person->compositeName() + " " + std::to_string(property) + " " + std::to_string(identifier));
        // Does not depend on goOn: a picked value is answered with NO in either state.
        return false;
    }
    void peoplePickerNavigationControllerDidCancel(ABPeoplePickerNavigationController&) override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
    bool goOn = false;
};

TEST(ABPeoplePickerNavigationController, ListsPeopleWithAShownValueAndAsksItsDelegate) {
    ABAddressBook::setPeople(std::vector<ABPerson>{{"Ada", "Lovelace", {"ada@example.org", "a@example.org"}}, {"No", "Mail", {}}});
    auto picker = ABPeoplePickerNavigationController::create();
    // The hook is cleared as soon as the picker exists; the two people listed next show that it
    // took them when it was made.
    ABAddressBook::setPeople(std::nullopt);
    EXPECT_EQ(picker->listedPeople().size(), 2u);
    picker->setDisplayedProperties({kABPersonEmailProperty});
    // "No Mail" has no address and drops out once e-mail is the shown property.
    ASSERT_EQ(picker->listedPeople().size(), 1u);
    auto recorder = std::make_shared<PickerRecorder>();
    picker->setPeoplePickerDelegate(recorder);
    const auto ada = picker->listedPeople()[0];
    picker->pickPerson(ada);
    EXPECT_EQ(picker->viewControllers().size(), 1u) << "a NO stays on the list";
    recorder->goOn = true;
    // The same person is picked again, so the delegate's answer is the one thing that differs from
    // the first pick.
    picker->pickPerson(ada);
    ASSERT_EQ(picker->viewControllers().size(), 2u) << "a YES shows the person's addresses";
    picker->pickValue(ada, kABPersonEmailProperty, 1);
    picker->cancel();
    // The first pick is recorded although it was refused, hence two person lines. In the value
    // line the last two numbers are the property and the identifier 1 passed to pickValue().
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"person Ada Lovelace", "person Ada Lovelace", "value Ada Lovelace 4 1", "cancel"}));
}

}  // namespace
