/*
 * Tests the conversions that turn file names and engine text into output. Each PathCase is checked
 * three ways: PathToUtf16 maps valid UTF-8 to the same characters and each byte that is not UTF-8
 * to a lone surrogate, 0xDC00 plus the byte. Utf16ToUtf8 turns those characters into the shown
 * text, and DisplayPath must give the same text straight from the bytes. Further tests cover lone
 * surrogates that stand for no byte, DisplayText's escaping of given names inside engine messages,
 * and JsonString.
 */
#include "Utf.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

struct PathCase {
    const char* name;
    std::string bytes;
    std::u16string utf16;
    std::string shown; // as DisplayPath shows it
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PathUtfTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathUtfTest, Converts) {
    const PathCase& c = GetParam();
    // The UTF-16 round trip and DisplayPath must agree, so both ways of showing a path escape it
    // identically.
    EXPECT_EQ(PathToUtf16(c.bytes), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.shown);
    EXPECT_EQ(DisplayPath(c.bytes), c.shown);
}

// For example, in Latin1Name the byte 0xE9 is not valid UTF-8, so it becomes 0xDCE9 and is shown
// as \xE9. In BadContinuation only the two bad bytes are escaped, and the valid '(' between them
// is kept.
const PathCase kPathCases[] = {
    {"Empty", "", u"", ""},
    {"Ascii", "/data/users01.dbf", u"/data/users01.dbf", "/data/users01.dbf"},
    {"TwoBytes", "caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
    {"ThreeBytes", "\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF", "\xED\x9F\xBF"},
    {"FourBytesBecomeASurrogatePair", "\xF0\x9D\x84\x9E", u"\U0001D11E", "\xF0\x9D\x84\x9E"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    // Bytes that are not UTF-8 are escaped one by one and shown as \xHH.
    {"Latin1Name", "caf\xE9.dbf", u"caf\xDCE9.dbf", "caf\\xE9.dbf"},
    {"CutSequence", "ab\xC3", u"ab\xDCC3", "ab\\xC3"},
    {"CutFourByteSequence", "\xF0\x9D\x84", u"\xDCF0\xDC9D\xDC84", "\\xF0\\x9D\\x84"},
    {"LoneContinuation", "\x80", u"\xDC80", "\\x80"},
    {"BadContinuation", "\xE2\x28\xA1", u"\xDCE2(\xDCA1", "\\xE2(\\xA1"},
    {"OverlongSlash", "\xC0\xAF", u"\xDCC0\xDCAF", "\\xC0\\xAF"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", "\\xED\\xA0\\x80"},
    {"AboveHighestCodePoint", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80",
     "\\xF4\\x90\\x80\\x80"},
    {"HighestByte", "\xFF", u"\xDCFF", "\\xFF"},
    {"ValidAfterInvalid", "\xFF\xC3\xA9", u"\xDCFF\u00E9", "\\xFF\xC3\xA9"},
    // A backslash is doubled, so that a name holding the text "\xFF" is not the byte 0xFF.
    {"BackslashText", "a\\xFF", u"a\\xFF", "a\\\\xFF"},
    {"BackslashBeforeByte", "\\\xFF", u"\\\xDCFF", "\\\\\\xFF"},
    // Control characters never reach the terminal: C escapes where C has one, else \xHH per byte.
    {"NamedControls", "\a\b\t\n\v\f\r", u"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
    {"ForgedLine", "x\nEvery block is sound.", u"x\nEvery block is sound.",
     "x\\nEvery block is sound."},
    {"TitleSequence", "\x1B]0;title\x07", u"\x1B]0;title\a", "\\x1B]0;title\\a"},
    {"OtherC0", "\x01\x06\x0E\x1F", u"\x01\x06\x0E\x1F", "\\x01\\x06\\x0E\\x1F"},
    {"Delete", "\x7F", u"\x7F", "\\x7F"},
    {"C1Controls", "\xC2\x80\xC2\x9B", u"\u0080\u009B", "\\xC2\\x80\\xC2\\x9B"},
    {"AfterC1", "\xC2\xA0~", u"\u00A0~", "\xC2\xA0~"},
};

INSTANTIATE_TEST_SUITE_P(Table, PathUtfTest, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Utf16ToUtf8Test, ReplacesUnpairedSurrogatesThatEscapeNoByte) {
    // Only surrogates that stand for a byte, 0xDC80 to 0xDCFF as the path cases use, are shown as
    // \xHH. Every other lone surrogate becomes U+FFFD, the bytes EF BF BD: high ones such as
    // 0xD800 and 0xDBFF, and low ones such as 0xDC00, 0xDC7F and 0xDD00.
    const std::pair<std::u16string, std::string> rows[] = {
        {{u'a', char16_t(0xD800), u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {{char16_t(0xDC00), u'b'},
         "\xEF\xBF\xBD"
         "b"},
        {{char16_t(0xDC7F)}, "\xEF\xBF\xBD"},
        {{u'a', char16_t(0xDBFF)}, "a\xEF\xBF\xBD"},
        {{char16_t(0xDD00)}, "\xEF\xBF\xBD"},
    };
    for (const auto& [utf16, utf8] : rows)
        EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(DisplayTextTest, KeepsTheEnginesLineBreaksButNoneInANameGiven) {
    const std::string name = "/d/x\nEvery block is sound.";
    struct Row {
        std::string text;
        std::vector<std::string> names;
        std::string shown;
    };
    // Only occurrences of the given names have their newlines escaped, while the message's own
    // newlines stay; an empty name in the list changes nothing. In "/d/a\nb\n", both names match
    // at the start, and the longer one wins, so its newline is escaped and only the final newline
    // stays. With no names, other control bytes, backslashes and invalid bytes are still escaped
    // as in DisplayPath.
    const Row rows[] = {
        {"Line one.\nLine two.\n", {}, "Line one.\nLine two.\n"},
        {"Access to " + name + " was denied.\nTry again.",
         {name},
         "Access to /d/x\\nEvery block is sound. was denied.\nTry again."},
        {name + "\n" + name,
         {"", name},
         "/d/x\\nEvery block is sound.\n/d/x\\nEvery block is sound."},
        // The longest name at a place is the one shown there.
        {"/d/a\nb\n", {"/d/a", "/d/a\nb"}, "/d/a\\nb\n"},
        {"a\x1B[2J\tb\\\xFF\n", {}, "a\\x1B[2J\\tb\\\\\\xFF\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DisplayText(row.text, row.names), row.shown);
}

struct JsonCase {
    const char* name;
    std::string bytes;
    std::string json;
};

void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonStringTest : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringTest, Escapes) {
    // JsonString returns the whole quoted string, quotes included.
    EXPECT_EQ(JsonString(GetParam().bytes), GetParam().json);
}

const JsonCase kJsonCases[] = {
    {"Empty", "", "\"\""},
    {"Utf8IsKept", "caf\xC3\xA9 \xF0\x9D\x84\x9E", "\"caf\xC3\xA9 \xF0\x9D\x84\x9E\""},
    {"QuoteAndBackslash", "a \"b\"\\c", "\"a \\\"b\\\"\\\\c\""},
    {"C0Controls", "\n\x01\x1B]0;t\x07", "\"\\u000a\\u0001\\u001b]0;t\\u0007\""},
    {"DeleteAndC1",
     "\x7F\xC2\x9B"
     "2J",
     "\"\\u007f\\u009b"
     "2J\""},
    // A byte that is not UTF-8 and the text naming it differ.
    {"ByteNotUtf8", "bad\xFF.dbf", "\"bad\\udcff.dbf\""},
    {"TextOfAByte", "bad\\xFF.dbf", "\"bad\\\\xFF.dbf\""},
    {"CutSequence", "\xF0\x9D\x84", "\"\\udcf0\\udc9d\\udc84\""},
    {"EncodedSurrogate", "\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonStringTest, testing::ValuesIn(kJsonCases),
                         [](const testing::TestParamInfo<JsonCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vorn
