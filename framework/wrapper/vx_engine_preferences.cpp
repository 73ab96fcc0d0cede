/*
 * Three functions behind one constant table read, write and delete engine preferences as texts in
 * the user defaults, each turning the engine's name into the defaults key first and returning
 * false when it could not act.
 */
#include "framework/wrapper/vx_engine_preferences.h"

#include <algorithm>
#include <cstring>

#include "framework/wrapper/vx_preference_storage.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

bool ReadPreference(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength)
{
    if (!pszName || !pulLength)
        return false;
    const Value value =
        NSUserDefaults::standardUserDefaults()->objectForKey(VXPreferenceStorage::getDefaultsKeyForKDAKey(pszName));
    if (!value.isString() && !value.isNumber())
        return false;
    const std::string text = value.stringValue();
    *pulLength = static_cast<uint32_t>(text.size());
    // Copies no more than the buffer holds and adds no terminating zero, while the length stays
    // that of the whole text: 10 bytes into a buffer of 4 copies 4 and reports 10. A null buffer
    // asks for the length alone.
    if (pBuffer)
        std::memcpy(pBuffer, text.data(), std::min<size_t>(ulBufferSize, text.size()));
    return true;
}

bool WritePreference(const char* pszName, const uint8_t* pData, uint32_t ulLength)
{
    if (!pszName || (!pData && ulLength))
        return false;
    NSUserDefaults::standardUserDefaults()->setObject(
        Value(std::string(reinterpret_cast<const char*>(pData), ulLength)),
        VXPreferenceStorage::getDefaultsKeyForKDAKey(pszName));
    return true;
}

bool DeletePreference(const char* pszName)
{
    if (!pszName)
        return false;
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string key = VXPreferenceStorage::getDefaultsKeyForKDAKey(pszName);
    // Deleting a missing preference reports false.
    if (defaults->objectForKey(key).isNone())
        return false;
    defaults->removeObjectForKey(key);
    return true;
}

const QZClientEngineCallbacks kCallbacks = {&ReadPreference, &WritePreference, &DeletePreference, nullptr};

}  // namespace

const QZClientEngineCallbacks& VXEnginePreferenceCallbacks()
{
    return kCallbacks;
}
