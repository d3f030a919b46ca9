// Paths and messages between UTF-8, which the program speaks everywhere, and the UTF-16 of
// Windows' wide-character API, so that a folder such as C:\Users\山田 works whatever the
// system's code page.
#pragma once

#include <string>

// Empty for text that is no valid UTF-8 (no such name exists, so it is refused as missing).
std::wstring utf16_from_utf8(const std::string& text);
// Unpaired surrogates become U+FFFD.
std::string utf8_from_utf16(const std::wstring& text);
// The system's message for an error code, one line, without the trailing full stop.
std::string windows_error_text(unsigned long code);
