/*
 * Describes the values of each set in constant tables and lets four templates walk them to create,
 * reset, copy and delete the entries. The STATS constructor finds the composite's name and makes
 * the common entries; the derived constructor then adds its own below the same name, and
 * destruction runs the other way round. m_bInitialized ends up true only when every entry of the
 * set could be allocated, and Reset and assignment do nothing without it.
 */
#include "framework/runtime/statistics_sets.h"

#include <new>

#include "framework/runtime/text_helpers.h"

namespace {

// Includes the NUL, so a property name holds at most 255 characters.
constexpr int kNameSize = 256;

// One value of a set. The format's single %s takes the composite's name, so "%s.MimeType" under
// "S.Stream0" gives "S.Stream0.MimeType". The pointer to member says which field holds the entry,
// so one table serves every object of the class.
template <class Set>
struct EntrySpec {
    const char* format;
    uint32_t type;
    CStatisticEntry* Set::*member;
};

// The order here is the order of creation and therefore of the registry ids, which the tests
// check.
constexpr EntrySpec<STATS> kStatsEntries[] = {
    {"%s.Normal", STAT_TYPE_INTEGER, &STATS::m_pNormal},
    {"%s.Recovered", STAT_TYPE_INTEGER, &STATS::m_pRecovered},
    {"%s.Received", STAT_TYPE_INTEGER, &STATS::m_pReceived},
    {"%s.OutOfOrder", STAT_TYPE_INTEGER, &STATS::m_pOutOfOrder},
    {"%s.FirstTimestamp", STAT_TYPE_INTEGER, &STATS::m_pFirstTimestamp},
    {"%s.LastTimestamp", STAT_TYPE_INTEGER, &STATS::m_pLastTimestamp},
    {"%s.FilledBufferSize", STAT_TYPE_INTEGER, &STATS::m_pFilledBufferSize},
    {"%s.Lost", STAT_TYPE_INTEGER, &STATS::m_pLost},
    {"%s.Late", STAT_TYPE_INTEGER, &STATS::m_pLate},
    {"%s.Duplicate", STAT_TYPE_INTEGER, &STATS::m_pDuplicate},
    {"%s.Total", STAT_TYPE_INTEGER, &STATS::m_pTotal},
    {"%s.Lost30", STAT_TYPE_INTEGER, &STATS::m_pLost30},
    {"%s.Total30", STAT_TYPE_INTEGER, &STATS::m_pTotal30},
    {"%s.ResendRequested", STAT_TYPE_INTEGER, &STATS::m_pResendRequested},
    {"%s.ResendReceived", STAT_TYPE_INTEGER, &STATS::m_pResendReceived},
    {"%s.ClipBandwidth", STAT_TYPE_INTEGER, &STATS::m_pClipBandwidth},
    {"%s.AverageBandwidth", STAT_TYPE_INTEGER, &STATS::m_pAverageBandwidth},
    {"%s.CurrentBandwidth", STAT_TYPE_INTEGER, &STATS::m_pCurrentBandwidth},
    {"%s.HighLatency", STAT_TYPE_INTEGER, &STATS::m_pHighLatency},
    {"%s.LowLatency", STAT_TYPE_INTEGER, &STATS::m_pLowLatency},
    {"%s.AverageLatency", STAT_TYPE_INTEGER, &STATS::m_pAverageLatency},
};

constexpr EntrySpec<PLAYER_STATS> kPlayerEntries[] = {
    {"%s.BufferingMode", STAT_TYPE_INTEGER, &PLAYER_STATS::m_pBufferingMode},
};

// BufferingMode is a value of players and of sources but not of streams, so it stands in two
// tables and not in the common one.
constexpr EntrySpec<SOURCE_STATS> kSourceEntries[] = {
    {"%s.TransportMode", STAT_TYPE_STRING, &SOURCE_STATS::m_pTransportMode},
    {"%s.BufferingMode", STAT_TYPE_INTEGER, &SOURCE_STATS::m_pBufferingMode},
    {"%s.SourceName", STAT_TYPE_STRING, &SOURCE_STATS::m_pSourceName},
    {"%s.ServerInfo", STAT_TYPE_STRING, &SOURCE_STATS::m_pServerInfo},
    {"%s.ProtocolVersion", STAT_TYPE_INTEGER, &SOURCE_STATS::m_pProtocolVersion},
    {"%s.Protocol", STAT_TYPE_STRING, &SOURCE_STATS::m_pProtocol},
    {"%s.Title", STAT_TYPE_STRING, &SOURCE_STATS::m_pTitle},
    {"%s.Author", STAT_TYPE_STRING, &SOURCE_STATS::m_pAuthor},
    {"%s.Copyright", STAT_TYPE_STRING, &SOURCE_STATS::m_pCopyright},
    {"%s.Abstract", STAT_TYPE_STRING, &SOURCE_STATS::m_pAbstract},
    {"%s.Description", STAT_TYPE_STRING, &SOURCE_STATS::m_pDescription},
    {"%s.Keywords", STAT_TYPE_STRING, &SOURCE_STATS::m_pKeywords},
};

// Used to create and delete entries. A new value for streams has to be added to the value table
// below as well, or assignment and Reset will pass over it.
constexpr EntrySpec<STREAM_STATS> kStreamEntries[] = {
    {"%s.Renderer", STAT_TYPE_COMPOSITE, &STREAM_STATS::m_pRenderer},
    {"%s.MimeType", STAT_TYPE_STRING, &STREAM_STATS::m_pMimeType},
};

// The stream's value entries (assignment and reset leave the renderer composite).
constexpr EntrySpec<STREAM_STATS> kStreamValueEntries[] = {
    {"%s.MimeType", STAT_TYPE_STRING, &STREAM_STATS::m_pMimeType},
};

// Makes the entries in table order; false (status QZR_OUTOFMEMORY) when one cannot be made.
template <class Set, size_t N>
bool MakeEntries(Set* set, IUnknown* context, const std::string& name, QZRESULT& status,
                 const EntrySpec<Set> (&specs)[N])
{
    bool made = true;
    // The loop goes on after a failed allocation, so the remaining members still get their entries
    // and only the failed one stays null.
    for (const EntrySpec<Set>& spec : specs) {
        char entryName[kNameSize];
        // A name that does not fit is cut to 255 characters, and the entry is registered under the
        // shortened name.
        SafeSprintf(entryName, kNameSize, spec.format, name.c_str());
        set->*spec.member = new (std::nothrow) CStatisticEntry(context, entryName, spec.type);
        // Only a failed allocation counts here. An entry that could not bind to the registry is
        // still kept, in its unbound state.
        if (!(set->*spec.member)) {
            status = QZR_OUTOFMEMORY;
            made = false;
        }
    }
    return made;
}

// Works on the values and keeps the entries. A composite matches neither branch and is left as it
// is.
template <class Set, size_t N>
void ResetEntries(Set* set, const EntrySpec<Set> (&specs)[N])
{
    for (const EntrySpec<Set>& spec : specs) {
        CStatisticEntry* entry = set->*spec.member;
        if (!entry)
            continue;
        if (spec.type == STAT_TYPE_INTEGER)
            entry->SetInt(0);
        else if (spec.type == STAT_TYPE_STRING)
            entry->SetStr(nullptr);
    }
}

// Assigns the entries, not the pointers: the values are written to the target's own properties,
// and each set goes on owning its own entries.
template <class Set, size_t N>
void CopyEntries(Set* to, const Set& from, const EntrySpec<Set> (&specs)[N])
{
    for (const EntrySpec<Set>& spec : specs) {
        if (to->*spec.member && from.*spec.member)
            *(to->*spec.member) = *(from.*spec.member);
    }
}

// Deleting an entry also deletes the property it created. Members that were never filled are null,
// which delete accepts.
template <class Set, size_t N>
void DeleteEntries(Set* set, const EntrySpec<Set> (&specs)[N])
{
    for (const EntrySpec<Set>& spec : specs) {
        delete (set->*spec.member);
        set->*spec.member = nullptr;
    }
}

}  // namespace

