// The document name as the image processor receives it, in the single-byte and the double-byte
// ANSI code pages: cut with "..." when it does not fit, never inside a double-byte character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "back_end.h"
#include "platform/host.h"

namespace {

std::string Converted(const std::u16string &name) {
    CHAR documentName[64];
    std::memset(documentName, 'x', sizeof documentName);
    output::ConvertDocumentName(name.data(), name.size(), documentName);
    EXPECT_EQ(documentName[63], 0) << "the field always ends in a zero";
    return std::string(documentName);
}

struct NameCase {
    UINT codePage;
    std::u16string name;
    std::string expected;
};

class DocumentNameTest : public ::testing::TestWithParam<NameCase> {
  protected:
    void TearDown() override { PlatformSetAnsiCodePage(1252); }
};

TEST_P(DocumentNameTest, FitsSixtyThreeBytes) {
    ASSERT_TRUE(PlatformSetAnsiCodePage(GetParam().codePage));
    EXPECT_EQ(Converted(GetParam().name), GetParam().expected);
}

const std::u16string kA = u"\u3042";  // two bytes in code page 932: 82 A0
const std::string kA932 = "\x82\xA0";

std::u16string Repeat(const std::u16string &text, int times) {
    std::u16string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}
std::string Repeat(const std::string &text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, DocumentNameTest,
    ::testing::Values(NameCase{1252, u"Holiday photo", "Holiday photo"}, NameCase{1252, u"", ""},
                      NameCase{1252, Repeat(u"n", 63), Repeat("n", 63)},
                      NameCase{1252, Repeat(u"n", 64), Repeat("n", 60) + "..."},
                      NameCase{1252, Repeat(u"n", 70), Repeat("n", 60) + "..."},
                      NameCase{1252, u"Caf\u00e9", "Caf\xe9"},
                      // Byte 59 starts a double-byte character: the cut moves to 59.
                      NameCase{932, Repeat(u"n", 59) + Repeat(kA, 3), Repeat("n", 59) + "..."},
                      NameCase{932, Repeat(u"n", 58) + Repeat(kA, 3),
                               Repeat("n", 58) + kA932 + "..."},
                      // Fewer than 64 characters that still need more than 63 bytes.
                      NameCase{932, Repeat(kA, 40), Repeat(kA932, 30) + "..."},
                      NameCase{932, Repeat(kA, 31) + u"n", Repeat(kA932, 31) + "n"}),
    [](const auto &info) {
        return "CodePage" + std::to_string(info.param.codePage) + "Case" +
               std::to_string(info.index);
    });

}  // namespace
