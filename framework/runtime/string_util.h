// Splitting and joining strings.
#pragma once

#include "framework/runtime/qz_string.h"
#include "framework/runtime/simple_list.h"

namespace QZStringUtil {

// Appends the parts between separators at the tail of parts; empty parts stay, a text
// ending with the separator gets a final empty part, an empty text appends nothing. The
// separator must not be empty.
void Split(const CQZString& text, const CQZString& separator, CQZStringList& parts);
// The parts in order with the separator between them; null items are skipped.
CQZString Join(const CQZStringList& parts, const CQZString& separator);

} // namespace QZStringUtil
