#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::os {

// Strict conversions between UTF-8 and UTF-16 (the system's wide text on
// Windows): unpaired surrogates, overlong forms, code points past U+10FFFF
// and truncated sequences fail instead of being replaced.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// The building blocks, for readers that treat invalid bytes their own way.
// DecodeUtf8 decodes the sequence at text[i] into cp and returns its length,
// or 0 when the bytes there are not a valid sequence.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& cp);
void AppendUtf8(std::string& out, uint32_t cp);

}  // namespace corvanta::os
