/*
 * Maps four-character codec ids to entry sets in one process-wide table. Lookups hand out pointers
 * into it, so a set swapped in by a test is seen by the next lookup, while a CCodec already loaded
 * keeps its own copy.
 */
#include "framework/codecs/audio/codec_entries.h"

#include <strings.h>

#include "framework/codecs/audio/aac/aac_audio_decoder.h"
#include "framework/codecs/audio/sipro_codec.h"
#include "framework/codecs/audio/tarvel_codec.h"
#include "framework/codecs/audio/tokyo_codec.h"

namespace {

EWCodecTableRow g_codecTable[] = {
    {"tarv", &TarvelCodecEntries(), true},
    {"atrc", &AtracCodecEntries(), true},
    {"sipr", &SiprCodecEntries(), true},
    {"ewac", &EWACCodecEntries(), false},
};

EWCodecTableRow* FindRow(const char* pszId)
{
    if (!pszId)
        return nullptr;
    // A shorter id already differs at its terminator, so pszId[4] is read only after four
    // characters have matched.
    for (EWCodecTableRow& row : g_codecTable)
        if (strncasecmp(row.id, pszId, 4) == 0 && pszId[4] == '\0')
            return &row;
    return nullptr;
}

}  // namespace

const EWCodecTableRow* EWFindCodecRow(const char* pszId)
{
    return FindRow(pszId);
}

bool EWSetCodecEntriesForTesting(const char* pszId, const EWCodecEntries* pEntries)
{
    EWCodecTableRow* row = FindRow(pszId);
    if (!row)
        return false;
    row->entries = pEntries;
    return true;
}
