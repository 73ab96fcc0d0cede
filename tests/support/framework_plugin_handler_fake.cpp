/*
 * Answers plug-in lookups from an in-memory table, so framework code can run against plug-ins a
 * test registers. Lookups by pairs, by property set and by group scan m_plugins in index order and
 * skip slots that are not present; GetInstance then runs the slot's maker to create the object.
 * Searches are counted before they are matched, so failing ones count too. A group search returns
 * an enumerator that stores indices and calls back into the handler for its members.
 */
#include "tests/support/framework_plugin_handler_fake.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_header.h"

namespace mirovo::testing {

namespace {

PluginMaker DefaultMaker(const std::string& name)
{
    // The name is captured by value because the maker outlives this call. AddRef supplies the one
    // reference that PluginMaker owes its caller.
    return [name]() -> IUnknown* {
        auto* pObject = new FakePluginObject(name);
        pObject->AddRef();
        return pObject;
    };
}

// The pairs whose name is given (and not empty), a missing value as empty text.
PluginInfoPairs Pairs(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    PluginInfoPairs out;
    for (const auto& [pName, pValue] : pairs) {
        if (pName && *pName)
            out.emplace_back(pName, pValue ? pValue : "");
    }
    return out;
}

// The C-string properties of a query set, sorted by name.
PluginInfoPairs QueryPairs(IQZValues* pQuery)
{
    PluginInfoPairs out;
    if (!pQuery)
        return out;
    const char* pszName = nullptr;
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT it = pQuery->GetFirstPropertyCString(pszName, pBuffer); QZ_SUCCEEDED(it);
         it = pQuery->GetNextPropertyCString(pszName, pBuffer)) {
        const auto* pBytes = reinterpret_cast<const char*>(pBuffer->GetBuffer());
        const uint32_t ulSize = pBuffer->GetSize();
        // The text ends at the first NUL or at the buffer's size, whichever comes first, so an
        // unterminated buffer is not read past its end. "pn-http" stored in 8 bytes gives 7
        // characters.
        std::string value(pBytes ? pBytes : "", pBytes ? strnlen(pBytes, ulSize) : 0);
        out.emplace_back(pszName, std::move(value));
        pBuffer->Release();
    }
    // Makes the recorded pairs independent of the order in which the set hands out its properties.
    std::sort(out.begin(), out.end());
    return out;
}

// The plug-ins a search found; its members are made through the handler.
class FakeSearchEnumerator final : public IQZPluginSearchEnumerator, public IQZPluginSearchMembers {
public:
    FakeSearchEnumerator(FakePlugin2Handler* pHandler, std::vector<uint32_t> found)
        : m_pHandler(pHandler), m_found(std::move(found))
    {
        // GetPluginInstance calls back into the handler, so the enumerator keeps it alive even if
        // the searcher releases it first. The destructor gives this reference back.
        m_pHandler->AddRef();
    }
    virtual ~FakeSearchEnumerator() { m_pHandler->Release(); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPluginSearchEnumerator),
                                      QZ_QI_ENTRY(IQZPluginSearchEnumerator), QZ_QI_ENTRY(IQZPluginSearchMembers)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    uint32_t GetNumPlugins() override { return static_cast<uint32_t>(m_found.size()); }
    QZRESULT GetPluginInstance(uint32_t ulIndex, IUnknown*& pInstance) override
    {
        pInstance = nullptr;
        if (ulIndex >= m_found.size())
            return QZR_FAIL;
        // ulIndex counts within the matches and is translated to a handler index: with found {1,
        // 4}, member 1 is plug-in 4. The maker runs now, not at search time, so a later SetMaker
        // still takes effect.
        return m_pHandler->GetInstance(m_found[ulIndex], pInstance);
    }

private:
    FakePlugin2Handler* m_pHandler;
    std::vector<uint32_t> m_found;
};

// Compares whole alternatives, case-sensitively. For "http|chttp" and "chttp", the first piece
// "http" differs, five characters are removed, and the remaining "chttp" matches. A wanted text
// that itself contains '|' never matches.
bool ValueMatches(std::string_view declared, std::string_view wanted)
{
    while (true) {
        size_t bar = declared.find('|');
        if (declared.substr(0, bar) == wanted)
            return true;
        if (bar == std::string_view::npos)
            return false;
        declared.remove_prefix(bar + 1);
    }
}

}  // namespace

QZRESULT FakePluginObject::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin)};
    return QIFind(entries, iid, out);
}

FakePlugin2Handler::FakePlugin2Handler() = default;
FakePlugin2Handler::~FakePlugin2Handler() = default;

