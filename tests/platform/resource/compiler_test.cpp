// r42rc on scripts written by the tests: refusals name the file and line of the fault, and the
// tool writes no output for a script it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler.h"
#include "platform_root.h"

namespace {

// Feeds small resource scripts to r42rc and checks what comes back, through the library calls and,
// in the last test, by running the built tool. A test writes its scripts and headers into a folder
// of its own, compiles one, then compares the error text or the bytes of the resources. ErrorOf
// runs both stages, compiling and laying out the table, so a fault from either comes back as one
// string. Messages carry full paths, so Relative strips the folder before they are compared.
class Compiler : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep test runs side by side out of each other's
        // files.
        folder = std::filesystem::temp_directory_path() /
                 ("r42rc-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so leftovers of a run that died are removed; a stale
        // table.cpp would fail the check that the tool wrote nothing.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string Write(const std::string &name, const std::string &text) {
        std::string path = (folder / name).string();
        // The stream is a temporary that closes at the end of this statement, so the text is in
        // the file before the caller gets the path.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The error of compiling `script` (with the other files written first), or "" when it
    // compiled and laid out.
    std::string ErrorOf(const std::string &script) {
        r42rc::Result result;
        r42rc::Options options;
        if (!r42rc::CompileScript(Write("bad.rc", script), options, result))
            return result.error;
        std::vector<uint8_t> table;
        std::string error;
        r42rc::LayOutTable(result.resources, table, error);
        // The text decides, not the return value of LayOutTable: `error` starts empty and is
        // returned as it stands after the call.
        return error;
    }
    std::string Relative(const std::string &message) {
        std::string prefix = folder.string() + "/";
        std::string out = message;
        // A message can hold the folder twice, as in "defined twice (first at ...)", so the search
        // repeats until none is left.
        for (size_t at; (at = out.find(prefix)) != std::string::npos;)
            out.erase(at, prefix.size());
        return out;
    }

    std::filesystem::path folder;
};

TEST_F(Compiler, RefusalsNameTheFileAndLine) {
    struct Case {
        const char *script;
        const char *error;
    } cases[] = {
        {"1 MENUX\nBEGIN\nEND\n", "bad.rc:1: unknown resource type \"MENUX\""},
        {"// a comment\n1 DIALOG 0, 0, 10, 10\nSTYLE WS_CHILDD\nBEGIN\nEND\n",
         "bad.rc:3: unknown name \"WS_CHILDD\""},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 5, 0, 0, 10\nEND\n",
         "bad.rc:4: expected ',' before \"END\""},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\" 5, 0, 0, 10, 10\nEND\n",
         "bad.rc:3: expected ',' before \"5\""},
        {"1 DIALOG 0, 0, 40000, 10\nBEGIN\nEND\n",
         "bad.rc:1: the width 40000 does not fit a dialog template (-32768 to 32767)"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER 5, 0, 0, 1, 1\nEND\n",
         "bad.rc:3: unknown control statement \"SLIDER\""},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  CONTROL \"\", 5, msctls_trackbar32, 0, 0, 0, 1, 1\nEND\n",
         "bad.rc:3: unknown window class \"msctls_trackbar32\" (write other classes in quotes)"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 5, 0, 0, 1, 1\n",
         "bad.rc:1: the dialog has no END"},
        {"STRINGTABLE\nBEGIN\n  1 \"one\n  2 \"two\"\nEND\n", "bad.rc:3: a string is not closed"},
        {"STRINGTABLE\nBEGIN\n  1 \"a\\qb\"\nEND\n", "bad.rc:3: unknown escape \\q in a string"},
        {"STRINGTABLE\nBEGIN\n  1 \"one\"\nEND\nSTRINGTABLE\nBEGIN\n  1 \"again\"\nEND\n",
         "bad.rc:7: string 1 is defined twice (first at bad.rc:3)"},
        {"1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n\n1 DIALOG 0, 0, 2, 2\nBEGIN\nEND\n",
         "bad.rc:5: resource 1 of type 5 is defined twice (first at bad.rc:1)"},
        {"#include \"missing.h\"\n", "bad.rc:1: cannot find include file \"missing.h\""},
        {"#include \"ids.h\"\n1 BITMAP \"none.bmp\"\n", "bad.rc:2: cannot find file \"none.bmp\""},
        {"#include \"ids.h\"\n\n2 BITMAP \"ids.h\"\n",
         "bad.rc:3: \"ids.h\" is no Windows bitmap (.bmp)"},
        {"#include \"broken.h\"\n", "broken.h:2: unknown directive #defne"},
        {"#define ID(x) (x + 1)\nID(1) DIALOG 0, 0, 1, 1\nBEGIN\nEND\n",
         "bad.rc:2: macro ID takes arguments, which resource scripts here do not support"},
        {"#ifdef IDS_ONE\n1 DIALOG 0, 0, 1, 1\n", "bad.rc: an #if has no #endif"},
        {"1 DIALOG 0, 0, 1, 1\nFONT 8, \"MS Shell Dlg\", 700\nBEGIN\nEND\n",
         "bad.rc:2: the font's weight, italic and character set need DIALOGEX"},
        {"70000 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n",
         "bad.rc:1: a resource identifier is 1 to 65535, not 70000"},
    };
    Write("ids.h", "// ids\n#define IDS_ONE 1\n");
    Write("broken.h", "#pragma once\n#defne IDS_TWO 2\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Relative(ErrorOf(c.script)), c.error);
    }
}