// Leaves the set uninitialised, with its entry pointers null, when there is no registry or the id
// has no name.
STATS::STATS(IUnknown* pContext, uint32_t ulRegistryId) : m_pContext(pContext), m_ulRegistryId(ulRegistryId)
{
    if (m_pContext) {
        m_pContext->AddRef();
        if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry))))
            m_pRegistry = nullptr;
    }
    IQZBuffer* name = nullptr;
    if (!m_pRegistry || QZ_FAILED(m_pRegistry->GetPropName(m_ulRegistryId, name)) || !name)
        return;
    // The size counts the closing NUL: "P.Source0" arrives as 10 bytes and 9 are kept. The test
    // for 0 keeps the unsigned subtraction from wrapping.
    if (name->GetSize() > 0)
        m_name.assign(reinterpret_cast<const char*>(name->GetBuffer()), name->GetSize() - 1);
    name->Release();
    // Kept apart from m_bInitialized so that a derived constructor still makes its own entries
    // when one of the common ones could not be allocated.
    m_bHaveName = true;
    m_bInitialized = MakeEntries(this, m_pContext, m_name, m_status, kStatsEntries);
}

// Runs after the derived destructor, so the common entries are the last to go. Each entry holds
// its own registry reference, apart from the one released here.
STATS::~STATS()
{
    DeleteEntries(this, kStatsEntries);
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pContext);
}