FakePlugin2Handler* FakePlugin2Handler::CreateWithFileSystems()
{
    auto* pHandler = new FakePlugin2Handler;
    pHandler->AddRef();
    // The order of these two calls fixes the indices. Plug-ins added later with AddPlugin come
    // after them, so a lookup that takes the first match prefers these two.
    pHandler->AddPlugin({{QZ_PLUGIN_TYPE, QZ_PLUGIN_FILE_SYSTEM},
                         {QZ_PLUGIN_FILE_PROTOCOL, kFakeLocalFileProtocols},
                         {QZ_PLUGIN_FILE_SHORT, kFakeLocalFileShort}},
                        DefaultMaker(kFakeLocalFileShort));
    pHandler->AddPlugin({{QZ_PLUGIN_TYPE, QZ_PLUGIN_FILE_SYSTEM},
                         {QZ_PLUGIN_FILE_PROTOCOL, kFakeHTTPFileProtocols},
                         {QZ_PLUGIN_FILE_SHORT, kFakeHTTPFileShort}},
                        DefaultMaker(kFakeHTTPFileShort));
    return pHandler;
}

QZRESULT FakePlugin2Handler::QueryInterface(const GUID& iid, void** out)
{
    // Each cast selects the base subobject for its interface, as the addresses can differ under
    // multiple inheritance. A switched-off interface keeps its entry with a null pointer, which
    // relies on QIFind treating that as not offered.
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZPlugin2Handler),
        QZ_QI_ENTRY(IQZPlugin2Handler),
        {&IID_IQZPlugin2HandlerEnumeratorInterface,
         m_bOffersEnumerator ? static_cast<IQZPlugin2HandlerEnumeratorInterface*>(this) : nullptr},
        {&IID_IQZPluginHandler3, m_bOffersSearches ? static_cast<IQZPluginHandler3*>(this) : nullptr},
        {&IID_IQZPluginValuesSearch, m_bOffersSearches ? static_cast<IQZPluginValuesSearch*>(this) : nullptr},
    };
    return QIFind(entries, iid, out);
}

QZRESULT FakePlugin2Handler::CreatePluginInstance(const GUID& clsid, IUnknown*& pObject)
{
    // Recorded before the lookup, so a test also sees class ids that nobody registered.
    m_askedClassIds.push_back(clsid);
    for (const auto& [id, maker] : m_classes) {
        // The first registration of a class id wins; a second AddClass for the same id is never
        // reached. A maker that returns null lets a test play a failed allocation.
        if (IsEqualGUID(id, clsid)) {
            pObject = maker();
            return pObject ? QZR_OK : QZR_OUTOFMEMORY;
        }
    }
    return QZR_NOINTERFACE;
}

// A null name sets no condition, while a name with a null value matches nothing. A name may appear
// in several information pairs, and one fitting pair is enough.
bool FakePlugin2Handler::Matches(const Plugin& plugin, const char* pName, const char* pValue) const
{
    if (!pName)
        return true;
    if (!pValue)
        return false;
    for (const auto& [name, value] : plugin.info) {
        if (name == pName && ValueMatches(value, pValue))
            return true;
    }
    return false;
}

QZRESULT FakePlugin2Handler::FindPluginByProperties(const char* pName1, const char* pValue1, const char* pName2,
                                                    const char* pValue2, const char* pName3, const char* pValue3,
                                                    IUnknown*& pInstance)
{
    ++m_ulSearches;
    m_pairQueries.push_back(Pairs({{pName1, pValue1}, {pName2, pValue2}, {pName3, pValue3}}));
    pInstance = nullptr;
    for (uint32_t i = 0; i < m_plugins.size(); ++i) {
        const Plugin& plugin = m_plugins[i];
        // Matching uses the raw arguments, not the recorded pairs, where a null value has become
        // empty text. The first match decides: if its maker fails, that failure is returned and
        // later matches are not tried.
        if (plugin.bPresent && Matches(plugin, pName1, pValue1) && Matches(plugin, pName2, pValue2) &&
            Matches(plugin, pName3, pValue3))
            return GetInstance(i, pInstance);
    }
    return QZR_FAIL;
}

QZRESULT FakePlugin2Handler::FindIndexUsingStrings(const char* pName, const char* pValue, uint32_t& ulIndex)
{
    ++m_ulSearches;
    for (uint32_t i = 0; i < m_plugins.size(); ++i) {
        // Matches accepts a null name as no condition, so without the pName test a null name would
        // find the first present plug-in.
        if (m_plugins[i].bPresent && pName && Matches(m_plugins[i], pName, pValue)) {
            ulIndex = i;
            return QZR_OK;
        }
    }
    return QZR_FAIL;
}

