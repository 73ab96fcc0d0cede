#include "framework/wrapper/vx_preference_storage.h"

#include <strings.h>

namespace {

const VXPrefInfo* RecordFor(int32_t id)
{
    if (id == 0)
        return nullptr;
    for (const VXPrefInfo* row = VXPrefInfoTable; row->id != 0; ++row)
        if (row->id == id)
            return row;
    return nullptr;
}

const char* ProductName(int32_t product)
{
    switch (product) {
    case KaldorSDK:
        return "KaldorSDK";
    case Mirovo:
        return "Mirovo";
    case TessolanShared:
        return "TessolanShared";
    case Msg:
        return "Msg";
    default:
        return "";
    }
}

}  // namespace

std::optional<std::string> VXPreferenceStorage::getDefaultsKeyFromTQPrefID(int32_t id)
{
    const VXPrefInfo* row = RecordFor(id);
    if (!row)
        return std::nullopt;
    const std::string separator = row->product == VXPrefNoProduct ? "" : "\\";
    return std::string(ProductName(row->product)) + separator + row->key;
}

int32_t VXPreferenceStorage::getPreferenceIDForTQKey(const std::string& key)
{
    for (const VXPrefInfo* row = VXPrefInfoTable; row->id != 0; ++row)
        if (strcasecmp(row->key, key.c_str()) == 0)
            return row->id;
    return 0;
}

std::optional<std::string> VXPreferenceStorage::getDefaultsKeyFromTQKey(const std::string& key)
{
    return getDefaultsKeyFromTQPrefID(getPreferenceIDForTQKey(key));
}

std::optional<std::string> VXPreferenceStorage::getTQKeyForPreferenceID(int32_t id)
{
    const VXPrefInfo* row = RecordFor(id);
    return row ? std::optional<std::string>(row->key) : std::nullopt;
}

bool VXPreferenceStorage::forPreferenceID(int32_t id, VXPrefInfo* record)
{
    const VXPrefInfo* row = RecordFor(id);
    if (!row)
        return false;
    if (record)
        *record = *row;
    return true;
}

int32_t VXPreferenceStorage::getProductByName(const std::string& name)
{
    for (int32_t product = KaldorSDK; product <= Msg; ++product)
        if (name == ProductName(product))
            return product;
    return 0;
}

std::string VXPreferenceStorage::getDefaultsKeyForKDAKey(const std::string& name)
{
    return "KaldorSDK\\" + name;
}

void VXPreferenceStorage::registerDefaults()
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    ValueDictionary collected;
    for (const VXPrefInfo* row = VXPrefInfoTable; row->id != 0; ++row) {
        if (!row->defaultValue || row->product == VXPrefNoProduct)
            continue;
        const auto key = getDefaultsKeyFromTQKey(row->key);
        if (key && defaults->objectForKey(*key).isNone())
            collected[*key] = Value(row->defaultValue);
    }
    if (collected.empty())
        return;
    defaults->registerDefaults(collected);
    defaults->synchronize();
}

std::optional<std::string> stringForTQPrefID(NSUserDefaults& defaults, int32_t id)
{
    const auto key = VXPreferenceStorage::getDefaultsKeyFromTQPrefID(id);
    if (!key)
        return std::nullopt;
    const Value value = defaults.objectForKey(*key);
    if (const std::string* text = value.asString())
        return *text;
    return std::nullopt;
}

std::optional<std::string> stringForTQKey(NSUserDefaults& defaults, const std::string& key)
{
    return stringForTQPrefID(defaults, VXPreferenceStorage::getPreferenceIDForTQKey(key));
}

Value objectForTQPrefID(NSUserDefaults& defaults, int32_t id)
{
    const auto key = VXPreferenceStorage::getDefaultsKeyFromTQPrefID(id);
    return key ? defaults.objectForKey(*key) : Value();
}

Value objectForTQKey(NSUserDefaults& defaults, const std::string& key)
{
    return objectForTQPrefID(defaults, VXPreferenceStorage::getPreferenceIDForTQKey(key));
}

int64_t integerForTQPrefID(NSUserDefaults& defaults, int32_t id)
{
    const auto key = VXPreferenceStorage::getDefaultsKeyFromTQPrefID(id);
    return key ? defaults.integerForKey(*key) : 0;
}

int64_t integerForTQKey(NSUserDefaults& defaults, const std::string& key)
{
    return integerForTQPrefID(defaults, VXPreferenceStorage::getPreferenceIDForTQKey(key));
}

void setObjectForTQPrefID(NSUserDefaults& defaults, const Value& value, int32_t id)
{
    if (const auto key = VXPreferenceStorage::getDefaultsKeyFromTQPrefID(id))
        defaults.setObject(value, *key);
}

void setObjectForTQKey(NSUserDefaults& defaults, const Value& value, const std::string& key)
{
    setObjectForTQPrefID(defaults, value, VXPreferenceStorage::getPreferenceIDForTQKey(key));
}

void setIntegerForTQPrefID(NSUserDefaults& defaults, int64_t value, int32_t id)
{
    setObjectForTQPrefID(defaults, Value(std::to_string(value)), id);
}

void setIntegerForTQKey(NSUserDefaults& defaults, int64_t value, const std::string& key)
{
    setIntegerForTQPrefID(defaults, value, VXPreferenceStorage::getPreferenceIDForTQKey(key));
}

void removeObjectForTQPrefID(NSUserDefaults& defaults, int32_t id)
{
    if (const auto key = VXPreferenceStorage::getDefaultsKeyFromTQPrefID(id))
        defaults.removeObjectForKey(*key);
}

void removeObjectForTQKey(NSUserDefaults& defaults, const std::string& key)
{
    removeObjectForTQPrefID(defaults, VXPreferenceStorage::getPreferenceIDForTQKey(key));
}
