// The engine's string type: UTF-16 text, converted to UTF-8 only where a path
// meets the operating system.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "afx/AfxTypes.h"

using CStringW = std::u16string;

// Paths carry names that are not valid UTF-8 losslessly: a byte 0x80 to 0xFF
// that is not part of a well-formed UTF-8 sequence stands in UTF-16 as the
// lone low surrogate U+DC80 to U+DCFF, and back.
//
// UTF-16 path to the bytes the file system sees. Fails (FALSE, `out` left
// unspecified) on any other unpaired surrogate, and on escapes that would
// spell a well-formed sequence (U+DCC3 U+DCA9 is not another way to write
// U+00E9), so every file has exactly one name.
BOOL PathToNative(std::u16string_view path, std::string& out);

// A path or text as the bytes that leave the engine (file names, UTF-8
// texts of events): PathToNative's bytes, cut short before an unpaired
// surrogate that escapes no byte.
std::string ToNative(std::u16string_view text);

// Bytes as valid UTF-8 for a text that leaves the engine: well-formed
// sequences as they are, every other byte (of a path that is not UTF-8) as
// the four characters \xHH.
std::string ToShownUtf8(std::string_view bytes);

// File-system bytes to a UTF-16 path, escaping what is not UTF-8.
CStringW PathFromNative(std::string_view native);

// printf-style formatting restricted to what the engine's texts use: each
// "%s" takes the next argument (an empty text once they run out) and "%%"
// gives "%". Any other "%" sequence is copied as it stands.
CStringW FormatString(std::u16string_view format, std::initializer_list<std::u16string_view> args);
