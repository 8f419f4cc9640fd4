#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Code page 437 as Unicode, with the graphic symbols of the PC character set for 0x01-0x1F
// and 0x7F (0x00 shows as a blank).
char32_t Cp437ToUnicode(uint8_t ch);
std::optional<uint8_t> UnicodeToCp437(char32_t code);

void AppendUtf8(std::string& out, char32_t code);
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace host
