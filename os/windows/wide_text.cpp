/*
 * Converts between UTF-8 and wchar_t strings through the char16_t functions of utf16.h, viewing
 * the same units under the other type.
 */
#include "corvanta/os/wide_text.h"

#include "corvanta/os/utf16.h"

namespace corvanta::os {

// The casts below rely on equal unit sizes.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::optional<std::wstring> Utf8ToWide(std::string_view utf8) {
  auto u16 = Utf8ToUtf16(utf8);
  if (!u16) return std::nullopt;
  return std::wstring(reinterpret_cast<const wchar_t*>(u16->data()), u16->size());
}

std::optional<std::string> WideToUtf8(std::wstring_view wide) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace corvanta::os
