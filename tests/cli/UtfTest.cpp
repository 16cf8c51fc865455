#include "Utf.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(PathToUtf16(c.bytes), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.shown);
    EXPECT_EQ(DisplayPath(c.bytes), c.shown);
}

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
};

INSTANTIATE_TEST_SUITE_P(Table, PathUtfTest, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Utf16ToUtf8Test, ReplacesUnpairedSurrogatesThatEscapeNoByte) {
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

} // namespace
} // namespace vorn
