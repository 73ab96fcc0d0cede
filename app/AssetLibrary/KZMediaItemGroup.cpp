/*
 * Keeps a group's name, ids, dates and editable flag as entries in the property dictionary, so the
 * typed accessors are thin conversions over valueForProperty and setValue. The editable flag gates
 * changes to name, persistent id and parent; a refused change is dropped without any report, so
 * callers who need to know must check editable() first. Dates and the flag itself can be set at
 * any time.
 */
#include "app/AssetLibrary/KZMediaItemGroup.h"

#include <cstdio>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZOptionalValues.h"
#include "app/Device/KZDeviceManager.h"

KZMediaItemGroupPtr KZMediaItemGroup::mediaItemGroupWithMediaItems(std::vector<KZMediaItemPtr> items,
                                                                   const ValueDictionary& properties) {
    return std::make_shared<KZMediaItemGroup>(std::move(items), properties);
}

// The editable flag is one of the properties, so a copy of an editable group is editable too. The
// items go in through setCachedItems, which leaves the copy without a representative.
KZMediaEntityPtr KZMediaItemGroup::copy() const {
    auto group = std::make_shared<KZMediaItemGroup>(std::vector<KZMediaItemPtr>{}, properties());
    group->setCachedItems(items());
    return group;
}

// A group that never had the flag set counts as not editable.
bool KZMediaItemGroup::editable() const {
    return valueForProperty(KZMediaItemGroupPropertyEditable).boolValue();
}

void KZMediaItemGroup::setEditable(bool editable) {
    setValue(Value(editable), KZMediaItemGroupPropertyEditable);
}

std::optional<std::string> KZMediaItemGroup::name() const {
    return optionalStringValue(valueForProperty(KZMediaItemGroupPropertyName));
}

void KZMediaItemGroup::setName(const std::string& name) {
    if (editable()) setValue(Value(name), KZMediaItemGroupPropertyName);
}

// An id stored as anything but a string is reported as none, so callers can rely on getting text
// or nothing.
Value KZMediaItemGroup::persistentId() const {
    Value id = valueForProperty(KZMediaItemGroupPropertyPersistentID);
    return id.isString() ? id : Value();
}

void KZMediaItemGroup::setPersistentId(const std::string& persistentId) {
    if (editable()) setValue(Value(persistentId), KZMediaItemGroupPropertyPersistentID);
}

std::optional<std::string> KZMediaItemGroup::deviceId() const {
    return optionalStringValue(valueForProperty(KZMediaItemGroupPropertyDeviceID));
}

KZDevicePtr KZMediaItemGroup::device() const {
    auto id = deviceId();
    // Without a device id the registry is not consulted at all.
    return id ? KZDeviceManager::deviceManager()->deviceForIdentifier(*id) : nullptr;
}

std::optional<NSDate> KZMediaItemGroup::lastModificationDate() const {
    return optionalDateValue(valueForProperty(KZMediaItemGroupPropertyLastModificationDate));
}

void KZMediaItemGroup::setLastModificationDate(const NSDate& date) {
    setValue(Value(date), KZMediaItemGroupPropertyLastModificationDate);
}

void KZMediaItemGroup::updateLastModificationDate() {
    setLastModificationDate(NSDate::date());
}

std::optional<NSDate> KZMediaItemGroup::libraryInsertionDate() const {
    return optionalDateValue(valueForProperty(KZMediaItemGroupPropertyLibraryInsertionDate));
}

void KZMediaItemGroup::setLibraryInsertionDate(const NSDate& date) {
    setValue(Value(date), KZMediaItemGroupPropertyLibraryInsertionDate);
}

// The parent is held through a weak pointer, so parent and child do not keep each other alive;
// parentGroup() returns null once the last owner of the parent is gone. Passing null detaches an
// editable group.
void KZMediaItemGroup::setParentGroup(const KZMediaItemGroupPtr& parent) {
    if (editable()) parentGroup_ = parent;
}

std::string KZMediaItemGroup::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    Value id = persistentId();
    return std::string("KZMediaItemGroup[") + address + "] persistentId = " + (id ? id.stringValue() : "(null)") +
           ", name = " + name().value_or("(null)") + ", items = " + itemsDescription();
}