TEST_F(Compiler, HeadersGiveNamesAndConditionsChooseLines) {
    Write("ids.h",
          "#pragma once\n"
          "enum { kIgnoredByTheCompiler = 3 };  /* C code in a header is skipped */\n"
          "#define IDS_BASE 0x10\n"
          "#define IDS_NEXT (IDS_BASE + 1)\n"
          "#ifndef IDS_BASE\n#define IDS_BASE 99\n#endif\n");
    r42rc::Result result;
    ASSERT_TRUE(r42rc::CompileScript(Write("good.rc",
                                           "#include \"ids.h\"\n"
                                           "#if 0\nSTRINGTABLE BEGIN 1 \"never\" END\n#else\n"
                                           "STRINGTABLE\nBEGIN\n"
                                           "  IDS_BASE \"first\" /* a comment */\n"
                                           "  IDS_NEXT, L\"second\\x41\\101\"\n"
                                           "END\n#endif\n"),
                                     {}, result))
        << result.error;
    // IDS_BASE is 16 and IDS_NEXT 17, and a string's block is id / 16 + 1, so both give 2. Had the
    // #if 0 branch been read, string 1 would have added a resource for block 1.
    ASSERT_EQ(result.resources.size(), 1u) << "one string block: both are in block 2";
    const r42rc::Resource &block = result.resources[0];
    EXPECT_EQ(block.type.number, 6u);
    // Also shows that the #ifndef in the header was skipped: with IDS_BASE at 99 the strings would
    // be in block 7.
    EXPECT_EQ(block.name.number, 2u);
    // Sixteen lengths, two of them with text: "first" then "secondAA".
    std::vector<uint8_t> expected;
    // Appends a 16-bit value low byte first, the order of the resource's data.
    auto word = [&](uint16_t value) {
        expected.push_back(uint8_t(value));
        expected.push_back(uint8_t(value >> 8));
    };
    word(5);
    for (char c : std::string("first"))
        word(uint16_t(c));
    // \x41 and octal \101 are both "A", which makes "second" eight characters long.
    word(8);
    for (char c : std::string("secondAA"))
        word(uint16_t(c));
    // Identifiers 18 to 31 have no text, but a block still holds a zero length for each of them.
    for (int i = 2; i < 16; ++i)
        word(0);
    EXPECT_EQ(block.data, expected);
    EXPECT_EQ(result.inputs.size(), 2u) << "the script and its header, for the build's rules";
}

// Each macro names the next twice: the last of 32 levels would be two thousand million tokens,
// which took hours and all memory; the script is refused once its macros have made tens of
// thousands, while a long but real expansion still compiles.
TEST_F(Compiler, MacrosThatDoubleAtEachLevelAreRefused) {
    // Builds M0 to M(levels - 1), where the last is `last` and the others name their successor
    // twice, so M0 stands for 2^(levels - 1) copies of `last`.
    auto chain = [](int levels, const char *last) {
        std::string script;
        for (int i = 0; i + 1 < levels; ++i)
            script += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" +
                      std::to_string(i + 1) + "\n";
        return script + "#define M" + std::to_string(levels - 1) + " " + last + "\n";
    };
    EXPECT_EQ(Relative(ErrorOf(chain(32, "") + "STRINGTABLE\nBEGIN\n  1 \"a\" M0\nEND\n")),
              "bad.rc:35: the macros expand to more than 65536 tokens");
    // Four levels give eight "| 1": a style of many parts, as real scripts write them.
    EXPECT_EQ(ErrorOf(chain(4, "| 1") + "1 DIALOG 0, 0, 1, 1\nSTYLE 0 M0\nBEGIN\nEND\n"), "");
}

TEST_F(Compiler, ToolWritesNothingForARefusedScript) {
    const std::string tool = testsupport::OutputDir() + "/r42rc";
    const std::string output = (folder / "table.cpp").string();
    const std::string script = Write("bad.rc", "\n1 DIALOG 0, 0, 1\nBEGIN\nEND\n");
    // popen reads standard output alone, so the tool's error output is joined to it.
    const std::string command = tool + " -o " + output + " " + script + " 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        said += buffer;
    // pclose waits for the tool to end, so the check for the output file below cannot run too
    // early.
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Relative(said), "bad.rc:3: expected ',' before \"BEGIN\"\n");
    EXPECT_FALSE(std::filesystem::exists(output));

    Write("good.rc", "STRINGTABLE\nBEGIN\n 1 \"x\"\nEND\n");
    // The same output path works for a good script, so the missing file above was due to the
    // refusal and not to the path.
    const std::string good = tool + " -o " + output + " " + (folder / "good.rc").string();
    EXPECT_EQ(std::system(good.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(output));
}

}  // namespace
