// A plug-in handler for framework tests: plug-ins are registered with their information pairs,
// their groups and a maker of instances; class ids with a maker. It comes with a local and an
// HTTP file-system plug-in; their instances are made by makers a test sets (by default a bare
// plug-in object that remembers the context it was given).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_plugin_search_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/plugin_info_stand_in.h"

namespace mirovo::testing {

// Makes a new object with one reference for the caller, or null.
using PluginMaker = std::function<IUnknown*()>;
using PluginInfoPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kFakeLocalFileShort = "pn-local";
inline constexpr const char* kFakeLocalFileProtocols = "file|fileproxy|fd";
inline constexpr const char* kFakeHTTPFileShort = "pn-http";
inline constexpr const char* kFakeHTTPFileProtocols = "http|chttp";

// The default instance of a plug-in: answers IQZPlugin and keeps the context of InitPlugin.
class FakePluginObject : public IQZPlugin {
public:
    explicit FakePluginObject(std::string name) : m_name(std::move(name)) {}
    virtual ~FakePluginObject() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        m_pContext = pContext;
        return QZR_OK;
    }

    const std::string& Name() const { return m_name; }
    IUnknown* Context() const { return m_pContext; }

private:
    std::string m_name;
    IUnknown* m_pContext = nullptr;
};

// A mount point handed to the handler.
struct FakeMountPoint {
    std::string name;
    uint32_t first;
    uint32_t second;
    std::string bytes;
    bool hasBuffer;
};

// Answers every lookup of a plug-in handler from its registered plug-ins: by name and value
// pairs, by C-string property set (the first match, or the group of all matches), by plug-in
// group, and records every query and mount point it is handed.
class FakePlugin2Handler : public IQZPlugin2Handler,
                           public IQZPlugin2HandlerEnumeratorInterface,
                           public IQZPluginHandler3,
                           public IQZPluginValuesSearch {
public:
    FakePlugin2Handler();
    virtual ~FakePlugin2Handler();
    FakePlugin2Handler(const FakePlugin2Handler&) = delete;
    FakePlugin2Handler& operator=(const FakePlugin2Handler&) = delete;

    // A new handler with one reference, holding the two file-system plug-ins (indices 0 and 1).
    static FakePlugin2Handler* CreateWithFileSystems();

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT CreatePluginInstance(const GUID& clsid, IUnknown*& pObject) override;
    QZRESULT FindPluginByProperties(const char* pName1, const char* pValue1, const char* pName2, const char* pValue2,
                                    const char* pName3, const char* pValue3, IUnknown*& pInstance) override;
    QZRESULT FindIndexUsingStrings(const char* pName, const char* pValue, uint32_t& ulIndex) override;
    QZRESULT GetPluginInfo(uint32_t ulIndex, IQZValues*& pValues) override;
    QZRESULT GetInstance(uint32_t ulIndex, IUnknown*& pInstance) override;

    QZRESULT FindGroupOfPluginsUsingStrings(const char* pName1, const char* pValue1, const char* pName2,
                                            const char* pValue2, IQZPluginSearchEnumerator*& pEnumerator) override;
    QZRESULT FindPluginUsingValues(IQZValues* pQuery, IUnknown*& pInstance) override;
    QZRESULT FindGroupOfPluginsUsingValues(IQZValues* pQuery, IQZPluginSearchEnumerator*& pEnumerator) override;
    QZRESULT AddPluginHandlerMountPoint(const char* pszName, uint32_t ulFirst, uint32_t ulSecond,
                                        IQZBuffer* pBuffer) override;

    QZRESULT FindGroupEnum(const GUID& groupId) override;
    QZRESULT GetNumPluginsInGroup(const GUID& groupId, uint32_t& ulCount) override;
    QZRESULT GetPluginIndexInGroup(const GUID& groupId, uint32_t ulMember, uint32_t& ulIndex) override;

    // Registers a plug-in and answers its index. A value of the form "a|b|c" matches a, b and c.
    uint32_t AddPlugin(const PluginInfoPairs& info, PluginMaker maker, const std::vector<GUID>& groups = {});
    // Puts a plug-in at a given index (the ones between stay empty and match nothing).
    void AddPluginAt(uint32_t ulIndex, const PluginInfoPairs& info, PluginMaker maker,
                     const std::vector<GUID>& groups = {});
    void AddClass(const GUID& clsid, PluginMaker maker);
    void SetMaker(uint32_t ulIndex, PluginMaker maker);
    // Without it the handler does not answer IQZPlugin2HandlerEnumeratorInterface.
    void SetOffersEnumerator(bool bOffers) { m_bOffersEnumerator = bOffers; }
    void SetFailGroupCount(bool bFail) { m_bFailGroupCount = bFail; }

    // What the handler was asked: class ids, preparatory group calls, searches.
    const std::vector<GUID>& AskedClassIds() const { return m_askedClassIds; }
    const std::vector<GUID>& PreparedGroups() const { return m_preparedGroups; }
    uint32_t Searches() const { return m_ulSearches; }
    // The pairs of each search by name and value, the C-string properties of each search by
    // set (sorted by name), in order.
    const std::vector<PluginInfoPairs>& PairQueries() const { return m_pairQueries; }
    const std::vector<PluginInfoPairs>& SetQueries() const { return m_setQueries; }
    const std::vector<FakeMountPoint>& MountPoints() const { return m_mountPoints; }
    // Without it the handler does not answer IQZPluginHandler3 and IQZPluginValuesSearch.
    void SetOffersSearches(bool bOffers) { m_bOffersSearches = bOffers; }
    void SetMountPointAnswer(QZRESULT answer) { m_mountPointAnswer = answer; }

private:
    struct Plugin {
        bool bPresent = false;
        PluginInfoPairs info;
        PluginMaker maker;
        std::vector<GUID> groups;
    };

    bool Matches(const Plugin& plugin, const char* pName, const char* pValue) const;
    bool MatchesAll(const Plugin& plugin, const PluginInfoPairs& query) const;
    std::vector<uint32_t> Members(const GUID& groupId) const;
    std::vector<uint32_t> Matching(const PluginInfoPairs& query) const;
    QZRESULT MakeEnumerator(std::vector<uint32_t> found, IQZPluginSearchEnumerator*& pEnumerator);

    std::vector<Plugin> m_plugins;
    std::vector<std::pair<GUID, PluginMaker>> m_classes;
    bool m_bOffersEnumerator = true;
    bool m_bFailGroupCount = false;
    std::vector<GUID> m_askedClassIds;
    std::vector<GUID> m_preparedGroups;
    uint32_t m_ulSearches = 0;
    bool m_bOffersSearches = true;
    QZRESULT m_mountPointAnswer = QZR_OK;
    std::vector<PluginInfoPairs> m_pairQueries;
    std::vector<PluginInfoPairs> m_setQueries;
    std::vector<FakeMountPoint> m_mountPoints;
};

// A context offering only the given plug-in handler (or nothing, for null); holds a reference.
class FakePluginContext : public IUnknown {
public:
    explicit FakePluginContext(IQZPlugin2Handler* pHandler);
    virtual ~FakePluginContext();

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

private:
    IQZPlugin2Handler* m_pHandler;
};

}  // namespace mirovo::testing
