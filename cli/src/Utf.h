// Conversions between the bytes of the command line, the UTF-16 texts of the engine, and the text
// and JSON that show them.
//
// A file name on Linux is any byte string. Bytes that are not part of well-formed UTF-8 (no
// overlong forms, no encoded surrogates, nothing above U+10FFFF, no cut sequences) cross into
// UTF-16 as lone low surrogates: byte 0x80 + n becomes U+DC80 + n. The engine maps them back to
// the same bytes, so every name the file system accepts reaches it unchanged.
#ifndef VORN_RECOVER_UTF_H
#define VORN_RECOVER_UTF_H

#include <span>
#include <string>
#include <string_view>

namespace vorn {

// The UTF-16 form of a path given as bytes, with undecodable bytes escaped as above.
std::u16string PathToUtf16(std::string_view path);

// UTF-16 as UTF-8 text for people, one line that cannot steer a terminal. An escaped byte (U+DC80
// to U+DCFF alone) is shown as the text "\xHH"; any other unpaired surrogate becomes U+FFFD. A
// backslash is shown as "\\"; BEL, BS, TAB, LF, VT, FF and CR as "\a", "\b", "\t", "\n", "\v",
// "\f" and "\r"; every other control character (the rest of C0, DEL, and C1 as the two bytes of
// its UTF-8 form) as "\xHH" per byte. Read back with these escapes, the text gives the original
// bytes of a path.
std::string Utf16ToUtf8(std::u16string_view text);

// A path given as bytes as it is shown to people: see Utf16ToUtf8.
std::string DisplayPath(std::string_view path);

// A path given as bytes in single quotes as it is shown to people: see DisplayPath.
std::string Quoted(std::string_view path);

// "a folder", "a FIFO", "a character device", ... for the file type `mode` (its S_IFMT bits) of
// a file that is neither a regular file nor a symbolic link.
const char* KindOf(unsigned mode);

// `bytes` as the engine writes them into the texts of its events: valid UTF-8 as it is, each
// other byte as \xHH.
std::string EngineForm(std::string_view bytes);

// A text of the engine as it is shown to people: as DisplayPath shows it, except that its line
// breaks are kept where they are not part of one of `names` (the paths the engine was given, as
// bytes), so that a name can neither steer the terminal nor begin a line of its own.
std::string DisplayText(std::string_view text, std::span<const std::string> names);

// `bytes` as a JSON string in quotes. Well-formed UTF-8 is kept, except that '"' and '\\' are
// escaped and control characters (C0, DEL, C1) appear as "\u00hh". A byte that is not UTF-8
// appears as the lone surrogate escape "\udchh" (byte 0x80 + n as U+DC80 + n), as Python's
// surrogateescape error handler reads it, so that the bytes can be had back.
std::string JsonString(std::string_view bytes);

} // namespace vorn

#endif
