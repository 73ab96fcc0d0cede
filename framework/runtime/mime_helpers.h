// MIME types that may carry the suffix "-encrypted": the helpers only remove or ignore the
// suffix; nothing is decrypted.
#pragma once

#include "framework/runtime/qz_string.h"

// Removes a trailing "-encrypted" (case-sensitive) from a longer text; whether it did.
bool decryptMimeType(CQZString& strMimeType);

// 0 when the types are equal apart from case and a "-encrypted" suffix; otherwise the
// case-insensitive comparison of the texts.
int qzMimeRootCmp(const char* pszA, const char* pszB);
