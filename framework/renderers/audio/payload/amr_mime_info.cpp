/*
 * Answers the MIME tests through one helper, in which a null type matches nothing; the check must
 * come first, since strcasecmp may not be given a null pointer.
 */
#include "framework/renderers/audio/payload/amr_mime_info.h"

#include <strings.h>

namespace {
bool SameMime(const char* a, const char* b) { return a && strcasecmp(a, b) == 0; }
} // namespace

bool CAMRMimeInfo::IsNarrowBandAMR(const char* pszMimeType) { return SameMime(pszMimeType, "audio/AMR"); }
bool CAMRMimeInfo::IsWideBandAMR(const char* pszMimeType) { return SameMime(pszMimeType, "audio/AMR-WB"); }
bool CAMRMimeInfo::IsQZAMR(const char* pszMimeType) { return SameMime(pszMimeType, "audio/X-TQ-3GPP-AMR"); }
bool CAMRMimeInfo::IsQZWideBandAMR(const char* pszMimeType) { return SameMime(pszMimeType, "audio/X-TQ-3GPP-AMR-WB"); }