QZRESULT FakePlugin2Handler::GetPluginInfo(uint32_t ulIndex, IQZValues*& pValues)
{
    pValues = nullptr;
    if (ulIndex >= m_plugins.size() || !m_plugins[ulIndex].bPresent)
        return QZR_FAIL;
    IUnknown* pUnknown = nullptr;
    QZRESULT res = CQZHeader::CreateInstance(nullptr, &pUnknown);
    if (QZ_FAILED(res))
        return res;
    res = pUnknown->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pValues));
    // Dropped before the result is checked, so the creation reference goes in both cases. On
    // success the set lives on the reference from QueryInterface, which passes to the caller.
    pUnknown->Release();
    if (QZ_FAILED(res))
        return res;
    for (const auto& [name, value] : m_plugins[ulIndex].info) {
        // The size includes the terminating NUL, so a reader of the property gets a complete C
        // string.
        auto* pBuffer = new CQZBuffer(reinterpret_cast<uint8_t*>(const_cast<char*>(value.c_str())),
                                      static_cast<uint32_t>(value.size() + 1), false);
        pBuffer->AddRef();
        pValues->SetPropertyCString(name.c_str(), pBuffer);
        pBuffer->Release();
    }
    return QZR_OK;
}

QZRESULT FakePlugin2Handler::GetInstance(uint32_t ulIndex, IUnknown*& pInstance)
{
    pInstance = nullptr;
    // A slot without a maker can be found but not instantiated; calling an empty std::function
    // would throw. Each successful call runs the maker again, so whether instances are shared is
    // up to the maker.
    if (ulIndex >= m_plugins.size() || !m_plugins[ulIndex].bPresent || !m_plugins[ulIndex].maker)
        return QZR_FAIL;
    pInstance = m_plugins[ulIndex].maker();
    return pInstance ? QZR_OK : QZR_FAIL;
}

bool FakePlugin2Handler::MatchesAll(const Plugin& plugin, const PluginInfoPairs& query) const
{
    if (!plugin.bPresent)
        return false;
    // An empty query has nothing to fail on and so matches every present plug-in.
    for (const auto& [name, value] : query) {
        if (!Matches(plugin, name.c_str(), value.c_str()))
            return false;
    }
    return true;
}

std::vector<uint32_t> FakePlugin2Handler::Matching(const PluginInfoPairs& query) const
{
    std::vector<uint32_t> found;
    for (uint32_t i = 0; i < m_plugins.size(); ++i) {
        if (MatchesAll(m_plugins[i], query))
            found.push_back(i);
    }
    return found;
}

// Succeeds even when nothing was found; the caller learns that from a count of 0. The new
// enumerator's reference belongs to the caller.
QZRESULT FakePlugin2Handler::MakeEnumerator(std::vector<uint32_t> found, IQZPluginSearchEnumerator*& pEnumerator)
{
    auto* pNew = new FakeSearchEnumerator(this, std::move(found));
    pNew->AddRef();
    pEnumerator = pNew;
    return QZR_OK;
}

QZRESULT FakePlugin2Handler::FindGroupOfPluginsUsingStrings(const char* pName1, const char* pValue1,
                                                            const char* pName2, const char* pValue2,
                                                            IQZPluginSearchEnumerator*& pEnumerator)
{
    ++m_ulSearches;
    // Pairs without a name drop out and do not narrow the search; with both names null, the group
    // holds every present plug-in.
    const PluginInfoPairs query = Pairs({{pName1, pValue1}, {pName2, pValue2}});
    m_pairQueries.push_back(query);
    return MakeEnumerator(Matching(query), pEnumerator);
}

QZRESULT FakePlugin2Handler::FindPluginUsingValues(IQZValues* pQuery, IUnknown*& pInstance)
{
    ++m_ulSearches;
    pInstance = nullptr;
    const PluginInfoPairs query = QueryPairs(pQuery);
    m_setQueries.push_back(query);
    const std::vector<uint32_t> found = Matching(query);
    // A null set reads as an empty query, which would match everything, so it is refused here. A
    // set that exists but has no C-string properties does find the first present plug-in.
    if (!pQuery || found.empty())
        return QZR_FAIL;
    return GetInstance(found.front(), pInstance);
}

QZRESULT FakePlugin2Handler::FindGroupOfPluginsUsingValues(IQZValues* pQuery, IQZPluginSearchEnumerator*& pEnumerator)
{
    ++m_ulSearches;
    pEnumerator = nullptr;
    // Returns before recording, so a null set raises Searches() but adds nothing to SetQueries().
    if (!pQuery)
        return QZR_INVALID_PARAMETER;
    const PluginInfoPairs query = QueryPairs(pQuery);
    m_setQueries.push_back(query);
    return MakeEnumerator(Matching(query), pEnumerator);
}