// The target keeps its registry id and name; only the values below them change.
STATS& STATS::operator=(const STATS& other)
{
    if (this != &other && m_bInitialized && other.m_bInitialized)
        CopyEntries(this, other, kStatsEntries);
    return *this;
}

void STATS::Reset()
{
    if (m_bInitialized)
        ResetEntries(this, kStatsEntries);
}

PLAYER_STATS::PLAYER_STATS(IUnknown* pContext, uint32_t ulRegistryId) : STATS(pContext, ulRegistryId)
{
    // MakeEntries has to stand to the left of &&. With the operands swapped, a failure in the base
    // would skip the call and leave the player's entries unmade.
    if (m_bHaveName)
        m_bInitialized = MakeEntries(this, m_pContext, m_name, m_status, kPlayerEntries) && m_bInitialized;
}

// The derived entries are deleted here because the base destructor knows only the common table.
PLAYER_STATS::~PLAYER_STATS() { DeleteEntries(this, kPlayerEntries); }

PLAYER_STATS& PLAYER_STATS::operator=(const PLAYER_STATS& other)
{
    if (this != &other && m_bInitialized && other.m_bInitialized) {
        // The base operator copies the 21 common values; the player's own table follows.
        STATS::operator=(other);
        CopyEntries(this, other, kPlayerEntries);
    }
    return *this;
}

void PLAYER_STATS::Reset()
{
    if (!m_bInitialized)
        return;
    ResetEntries(this, kPlayerEntries);
    // The qualified name calls the base version directly. An unqualified Reset() would be
    // dispatched back to this override and never end.
    STATS::Reset();
}

SOURCE_STATS::SOURCE_STATS(IUnknown* pContext, uint32_t ulRegistryId) : STATS(pContext, ulRegistryId)
{
    // Adds 12 entries to the 21 common ones, and keeps an earlier failure of the base in
    // m_bInitialized.
    if (m_bHaveName)
        m_bInitialized = MakeEntries(this, m_pContext, m_name, m_status, kSourceEntries) && m_bInitialized;
}

SOURCE_STATS::~SOURCE_STATS() { DeleteEntries(this, kSourceEntries); }

// Both sets must be initialised, so a partly built source set is neither read nor written.
SOURCE_STATS& SOURCE_STATS::operator=(const SOURCE_STATS& other)
{
    if (this != &other && m_bInitialized && other.m_bInitialized) {
        STATS::operator=(other);
        CopyEntries(this, other, kSourceEntries);
    }
    return *this;
}

void SOURCE_STATS::Reset()
{
    if (!m_bInitialized)
        return;
    // The source table mixes types: its two integers go to 0 and its ten strings are emptied.
    ResetEntries(this, kSourceEntries);
    STATS::Reset();
}

STREAM_STATS::STREAM_STATS(IUnknown* pContext, uint32_t ulRegistryId) : STATS(pContext, ulRegistryId)
{
    // The renderer comes first in the table, so its composite gets the id before the MIME type's.
    if (m_bHaveName)
        m_bInitialized = MakeEntries(this, m_pContext, m_name, m_status, kStreamEntries) && m_bInitialized;
}

// Deleting a renderer composite that this set created also removes the properties others have
// placed below it.
STREAM_STATS::~STREAM_STATS() { DeleteEntries(this, kStreamEntries); }

STREAM_STATS& STREAM_STATS::operator=(const STREAM_STATS& other)
{
    if (this != &other && m_bInitialized && other.m_bInitialized) {
        STATS::operator=(other);
        // Walks the value table, so what lies below the source's renderer is not carried over to
        // the target.
        CopyEntries(this, other, kStreamValueEntries);
    }
    return *this;
}

void STREAM_STATS::Reset()
{
    if (!m_bInitialized)
        return;
    // The renderer composite and the properties below it survive a reset; the MIME type is emptied
    // and the base then zeroes the counters.
    ResetEntries(this, kStreamValueEntries);
    STATS::Reset();
}
