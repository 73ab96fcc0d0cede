// Text helpers: the packed version number in a server's identification text, and the
// "Last Modified" and "File Size" lines of the view-source pages.
#pragma once

#include <cstdint>

#include "framework/runtime/byte_queues.h"
#include "framework/runtime/qz_result.h"

// The first blank-separated field made of four dot-separated parts a.b.c.d gives
// a << 28 | b << 20 | c << 12 | d (parts OR-ed unmasked); 0 without one. Always QZR_OK.
QZRESULT GetVersionFromString(const char* pszText, uint32_t& ulVersion);

// Appends "<strong>Last Modified:</strong> " with the time as an RFC 1123 date and "<br>\n";
// nothing for 0.
void QueueModificationTime(CBigByteGrowingQueue* pQueue, uint32_t ulTime);
// Appends "<strong>File Size:</strong> " with the size in groups of three digits separated
// by "," then " Bytes<br>\n"; nothing for 0.
void QueueFileSize(CBigByteGrowingQueue* pQueue, uint32_t ulSize);
