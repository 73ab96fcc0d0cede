#pragma once

#include <sqlite3.h>

#include <string>

// Fold options as the platform's string comparisons name them.
enum : unsigned { NSCaseInsensitiveSearch = 1, NSDiacriticInsensitiveSearch = 128 };

// The text folded for comparison with the current locale: lower-cased (case option) and with its
// combining marks removed after canonical decomposition (diacritic option), recomposed. Text that is
// not valid UTF-8 is returned as it is.
std::string foldedString(const std::string& text, unsigned options);

// Substring and prefix tests on folded texts; an empty needle is found in any text.
bool foldedContains(const std::string& text, const std::string& needle, unsigned options);
bool foldedBeginsWith(const std::string& text, const std::string& prefix, unsigned options);

// Installs mirovo_contains(text, needle, options) and mirovo_beginswith(text, prefix, options) on a
// connection: 1 or 0, NULL when the text or needle is NULL or not text.
void registerFoldingFunctions(sqlite3* db);
