#pragma once

// Random bytes for secrets and identifiers, from the kernel's cryptographic generator.

#include <cstddef>
#include <string>
#include <string_view>

// Fills the buffer; the program ends with a message when the kernel gives no random bytes, since nothing
// that needs them may go on with guessable ones.
void secureRandomBytes(void* buffer, std::size_t length);

// Two lower-case hexadecimal digits per random byte.
std::string secureRandomHex(std::size_t byteCount);

// Equal texts, in a time that depends on their lengths only, never on where they first differ.
bool constantTimeEquals(std::string_view a, std::string_view b);
