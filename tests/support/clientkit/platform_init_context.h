// An Init context for media platform tests: preferences that can be enumerated and deleted,
// and an external class factory that records what it is asked and makes a recording
// context user for the class ids it is told of. Header-only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"

namespace clientkit_test {

// An object that remembers the context RegisterContext gave it and the maker's name.
class RecordingContextUser final : public IQZContextUser {
public:
    explicit RecordingContextUser(std::string maker) : madeBy(std::move(maker)) {}
    virtual ~RecordingContextUser() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The array lists what a query can ask for, and an interface must stand here to be found,
        // even if the class derives from it.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZContextUser), QZ_QI_ENTRY(IQZContextUser)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT RegisterContext(IUnknown* pContext) override
    {
        // Kept as a bare pointer without AddRef, so it doesn't keep the context alive; compare it,
        // but use it only while the context's owner still holds it.
        registeredContext = pContext;
        return QZR_OK;
    }
    std::string madeBy;
    IUnknown* registeredContext = nullptr;
};

// Hands out a new recording object for the class id as IUnknown.
inline QZRESULT MakeRecordingObject(const std::string& maker, void** ppObject)
{
    auto* object = new RecordingContextUser(maker);
    // This reference passes to the caller, who has to Release it. What goes out is the IUnknown
    // pointer, so a caller should query for IQZContextUser instead of casting the void pointer to
    // the class.
    object->AddRef();
    *ppObject = static_cast<IUnknown*>(object);
    return QZR_OK;
}

class PlatformInitContext final : public IQZPreferences,
                                  public IQZPreferences2,
                                  public IQZPreferences3,
                                  public IQZCommonClassFactory {
public:
    virtual ~PlatformInitContext() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZPreferences), QZ_QI_ENTRY(IQZPreferences),       QZ_QI_ENTRY(IQZPreferences2),
            QZ_QI_ENTRY(IQZPreferences3),        QZ_QI_ENTRY(IQZCommonClassFactory),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT ReadPref(const char* pszName, IQZBuffer*& pBuffer) override
    {
        // The name becomes a std::string key, so it must not be null. A name that isn't stored
        // fails and leaves pBuffer as it was.
        auto it = values.find(pszName);
        if (it == values.end())
            return QZR_FAIL;
        pBuffer = Text(it->second);
        return QZR_OK;
    }
    QZRESULT WritePref(const char* pszName, IQZBuffer* pBuffer) override
    {
        // Takes the bytes up to the first nul and ignores the buffer's size, so the buffer must
        // hold terminated text, as those from Text do.
        values[pszName] = reinterpret_cast<const char*>(pBuffer->GetBuffer());
        return QZR_OK;
    }
    QZRESULT GetPrefKey(uint32_t ulIndex, IQZBuffer*& pKey) override
    {
        // Indexes follow the map's name order and shift on a delete: with "a", "b" and "c" stored,
        // index 3 fails, and once "a" is deleted index 0 gives "b".
        if (ulIndex >= values.size())
            return QZR_FAIL;
        auto it = values.begin();
        std::advance(it, ulIndex);
        pKey = Text(it->first);
        return QZR_OK;
    }
    QZRESULT Open(const char*, const char*, uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OpenShared(const char*) override { return QZR_OK; }
    QZRESULT DeletePref(const char* pszName) override
    {
        return values.erase(pszName) ? QZR_OK : QZR_FAIL;
    }

    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        // Noted before the lookup, so refused and repeated requests are recorded too, in call
        // order.
        asked.push_back(clsid);
        for (const GUID& known : makes) {
            if (IsEqualGUID(known, clsid))
                return MakeRecordingObject("external", ppObject);
        }
        return QZR_NOINTERFACE;
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown*) override
    {
        // The outer object is ignored and the request lands in the same record as a plain one.
        return CreateInstance(clsid, ppObject);
    }

    std::map<std::string, std::string> values;
    // Class ids to be made; while this is empty, each request is answered with QZR_NOINTERFACE.
    std::vector<GUID> makes;
    std::vector<GUID> asked;

private:
    static IQZBuffer* Text(const std::string& text)
    {
        auto* buffer = new CQZBuffer;
        // The caller of ReadPref or GetPrefKey receives this reference and has to Release it.
        buffer->AddRef();
        // The size counts the closing nul: "ab" gives 3 bytes and an empty text 1.
        buffer->Set(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1));
        return buffer;
    }
};

}  // namespace clientkit_test
