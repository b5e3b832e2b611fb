#pragma once

#include <string>

// Adapter names and 16-bit literals are strings of 16-bit code units. On Windows they are the
// platform's wide strings, elsewhere strings of char16_t.
#if defined(_WIN32)
using ShortWchar = wchar_t;
#else
using ShortWchar = char16_t;
#endif
using ShortWString = std::basic_string<ShortWchar>;
