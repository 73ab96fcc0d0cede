// Texts of unknown encoding from presentations (titles, statuses, statistic values): taken as
// UTF-8 when they are valid UTF-8, else decoded as Windows-1252.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The text in UTF-8; none only when neither decoding succeeds.
std::optional<std::string> CreateCFStringGuessEncoding(const char* pszBytes, size_t length);
std::optional<std::string> CreateCFStringGuessEncoding(const char* pszText);
