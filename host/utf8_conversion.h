#pragma once

// Strict conversions between UTF-16 and UTF-8 without any platform library. Invalid input (an
// unpaired surrogate, a malformed or overlong UTF-8 sequence) is refused, never repaired.
#include <optional>
#include <string>
#include <string_view>

namespace opac::host {

// UTF-8 of `wide`; an empty string when `wide` is null, empty or not valid UTF-16.
std::string toUtf8(const char16_t* wide);
std::string toUtf8(std::u16string_view wide);

// UTF-16 of `bytes`; none when `bytes` is not valid UTF-8.
std::optional<std::u16string> utf16FromUtf8(std::string_view bytes);

} // namespace opac::host
