// Conversions between the bytes of the command line and the terminal and the UTF-16 texts of the
// engine.
//
// A file name on Linux is any byte string. Bytes that are not part of well-formed UTF-8 (no
// overlong forms, no encoded surrogates, nothing above U+10FFFF, no cut sequences) cross into
// UTF-16 as lone low surrogates: byte 0x80 + n becomes U+DC80 + n. The engine maps them back to
// the same bytes, so every name the file system accepts reaches it unchanged.
#ifndef VORN_RECOVER_UTF_H
#define VORN_RECOVER_UTF_H

#include <string>
#include <string_view>

namespace vorn {

// The UTF-16 form of a path given as bytes, with undecodable bytes escaped as above.
std::u16string PathToUtf16(std::string_view path);

// UTF-16 as UTF-8 for the terminal. An escaped byte (U+DC80 to U+DCFF alone) is shown as the
// text "\xHH"; any other unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// A path given as bytes as it is shown to the user: its undecodable bytes as "\xHH".
std::string DisplayPath(std::string_view path);

} // namespace vorn

#endif
