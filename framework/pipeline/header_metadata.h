// Copying the descriptive metadata (titles, ratings, locations, album, keywords) of one
// header into another.
#pragma once

#include "framework/runtime/qz_values_interfaces.h"

// Copies each known property present in the source, stopping at the first failure, which is
// the result. Keywords are replaced as a whole when the source has a non-zero "KeywordCount".
QZRESULT CopyKnownHeaderMetaData(IQZValues* pDestination, IQZValues* pSource);