QZRESULT FakePlugin2Handler::AddPluginHandlerMountPoint(const char* pszName, uint32_t ulFirst, uint32_t ulSecond,
                                                        IQZBuffer* pBuffer)
{
    std::string bytes;
    // Copies by size and keeps embedded NULs. hasBuffer tells a missing buffer from an empty one,
    // as both leave bytes empty.
    if (pBuffer && pBuffer->GetBuffer())
        bytes.assign(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
    m_mountPoints.push_back({pszName ? pszName : "", ulFirst, ulSecond, bytes, pBuffer != nullptr});
    return m_mountPointAnswer;
}

std::vector<uint32_t> FakePlugin2Handler::Members(const GUID& groupId) const
{
    std::vector<uint32_t> members;
    for (uint32_t i = 0; i < m_plugins.size(); ++i) {
        for (const GUID& group : m_plugins[i].groups) {
            if (m_plugins[i].bPresent && IsEqualGUID(group, groupId)) {
                members.push_back(i);
                // Stops at the first hit, so a plug-in that lists the same group twice is one
                // member.
                break;
            }
        }
    }
    return members;
}

QZRESULT FakePlugin2Handler::FindGroupEnum(const GUID& groupId)
{
    // Only records the call. Members are worked out afresh by the two methods below, which
    // therefore work without this step.
    m_preparedGroups.push_back(groupId);
    return QZR_OK;
}

QZRESULT FakePlugin2Handler::GetNumPluginsInGroup(const GUID& groupId, uint32_t& ulCount)
{
    if (m_bFailGroupCount)
        return QZR_FAIL;
    ulCount = static_cast<uint32_t>(Members(groupId).size());
    return QZR_OK;
}

QZRESULT FakePlugin2Handler::GetPluginIndexInGroup(const GUID& groupId, uint32_t ulMember, uint32_t& ulIndex)
{
    std::vector<uint32_t> members = Members(groupId);
    if (ulMember >= members.size())
        return QZR_FAIL;
    // With plug-ins 2 and 5 in the group, member 1 gives index 5. Registering another member at a
    // lower index shifts these numbers.
    ulIndex = members[ulMember];
    return QZR_OK;
}

uint32_t FakePlugin2Handler::AddPlugin(const PluginInfoPairs& info, PluginMaker maker, const std::vector<GUID>& groups)
{
    // Appends after the highest slot and does not fill gaps: after AddPluginAt(5, ...) on a fresh
    // CreateWithFileSystems handler, the next index is 6.
    auto index = static_cast<uint32_t>(m_plugins.size());
    AddPluginAt(index, info, std::move(maker), groups);
    return index;
}

void FakePlugin2Handler::AddPluginAt(uint32_t ulIndex, const PluginInfoPairs& info, PluginMaker maker,
                                     const std::vector<GUID>& groups)
{
    if (ulIndex >= m_plugins.size())
        m_plugins.resize(ulIndex + 1);
    // Replaces whatever was at this index entirely, including its maker and groups.
    m_plugins[ulIndex] = Plugin{true, info, std::move(maker), groups};
}

void FakePlugin2Handler::AddClass(const GUID& clsid, PluginMaker maker) { m_classes.emplace_back(clsid, std::move(maker)); }

void FakePlugin2Handler::SetMaker(uint32_t ulIndex, PluginMaker maker)
{
    // An index past the end is ignored. A maker set on an empty slot has no effect on lookups, as
    // the slot stays not present.
    if (ulIndex < m_plugins.size())
        m_plugins[ulIndex].maker = std::move(maker);
}

FakePluginContext::FakePluginContext(IQZPlugin2Handler* pHandler) : m_pHandler(pHandler)
{
    if (m_pHandler)
        m_pHandler->AddRef();
}

FakePluginContext::~FakePluginContext()
{
    if (m_pHandler)
        m_pHandler->Release();
}

QZRESULT FakePluginContext::QueryInterface(const GUID& iid, void** out)
{
    // The mini host context finds the handler as IQZPluginHandler3 on its platform; here the
    // context answers it for the handler.
    if (IsEqualGUID(iid, IID_IQZPluginHandler3)) {
        // The handler decides, so SetOffersSearches(false) also hides the interface from callers
        // that ask the context.
        if (m_pHandler)
            return m_pHandler->QueryInterface(iid, out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, this},
        {&IID_IQZPlugin2Handler, m_pHandler},
    };
    return QIFind(entries, iid, out);
}

}  // namespace mirovo::testing
