/*
 * Shows a list of the address book's people and, when the delegate agrees, a second list of one
 * person's values. Both screens use the same list controller, fed by two closures: one makes the
 * rows, the other receives the index of the tapped row. create() wires the first list to
 * pickPerson and its Cancel button to cancel; pickPerson pushes the second list, whose taps end in
 * pickValue. The closures reach the picker through weak pointers, because the picker holds the
 * lists and the lists hold the closures.
 */
#include "platform/device/ab_people_picker_navigation_controller.h"

#include <functional>
#include <string>
#include <utility>

#include "platform/uikit/ui_bar_button_item.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_table_view_cell.h"

namespace {

// A plain list of rows, each a title with an optional subtitle, read when the list's view is made, that
// reports the tapped row.
class ABPickerListViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    struct Row {
        std::string title;
        std::string subtitle;
    };
    ABPickerListViewController(std::string title, std::function<std::vector<Row>()> rows, std::function<void(long row)> picked)
        : source_(std::move(rows)), picked_(std::move(picked)) {
        setTitle(std::move(title));
        // The rows start below the bar.
        setEdgesForExtendedLayout(UIRectEdgeNone);
        setContentSizeForViewInPopover(CGSizeMake(320, 480));
    }
    void loadView() override {
        // The rows are read once here and kept, so the count, the cells and the range check on a
        // tap all see the same list. Without a source the list is empty.
        rows_ = source_ ? source_() : std::vector<Row>{};
        auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480), UITableViewStylePlain);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setBackgroundColor(UIColor::whiteColor());
        // Needs a shared_ptr to own the controller already, which is why both lists are built with
        // make_shared.
        auto self = std::static_pointer_cast<ABPickerListViewController>(shared_from_this());
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
        setView(table);
    }
    long numberOfRowsInSection(UITableView&, long) override { return static_cast<long>(rows_.size()); }
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier("ABPickerRow");
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle, "ABPickerRow");
        const Row& row = rows_[static_cast<std::size_t>(indexPath.row)];
        // Both texts are set each time, since a reused cell still carries those of its earlier
        // row.
        cell->textLabel()->setText(row.title);
        cell->detailTextLabel()->setText(row.subtitle);
        return cell;
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override {
        if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < rows_.size() && picked_) picked_(indexPath.row);
    }

private:
    std::function<std::vector<Row>()> source_;
    std::function<void(long row)> picked_;
    std::vector<Row> rows_;
};

// The static empty list lets this return a reference for every property: anything but email gives
// no values, so callers need no special case. The reference to the emails lasts only as long as
// the person.
const std::vector<std::string>& valuesOf(const ABPerson& person, ABPropertyID property) {
    static const std::vector<std::string> none;
    return property == kABPersonEmailProperty ? person.emails : none;
}

}  // namespace

std::shared_ptr<ABPeoplePickerNavigationController> ABPeoplePickerNavigationController::create(const ABAddressBookPtr& addressBook) {
    auto picker = std::make_shared<ABPeoplePickerNavigationController>();
    picker->addressBook_ = addressBook ? addressBook : ABAddressBook::create();
    std::weak_ptr<ABPeoplePickerNavigationController> weak = picker;
    // Runs when the list's view is loaded, not here, so properties set on the picker before then
    // still count.
    auto rows = [weak] {
        std::vector<ABPickerListViewController::Row> made;
        auto self = weak.lock();
        if (!self) return made;
        for (const auto& person : self->listedPeople()) {
            std::string first;
            // The subtitle is the first value of the first property that has one; with no
            // properties set it stays empty.
            for (auto property : self->displayedProperties_)
                if (!valuesOf(*person, property).empty()) {
                    first = valuesOf(*person, property).front();
                    break;
                }
            made.push_back({person->compositeName(), first});
        }
        return made;
    };
    auto picked = [weak](long row) {
        auto self = weak.lock();
        if (!self) return;
        const auto people = self->listedPeople();
        if (static_cast<std::size_t>(row) < people.size()) self->pickPerson(people[static_cast<std::size_t>(row)]);
    };
    auto list = std::make_shared<ABPickerListViewController>("Contacts", rows, picked);
    list->navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto self = weak.lock()) self->cancel();
    }));
    picker->setViewControllers({list}, false);
    picker->setContentSizeForViewInPopover(CGSizeMake(320, 480));
    return picker;
}

std::vector<ABPersonPtr> ABPeoplePickerNavigationController::listedPeople() const {
    if (displayedProperties_.empty()) return addressBook_->people();
    std::vector<ABPersonPtr> listed;
    for (const auto& person : addressBook_->people()) {
        // The break ends the search at the first property with a value, so a person is listed once
        // however many properties match.
        for (auto property : displayedProperties_) {
            if (valuesOf(*person, property).empty()) continue;
            listed.push_back(person);
            break;
        }
    }
    return listed;
}

void ABPeoplePickerNavigationController::pickPerson(const ABPersonPtr& person) {
    // The delegate may drop the last outside reference to the picker during the call; this one
    // keeps it alive until the method ends.
    auto keep = shared_from_this();
    auto delegate = peoplePickerDelegate();
    // A null person never reaches the delegate, and without a delegate the picker stays on the
    // first list.
    if (!person || !delegate || !delegate->peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(*this, person)) return;
    // Going on: the person's shown values, one row each.
    std::vector<std::pair<ABPropertyID, long>> values;
    // Each pair is a property and an index among its values: a person with two emails gives
    // (email, 0) and (email, 1), so a tap on row 1 reports identifier 1. Email stands in when no
    // properties are set.
    for (auto property : displayedProperties_.empty() ? std::vector<ABPropertyID>{kABPersonEmailProperty} : displayedProperties_)
        for (std::size_t i = 0; i < valuesOf(*person, property).size(); ++i) values.emplace_back(property, static_cast<long>(i));
    std::weak_ptr<ABPeoplePickerNavigationController> weak = std::static_pointer_cast<ABPeoplePickerNavigationController>(keep);
    auto rows = [person, values] {
        std::vector<ABPickerListViewController::Row> made;
        for (const auto& [property, index] : values) made.push_back({valuesOf(*person, property)[static_cast<std::size_t>(index)], {}});
        return made;
    };
    // The row needs no check here: the list reports only rows within its range, and it has one row
    // per pair.
    auto picked = [weak, person, values](long row) {
        if (auto self = weak.lock()) self->pickValue(person, values[static_cast<std::size_t>(row)].first, values[static_cast<std::size_t>(row)].second);
    };
    pushViewController(std::make_shared<ABPickerListViewController>(person->compositeName(), rows, picked), true);
}

void ABPeoplePickerNavigationController::pickValue(const ABPersonPtr& person, ABPropertyID property, long identifier) {
    auto keep = shared_from_this();
    // The delegate's answer is not used, as no further screen follows a value.
    if (auto delegate = peoplePickerDelegate())
        delegate->peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(*this, person, property, identifier);
}

void ABPeoplePickerNavigationController::cancel() {
    auto keep = shared_from_this();
    if (auto delegate = peoplePickerDelegate()) delegate->peoplePickerNavigationControllerDidCancel(*this);
}
