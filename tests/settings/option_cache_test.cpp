// The choice between the description and its "BDF" cache, and the validation that keeps a
// truncated, damaged or foreign cache from ever being read: such a cache is recompiled and
// replaced.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/host.h"
#include "settings_fixture.h"

namespace {

using settingstest::LoadedTable;
namespace fs = std::filesystem;

// Names the description as the loader is given it; the fixture's files under TEST/ are the same
// files seen from the host side, so R42.DDF and R42.BDF there must keep matching this path.
const char kTextPath[] = "C:\\TEST\\R42.DDF";

// Copies the two bytes out instead of casting the pointer, so an odd offset needs no alignment.
// The offset is not checked: offset + 2 must lie within the string.
WORD GetWord(const std::string &bytes, size_t offset) {
    WORD value;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}
// Overwrites two bytes in place and leaves the length alone, so a case built with it damages a
// field without also truncating the image.
void PutWord(std::string &bytes, size_t offset, WORD value) {
    std::memcpy(bytes.data() + offset, &value, 2);
}

// Keeps one description and its cache, R42.DDF and R42.BDF, in the test's own root. The tests
// write and age the two files through the helpers, then load through kTextPath and look at which
// source the loader chose.
class OptionCacheTest : public testsupport::PlatformTest {
  protected:
    void WriteText(const std::string &text) { root.WriteFile("TEST/R42.DDF", text); }
    void WriteCache(const std::string &bytes) { root.WriteFile("TEST/R42.BDF", bytes); }
    std::string Cache() { return root.ReadFile("TEST/R42.BDF"); }
    bool CacheExists() { return fs::exists(root.Host("TEST/R42.BDF")); }
    // Moves a file's last-write time by `seconds` from now.
    void Age(const std::string &relative, int seconds) {
        // The new time counts from the present, not from the file's former time: 100 lies in the
        // future, -100 in the past. Writing the file again afterwards gives it the current time,
        // so the order of writing and ageing matters.
        fs::last_write_time(root.Host(relative),
                            fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
    }
    // The cache of the shipped description, as the loader writes it: the image and its seal.
    std::string SoundCache() {
        // The cache is a product of a real load, so both files stay on disk when this returns.
        // Tests that want the cache alone must remove the description themselves.
        WriteText(settingstest::ShippedDescription());
        { LoadedTable first(kTextPath); }
        return Cache();
    }
    // The image alone, as a cache without a seal holds it.
    std::string SoundImage() {
        // Just the returned string loses the seal; the file on disk is still the sealed cache.
        std::string cache = SoundCache();
        return cache.substr(0, cache.size() - sizeof(OPTION_CACHE_SEAL));
    }
    // The description's size and last-write time, as the loader reads them.
    OPTION_TEXT_IDENTITY TextIdentity() {
        // Must be called once the description has its final content and time, because the seal is
        // compared with exactly these two values.
        HANDLE file = CreateFileA(kTextPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        OPTION_TEXT_IDENTITY text = {};
        LARGE_INTEGER size = {};
        EXPECT_TRUE(GetFileSizeEx(file, &size));
        EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &text.LastWrite));
        CloseHandle(file);
        text.Size = static_cast<ULONGLONG>(size.QuadPart);
        return text;
    }
};

// Follows the normal life of a cache: the first load compiles and writes, the second reads back
// what the first wrote and must give the same bytes.
TEST_F(OptionCacheTest, TextAloneIsCompiledAndCachedThenTheCacheIsUsed) {
    WriteText(settingstest::ShippedDescription());
    ASSERT_FALSE(CacheExists());
    LoadedTable compiled(kTextPath);
    ASSERT_NE(compiled.get(), nullptr);
    EXPECT_EQ(compiled.result().Source, OPTION_SOURCE_COMPILED);
    const size_t imageSize = compiled.get()->TotalSize;
    std::string cache = Cache();
    // The file is the table's memory image with the seal appended, so the seal starts at offset
    // TotalSize and the two sizes add up to the file size.
    ASSERT_EQ(cache.size(), imageSize + sizeof(OPTION_CACHE_SEAL));
    EXPECT_EQ(std::memcmp(cache.data(), compiled.get(), imageSize), 0);
    // The seal opens with its four-character signature, directly behind the last byte of the
    // image.
    EXPECT_EQ(cache.substr(imageSize, 4), OPTION_CACHE_SIGNATURE);

    LoadedTable cached(kTextPath);
    ASSERT_NE(cached.get(), nullptr);
    EXPECT_EQ(cached.result().Source, OPTION_SOURCE_CACHE);
    EXPECT_EQ(std::memcmp(cached.get(), compiled.get(), imageSize), 0);
}

TEST_F(OptionCacheTest, NewerTextRebuildsTheCache) {
    WriteText("*A: DDF_STRUCT_ITEM, \"old\", 1;\n");
    { LoadedTable first(kTextPath); }
    // The cache is set back before the text is written again, which leaves the text as the newer
    // file. Both texts have the same length, so the size alone could not tell them apart.
    Age("TEST/R42.BDF", -100);
    WriteText("*A: DDF_STRUCT_ITEM, \"new\", 2;\n");
    LoadedTable rebuilt(kTextPath);
    ASSERT_NE(rebuilt.get(), nullptr);
    EXPECT_EQ(rebuilt.result().Source, OPTION_SOURCE_COMPILED);
    EXPECT_EQ(settingstest::Label(rebuilt.get(), "A", OQ_LABEL), "new");
    // A second load shows that the rebuild also replaced the file: the new label now comes out of
    // the cache.
    LoadedTable again(kTextPath);
    EXPECT_EQ(again.result().Source, OPTION_SOURCE_CACHE);
    EXPECT_EQ(settingstest::Label(again.get(), "A", OQ_LABEL), "new");
}

// The cache's own time only has to be the later one; the text must be the one it was made from,
// so an edited text is compiled even when its time was set back behind the cache's.
TEST_F(OptionCacheTest, TouchedCacheStaysInUseAnEditedTextIsCompiledEvenWhenOlder) {
    WriteText("*A: DDF_STRUCT_ITEM, \"old\", 1;\n");
    { LoadedTable first(kTextPath); }
    // A later time on the cache changes neither the text's size nor its time, so the seal still
    // matches.
    Age("TEST/R42.BDF", 100);
    LoadedTable touched(kTextPath);
    EXPECT_EQ(touched.result().Source, OPTION_SOURCE_CACHE);

    WriteText("*A: DDF_STRUCT_ITEM, \"edited\", 2;\n");
    // The text is now about 200 seconds older than the cache, and a comparison of times alone
    // would keep the old table. The recorded identity differs, in size as well as in time, and
    // forces the compile.
    Age("TEST/R42.DDF", -100);
    LoadedTable table(kTextPath);
    EXPECT_EQ(table.result().Source, OPTION_SOURCE_COMPILED);
    EXPECT_EQ(settingstest::Label(table.get(), "A", OQ_LABEL), "edited");
}

// The promise of the seal: whatever single byte of the shipped cache is changed, and wherever
// it is cut, the loader reads the very table it wrote or nothing (and then compiles the text).
TEST_F(OptionCacheTest, EveryDamagedByteAndEveryTruncationGivesTheSameTableOrNone) {
    const std::string cache = SoundCache();
    const std::string image = cache.substr(0, cache.size() - sizeof(OPTION_CACHE_SEAL));
    const OPTION_TEXT_IDENTITY text = TextIdentity();
    size_t accepted = 0;
    // Hands the bytes straight to the reader, without files or the fallback to the text, so a
    // refusal shows as a null table. A table that is returned must equal the original image, and
    // is counted.
    auto check = [&](const std::string &bytes, const char *what, size_t at) {
        OPTION_TABLE *table =
            ReadOptionCache(bytes.data(), static_cast<DWORD>(bytes.size()), &text);
        if (!table)
            return;
        ++accepted;
        // The sizes are compared first, so memcmp runs only when the table is known to be as long
        // as the image.
        EXPECT_TRUE(bytes.size() == cache.size() && table->TotalSize == image.size() &&
                    std::memcmp(table, image.data(), image.size()) == 0)
            << what << " at byte " << at;
        // An accepted table belongs to the caller and is released here.
        FreeOptionTable(&table);
    };
    check(cache, "nothing", 0);
    // The undamaged cache has to pass once; otherwise a reader that refuses everything would
    // satisfy the loop below.
    ASSERT_EQ(accepted, 1u);
    // One change per byte, the changes walking through all 255 values as the bytes go by.
    std::string damaged = cache;
    for (size_t at = 0; at < cache.size(); ++at) {
        // The mask runs from 1 to 255 and is never 0, so the byte always changes. At offset 0 it
        // is 1, at 1 it is 38, at 7 it is 259 % 255 + 1 = 5. As 37 shares no factor with 255, any
        // 255 neighbouring offsets use each mask once.
        damaged[at] = static_cast<char>(cache[at] ^ (at * 37 % 255 + 1));
        check(damaged, "a changed byte", at);
        // Put back before the next round, so that the damaged copy differs from the cache in a
        // single byte at a time.
        damaged[at] = cache[at];
        // Keeps the first `at` bytes, from an empty cache up to one that lacks its last byte.
        check(cache.substr(0, at), "a cut", at);
    }
    // Stricter than the check in the lambda: the count is still the one from the undamaged cache,
    // so no changed or shortened copy was accepted at all.
    EXPECT_EQ(accepted, 1u);
}

// A cache written before caches were sealed is the image alone: beside its description it is
// compiled anew and replaced by a sealed one; alone it is still read.
TEST_F(OptionCacheTest, CacheWithoutASealIsCompiledAnewBesideItsTextAndReadAlone) {
    const std::string cache = SoundCache();
    const std::string image = cache.substr(0, cache.size() - sizeof(OPTION_CACHE_SEAL));
    WriteCache(image);
    // With the cache as the newer file, its age cannot be the reason for the compile; the missing
    // seal is.
    Age("TEST/R42.BDF", 100);
    LoadedTable beside(kTextPath);
    EXPECT_EQ(beside.result().Source, OPTION_SOURCE_COMPILED);
    // The description was not touched in between, so the new seal records the same size and time
    // and the whole file comes out byte for byte as before.
    EXPECT_EQ(Cache(), cache);

    // The load above has replaced the file with a sealed one, so the bare image has to be written
    // again.
    WriteCache(image);
    fs::remove(root.Host("TEST/R42.DDF"));
    LoadedTable alone(kTextPath);
    ASSERT_NE(alone.get(), nullptr);
    EXPECT_EQ(alone.result().Source, OPTION_SOURCE_CACHE);
    EXPECT_EQ(std::memcmp(alone.get(), image.data(), image.size()), 0);
}

// A sound cache copied beside another description is not that description's table.
TEST_F(OptionCacheTest, SealedCacheOfAnotherTextIsNotRead) {
    // Makes a real cache for each of two texts, then puts the first one's beside the second text.
    // That cache is intact, so what rules it out is the text identity in its seal.
    WriteText("*A: DDF_STRUCT_ITEM, \"first\", 1;\n");
    { LoadedTable first(kTextPath); }
    const std::string firstCache = Cache();
    WriteText("*A: DDF_STRUCT_ITEM, \"second text\", 2;\n");
    { LoadedTable second(kTextPath); }
    WriteCache(firstCache);
    // Being the newer file, the foreign cache would win a comparison of times alone.
    Age("TEST/R42.BDF", 100);
    LoadedTable table(kTextPath);
    EXPECT_EQ(table.result().Source, OPTION_SOURCE_COMPILED);
    EXPECT_EQ(settingstest::Label(table.get(), "A", OQ_LABEL), "second text");
}

TEST_F(OptionCacheTest, CacheAloneIsUsedNeitherFileFails) {
    // Run for its effect on disk: it leaves the description and a sealed cache. With the
    // description gone there is no identity to compare the seal with, and the cache is used.
    std::string image = SoundImage();
    fs::remove(root.Host("TEST/R42.DDF"));
    LoadedTable cached(kTextPath);
    ASSERT_NE(cached.get(), nullptr);
    EXPECT_EQ(cached.result().Source, OPTION_SOURCE_CACHE);
    // Now both files are gone, which has a fault of its own, distinct from that of a cache that
    // exists but is damaged.
    fs::remove(root.Host("TEST/R42.BDF"));
    LoadedTable none(kTextPath);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(none.result().Fault, LOAD_NO_FILES);
}

// One way to spoil an image. `apply` edits a private copy in place and may change its length;
// `what` labels the case in failure messages.
struct Corruption {
    const char *what;
    std::function<void(std::string &)> apply;
};

// The option header of `name` in an image, found the way FindOption finds it.
size_t HeaderOffset(const std::string &image, const char *name) {
    // Gives 0 when the name is not found. Offset 0 is the start of the table itself, where no
    // option header can lie, so callers can test the result for truth.
    const OPTION_HEADER *header =
        FindOption(reinterpret_cast<const OPTION_TABLE *>(image.data()), name);
    return header ? reinterpret_cast<const char *>(header) - image.data() : 0;
}

// Damages one field of the unsealed image at a time and expects three things: the loader falls
// back to the text, it replaces the file, and the validator refuses the image by itself.
TEST_F(OptionCacheTest, UnsoundCacheIsRecompiledAndReplaced) {
    const std::string soundCache = SoundCache();
    const std::string sound = soundCache.substr(0, soundCache.size() - sizeof(OPTION_CACHE_SEAL));
    const size_t paper = HeaderOffset(sound, "Paper Size");
    // The word at 20 of an option header is the image offset of its first entry. A name not found
    // would read offset 20 of the table, still inside the image, and the assertion below stops the
    // test.
    const size_t paperEntry = GetWord(sound, paper + 20);
    const size_t range = HeaderOffset(sound, "Brightness");
    const size_t rangeEntry = GetWord(sound, range + 20);
    ASSERT_TRUE(paper && paperEntry && range && rangeEntry);
    const size_t resolution = HeaderOffset(sound, "Resolution");
    const size_t firstEntry = GetWord(sound, resolution + 20);
    // The entries form a ring: word 0 of an entry links back, word 2 links on. The first entry's
    // back link is therefore the last entry, found without walking the ring.
    const size_t lastEntry = GetWord(sound, firstEntry + 0);
    const size_t secondEntry = GetWord(sound, firstEntry + 2);
    ASSERT_TRUE(resolution && firstEntry && lastEntry && secondEntry);
    // Table offsets: version 0, printer identifier 4 to 39, named count 40, header size 42, total
    // size 44, fixed slots from 46, named slots from 76. In an option header the name is at 4, the
    // first entry at 20 and the first range bound at 24. In an entry the id is at 4 and the label
    // at 6 to 69. A list value follows at 70 to 73, so setting byte 72 adds 65536 and byte 73 =
    // 0x80 makes it hugely negative; a paper width ends at byte 75, the printable bottom at 95.
    const Corruption cases[] = {
        {"truncated by one byte", [](std::string &b) { b.pop_back(); }},
        {"truncated to half", [](std::string &b) { b.resize(b.size() / 2); }},
        {"truncated inside the header", [](std::string &b) { b.resize(40); }},
        {"empty", [](std::string &b) { b.clear(); }},
        {"some other file",
         [](std::string &b) { b = settingstest::ShippedDescription().substr(0, b.size()); }},
        {"version", [](std::string &b) { b[0] ^= 0x01; }},
        {"printer identifier unterminated",
         [](std::string &b) { std::memset(b.data() + 4, 'K', 36); }},
        {"named count over 127", [](std::string &b) { PutWord(b, 40, 128); }},
        {"named count against header size",
         [](std::string &b) { PutWord(b, 40, GetWord(b, 40) + 1); }},
        {"header size", [](std::string &b) { PutWord(b, 42, GetWord(b, 42) + 2); }},
        {"total size", [](std::string &b) { PutWord(b, 44, GetWord(b, 44) - 1); }},
        {"fixed slot outside", [](std::string &b) { PutWord(b, 46 + 2 * 5, 0xFFF0); }},
        {"fixed slot inside the header", [](std::string &b) { PutWord(b, 46 + 2 * 5, 10); }},
        {"named slot outside",
         [](std::string &b) { PutWord(b, 76, static_cast<WORD>(b.size() - 4)); }},
        {"option kind", [&](std::string &b) { b[resolution] = 99; }},
        {"option name unterminated",
         [&](std::string &b) { std::memset(b.data() + resolution + 4, 'R', 16); }},
        {"first entry outside",
         [&](std::string &b) { PutWord(b, resolution + 20, static_cast<WORD>(b.size() - 10)); }},
        {"next link outside", [&](std::string &b) { PutWord(b, firstEntry + 2, 0xFFFE); }},
        {"ring that never closes",
         [&](std::string &b) { PutWord(b, lastEntry + 2, static_cast<WORD>(secondEntry)); }},
        {"ring that loops on itself",
         [&](std::string &b) { PutWord(b, secondEntry + 2, static_cast<WORD>(secondEntry)); }},
        {"back link of the first entry",
         [&](std::string &b) { PutWord(b, firstEntry, static_cast<WORD>(secondEntry)); }},
        {"entry id", [&](std::string &b) { PutWord(b, secondEntry + 4, 7); }},
        {"label unterminated",
         [&](std::string &b) { std::memset(b.data() + secondEntry + 6, 'x', 64); }},
        // Values no description line can give.
        {"list value over 16 bits", [&](std::string &b) { b[secondEntry + 72] = 1; }},
        {"list value below -32768", [&](std::string &b) { b[secondEntry + 73] = '\x80'; }},
        {"negative paper width", [&](std::string &b) { b[paperEntry + 75] = '\x80'; }},
        {"negative printable bottom", [&](std::string &b) { b[paperEntry + 95] = '\xFF'; }},
        {"range bound beyond the entries", [&](std::string &b) { PutWord(b, range + 24, 9); }},
        {"label on a range bound", [&](std::string &b) { b[rangeEntry + 6] = 'x'; }},
        {"line end in a label", [&](std::string &b) { b[secondEntry + 7] = '\n'; }},
        {"quote in a label", [&](std::string &b) { b[secondEntry + 6] = '"'; }},
        {"colon in an option name", [&](std::string &b) { b[paper + 5] = ':'; }},
        {"option without entries", [&](std::string &b) { PutWord(b, resolution + 20, 0); }},
    };
    for (const Corruption &c : cases) {
        // Starts from the sound image each time, so the damages do not add up.
        std::string bad = sound;
        c.apply(bad);
        WriteCache(bad);
        Age("TEST/R42.DDF", -100);  // the damaged cache is the newer file
        LoadedTable table(kTextPath);
        ASSERT_NE(table.get(), nullptr) << c.what;
        // Separates a cache that was found and refused from one that was never there; both would
        // end in a compiled table.
        EXPECT_TRUE(table.result().CacheRejected) << c.what;
        EXPECT_EQ(table.result().Source, OPTION_SOURCE_COMPILED) << c.what;
        const std::string rewritten = Cache();
        // The seal is left out of the comparison: ageing the description changed the time it
        // records.
        EXPECT_TRUE(rewritten.size() == soundCache.size() &&
                    rewritten.compare(0, sound.size(), sound) == 0)
            << c.what;  // the same image, sealed for the text as it now is
        EXPECT_EQ(std::memcmp(table.get(), sound.data(), sound.size()), 0) << c.what;
        // This check ties the refusal to the damage. A bare image beside its text is recompiled
        // for want of a seal even when it is sound, so the load above alone would not show that
        // the validator sees the fault.
        EXPECT_FALSE(ValidateOptionTable(bad.data(), static_cast<DWORD>(bad.size()))) << c.what;
    }
}

TEST_F(OptionCacheTest, UnsoundCacheWithoutTextFails) {
    std::string bad = SoundImage();
    // A sound bare image is read when it stands alone, so the one missing byte is what makes this
    // load fail.
    bad.resize(bad.size() - 1);
    fs::remove(root.Host("TEST/R42.DDF"));
    WriteCache(bad);
    LoadedTable table(kTextPath);
    EXPECT_EQ(table.get(), nullptr);
    EXPECT_EQ(table.result().Fault, LOAD_BAD_CACHE);
    EXPECT_EQ(Cache(), bad);  // nothing to rebuild it from: the file is left as it was
}

// Swapping the extension would give the description's own path, and writing a cache there would
// destroy the source. The text is compiled and no file is written.
TEST_F(OptionCacheTest, DescriptionCalledBdfIsNeverItsOwnCache) {
    root.WriteFile("TEST/OWN.BDF", "*A: DDF_STRUCT_ITEM, \"x\", 1;\n");
    LoadedTable table("C:\\TEST\\OWN.BDF");
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(table.result().Source, OPTION_SOURCE_COMPILED_UNCACHED);
    EXPECT_EQ(root.ReadFile("TEST/OWN.BDF"), "*A: DDF_STRUCT_ITEM, \"x\", 1;\n");
}

// A wrong version fails the load as a whole, although the option line after it is good, and
// nothing is left on disk for a later load to pick up.
TEST_F(OptionCacheTest, WrongFileVersionFailsWithoutWritingACache) {
    WriteText("*FileVersion: \"2.00\";\n*A: DDF_STRUCT_ITEM, \"x\", 1;\n");
    LoadedTable table(kTextPath);
    EXPECT_EQ(table.get(), nullptr);
    EXPECT_EQ(table.result().Fault, LOAD_BAD_VERSION);
    EXPECT_FALSE(CacheExists());
}

TEST_F(OptionCacheTest, CacheThatCannotBeWrittenLeavesTheCompiledTable) {
    WriteText("*A: DDF_STRUCT_ITEM, \"x\", 1;\n");
    // The folder makes both reading and writing the cache fail; the load must still deliver the
    // table, with a source that tells it was not saved.
    fs::create_directories(root.Host("TEST/R42.BDF"));  // a folder where the cache would go
    LoadedTable table(kTextPath);
    ASSERT_NE(table.get(), nullptr);
    EXPECT_EQ(table.result().Source, OPTION_SOURCE_COMPILED_UNCACHED);
    EXPECT_EQ(settingstest::Label(table.get(), "A", OQ_LABEL), "x");
}

// The file exists but holds nothing, which is reported differently from having no files.
TEST_F(OptionCacheTest, EmptyDescriptionFails) {
    WriteText("");
    LoadedTable table(kTextPath);
    EXPECT_EQ(table.get(), nullptr);
    EXPECT_EQ(table.result().Fault, LOAD_UNREADABLE);
}

struct CachePathCase {
    const char *path;
    const char *cache;  // none: no cache for this path
};

TEST(OptionCachePath, ReplacesTheExtensionOfTheFileName) {
    // Only a dot in the file name starts an extension, and the last one counts: R42.X.DDF keeps
    // its X, and the dot of the folder a.b is left alone. The cache's own extension is recognised
    // in lower case too.
    const CachePathCase cases[] = {
        {"C:\\D\\R42.DDF", "C:\\D\\R42.BDF"},
        {"C:\\D\\R42", "C:\\D\\R42.BDF"},
        {"C:\\D\\R42.X.DDF", "C:\\D\\R42.X.BDF"},
        {"C:\\a.b\\R42", "C:\\a.b\\R42.BDF"},
        {"C:\\D\\R42.bdf", nullptr},
        {"", nullptr},
    };
    for (const CachePathCase &c : cases) {
        CHAR cache[MAX_PATH];
        BOOL made = OptionCachePath(c.path, cache, sizeof cache);
        EXPECT_EQ(made != FALSE, c.cache != nullptr) << c.path;
        // A wrong outcome is already reported above; this guard keeps the string comparison from
        // running on a null expectation or an unfilled buffer.
        if (made && c.cache) {
            EXPECT_STREQ(cache, c.cache) << c.path;
        }
    }
    // The path has 12 characters, so a size of 12 leaves no room for the terminator and is
    // refused, while 13 is just enough.
    CHAR exact[13];  // "C:\D\R42.BDF" and its terminator
    EXPECT_FALSE(OptionCachePath("C:\\D\\R42.DDF", exact, sizeof exact - 1));
    EXPECT_TRUE(OptionCachePath("C:\\D\\R42.DDF", exact, sizeof exact));
}

// Taken byte by byte, 0x5C would look like a backslash and "z" like the file name, and .BDF would
// be appended to it. Read as characters, the last dot is the one behind "x", and all that follows
// it is replaced.
TEST(OptionCachePath, TrailByteOfADoubleByteCharacterIsNoBackslash) {
    ASSERT_TRUE(PlatformSetAnsiCodePage(932));
    CHAR cache[MAX_PATH];
    // 0x95 0x5C is one character in code page 932: the file name is "x.y" + it + "z".
    BOOL made = OptionCachePath("C:\\x.y\x95\x5Cz", cache, sizeof cache);
    // Restored before the assertion, which leaves the test when it fails and would otherwise hand
    // code page 932 on to later tests.
    PlatformSetAnsiCodePage(1252);
    ASSERT_TRUE(made);
    EXPECT_STREQ(cache, "C:\\x.BDF");
}

}  // namespace
