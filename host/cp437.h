// Conversion between code page 437 bytes and Unicode, as UTF-8 for a modern
// terminal and file system and as code points for the Windows console.
#pragma once

#include <string>
#include <string_view>

// Bytes 0x80-0xFF become their UTF-8 forms; every byte below 0x80 passes as is.
std::string Cp437ToUtf8(std::string_view bytes);

// The code point of a CP437 byte; every one fits one UTF-16 unit. Bytes below
// 0x80 are their own.
char16_t Cp437CodePoint(char byte);

// The CP437 byte for a Unicode code point, or -1 when the code page has none.
int Cp437FromCodePoint(char32_t code);
