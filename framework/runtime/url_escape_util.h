// %-escaping of URL texts and normalisation of "/"-separated paths.
#pragma once

#include "framework/runtime/qz_string.h"

class QZURLRep;

namespace QZEscapeUtil {

// The value of a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);

// Escapes every byte outside the unreserved set; existing valid escapes are kept.
CQZString EscapeGeneric(const CQZString& text);
// As EscapeGeneric with the query set ";/?:@&=+$," allowed.
CQZString EscapeQuery(const CQZString& text);
// As EscapeGeneric with the path set ":@&=+$,/;" allowed; bNoPlus escapes "+" as well,
// bEscapeAllPercents escapes every "%" including those of valid escapes.
CQZString EscapePath(const CQZString& text, bool bNoPlus, bool bEscapeAllPercents);
// Decodes "%XX" escapes. "%00" stays escaped, so that a decoded NUL can never cut the text
// after it was checked.
CQZString UnEscape(const CQZString& text);

bool IsValidEscapedPath(const CQZString& text);
bool IsValidEscapedQuery(const CQZString& text);

// Escapes an invalid path or query and rebuilds; true when the URL has no flag left.
bool EnsureEscapedURL(QZURLRep& rep);
// Parses, repairs as above and replaces the text only when the result has no flag.
bool EnsureEscapedURL(CQZString& url);

} // namespace QZEscapeUtil

namespace QZPathUtil {

// Drops "." and empty segments and resolves ".."; bDropAboveRoot drops a ".." that climbs
// above the root of an absolute path.
CQZString NormalizeNetPath(const CQZString& path, bool bDropAboveRoot);
// The path up to and including its last "/", or "" without one.
CQZString GetNetPathDirectory(const CQZString& path);
// Joins a (unescaped) relative path to a base folder and normalises the result; false,
// with joined left empty, when the result would leave the base folder.
bool JoinContained(const CQZString& base, const CQZString& relative, CQZString& joined);

} // namespace QZPathUtil
