#pragma once

#include <optional>
#include <string>
#include <string_view>

// Well-formed UTF-8 as the Unicode standard defines it: no overlong form, no surrogate, nothing
// above U+10FFFF. The system's converter accepts more than this, so the fuzzers hold the
// conversions to their promises only on text of this kind.
std::optional<std::u32string> decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view text);
