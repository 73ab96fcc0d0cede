// The scrambling routine pair for values kept in the preferences that should not be readable
// at a glance (the client GUID). Not encryption: DeCipher(Cipher(text)) gives the text back.
#pragma once

// A new array (freed with delete[] by the caller) holding the scrambled text: two upper-case
// hexadecimal digits per byte of the input. Null for a null text.
char* Cipher(const char* pszText);
// A new array (freed with delete[] by the caller) holding the text that Cipher scrambled; null
// for a null text or one that Cipher cannot have made (odd length, other characters, a NUL
// inside).
char* DeCipher(const char* pszText);
