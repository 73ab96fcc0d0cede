// The player layer's preferences in the user defaults, under keys made from a fixed table of
// preference records: the product name, one backslash and the key ("Mirovo\CurrentPlaylist"), or
// the bare key for the records of no product.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/value.h"

struct VXPrefInfo {
    int32_t id;
    const char* key;
    const char* defaultValue;
    int32_t product;
    int32_t flag;
};

enum VXPrefProduct : int32_t { KaldorSDK = 1, Mirovo = 2, TessolanShared = 3, Msg = 4, VXPrefNoProduct = 5 };

// Ended by a record whose id is 0.
extern const VXPrefInfo VXPrefInfoTable[];

class VXPreferenceStorage {
public:
    static std::optional<std::string> getDefaultsKeyFromTQPrefID(int32_t id);
    static int32_t getPreferenceIDForTQKey(const std::string& key);
    static std::optional<std::string> getDefaultsKeyFromTQKey(const std::string& key);
    static std::optional<std::string> getTQKeyForPreferenceID(int32_t id);
    static bool forPreferenceID(int32_t id, VXPrefInfo* record);
    static int32_t getProductByName(const std::string& name);
    static std::string getDefaultsKeyForKDAKey(const std::string& name);
    // Registers the table's defaults (as texts) that the user defaults do not hold yet.
    static void registerDefaults();
};

// The user-defaults category: an unknown id or key reads as none or 0 and writes nothing.
std::optional<std::string> stringForTQPrefID(NSUserDefaults& defaults, int32_t id);
std::optional<std::string> stringForTQKey(NSUserDefaults& defaults, const std::string& key);
Value objectForTQPrefID(NSUserDefaults& defaults, int32_t id);
Value objectForTQKey(NSUserDefaults& defaults, const std::string& key);
int64_t integerForTQPrefID(NSUserDefaults& defaults, int32_t id);
int64_t integerForTQKey(NSUserDefaults& defaults, const std::string& key);
void setObjectForTQPrefID(NSUserDefaults& defaults, const Value& value, int32_t id);
void setObjectForTQKey(NSUserDefaults& defaults, const Value& value, const std::string& key);
// Stored as the decimal text.
void setIntegerForTQPrefID(NSUserDefaults& defaults, int64_t value, int32_t id);
void setIntegerForTQKey(NSUserDefaults& defaults, int64_t value, const std::string& key);
void removeObjectForTQPrefID(NSUserDefaults& defaults, int32_t id);
void removeObjectForTQKey(NSUserDefaults& defaults, const std::string& key);
