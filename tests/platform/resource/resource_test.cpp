// Resources through module handles: the resource test module (sample.rc, compiled by r42rc at
// build time) loaded by name from a platform root, and the test program's own table.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "module_fixture.h"
#include "platform/errors.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform_root.h"
#include "template_reader.h"
#include "testmodule/sample_ids.h"

namespace {

using resourcetest::DialogTemplate;
using resourcetest::ItemTemplate;

// Opening in binary mode keeps each byte as stored. A file that cannot be opened gives an empty
// string, on which the later substr(14) would throw instead of comparing.
std::string HostFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Each test gets its own root and a freshly loaded module from the fixture, so a test may unload
// the module or change the last error without touching the next one.
class Resources : public resourcetest::ModuleTest {
  protected:
    // The bytes of a resource, through the whole documented sequence of calls.
    std::string Bytes(LPCWSTR type, LPCWSTR name) {
        // FindResourceW takes the name before the type, the reverse of this helper's parameters
        // and of FindResourceExW further down.
        HRSRC found = FindResourceW(module, name, type);
        // A failed lookup comes back as text, so the comparison in the calling test prints the
        // error code instead of just an empty string.
        if (!found)
            return "(not found, error " + std::to_string(GetLastError()) + ")";
        HGLOBAL loaded = LoadResource(module, found);
        const void *data = LockResource(loaded);
        DWORD size = SizeofResource(module, found);
        // The length is passed explicitly because resource bytes contain zeros, and a plain C
        // string would end at the first one.
        return data ? std::string(static_cast<const char *>(data), size) : "(no data)";
    }

    // Fetches the template and parses it with the tests' own reader. The checks are EXPECT and not
    // ASSERT because a fatal assertion needs a function returning void; after a failed read the
    // caller still gets the partly filled template.
    DialogTemplate Dialog(LPCWSTR name) {
        std::string bytes = Bytes(RT_DIALOG, name);
        DialogTemplate dialog;
        std::string error;
        EXPECT_TRUE(ReadDialogTemplate(reinterpret_cast<const uint8_t *>(bytes.data()),
                                       bytes.size(), dialog, error))
            << error;
        // The reader sets end only when it succeeds, so here it must equal the resource's size
        // exactly, with no padding counted after the last item.
        EXPECT_EQ(dialog.end, bytes.size()) << "nothing follows the last item";
        EXPECT_EQ(dialog.items.size(), dialog.itemCount);
        return dialog;
    }
};

// bufferMax must stay between 1 and 256: the array holds 256 units, and 0 asks LoadStringW for a
// pointer instead of a copy. A failed load returns 0 and so gives an empty string.
std::u16string LoadString(HINSTANCE instance, UINT id, int bufferMax = 256) {
    WCHAR buffer[256];
    int length = LoadStringW(instance, id, buffer, bufferMax);
    return std::u16string(buffer, length);
}

// What one control of a template must hold.
struct ExpectedItem {
    // The rows are filled by position, and this order differs from the extended template's own
    // helpId, exStyle, style. The IDC_OVERCOAT row, for example, gives exStyle 0x20000 and then
    // helpId 77.
    uint32_t id, style, exStyle, helpId;
    int16_t x, y, cx, cy;
    uint16_t classAtom;  // 0: the class is given by name
    // Read only when classAtom is 0, as for the up-down and trackbar controls; other rows leave it
    // null.
    const char16_t *className;
    bool titleIsOrdinal;
    uint16_t titleOrdinal;
    // Null when titleIsOrdinal is set, since only titleOrdinal is compared then.
    const char16_t *title;
};

// Compares the controls by position, so the rows must stand in the template's order. The size
// check comes first because the loop indexes both lists; when it fails it leaves this helper only,
// and the calling test goes on.
void ExpectItems(const DialogTemplate &dialog, const std::vector<ExpectedItem> &expected) {
    ASSERT_EQ(dialog.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ItemTemplate &item = dialog.items[i];
        const ExpectedItem &want = expected[i];
        SCOPED_TRACE("control " + std::to_string(want.id));
        // The offset counts from the template's start, so this checks the layout and not the
        // address the bytes were loaded at.
        EXPECT_EQ(item.offset % 4, 0u);
        EXPECT_EQ(item.id, want.id);
        EXPECT_EQ(item.style, want.style) << std::hex << item.style << " / " << want.style;
        EXPECT_EQ(item.exStyle, want.exStyle);
        EXPECT_EQ(item.helpId, want.helpId);
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.cx, want.cx);
        EXPECT_EQ(item.cy, want.cy);
        // The atom and the name exclude each other: comparing the name of a row that has an atom
        // would hand a null pointer to the string comparison.
        if (want.classAtom) {
            EXPECT_TRUE(item.windowClass.isOrdinal);
            EXPECT_EQ(item.windowClass.ordinal, want.classAtom);
        } else {
            EXPECT_FALSE(item.windowClass.isOrdinal);
            EXPECT_EQ(item.windowClass.text, want.className);
        }
        EXPECT_EQ(item.title.isOrdinal, want.titleIsOrdinal);
        if (want.titleIsOrdinal)
            EXPECT_EQ(item.title.ordinal, want.titleOrdinal);
        else
            EXPECT_EQ(item.title.text, want.title);
        EXPECT_EQ(item.extraCount, 0);
    }
}

// These are the ordinals that stand after 0xFFFF in an item's class field.
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kScrollBar = 0x84,
                   kComboBox = 0x85;
// The base of every expected control style; rows add the rest. The size label, for instance, is
// 0x50000000 with WS_GROUP (0x20000), which makes 0x50020000.
constexpr uint32_t kControl = WS_CHILD | WS_VISIBLE;

TEST_F(Resources, ExtendedTemplateIsLaidOutFieldByField) {
    DialogTemplate page = Dialog(MAKEINTRESOURCEW(IDD_PAGE));
    EXPECT_TRUE(page.extended);
    // The whole style is compared, so a bit the resource compiler adds or drops fails here.
    // DS_SETFONT must be among them for the font fields below to be read at all.
    EXPECT_EQ(page.style, DS_SETFONT | WS_CHILD | WS_DISABLED | WS_CAPTION);
    EXPECT_EQ(page.exStyle, 0u);
    EXPECT_EQ(page.helpId, 0u);
    EXPECT_EQ(page.cx, 270);
    EXPECT_EQ(page.cy, 280);
    EXPECT_FALSE(page.menu.isOrdinal);
    // An absent menu is a single zero word, which the reader reports as an empty text and not as
    // an ordinal.
    EXPECT_EQ(page.menu.text, u"");
    EXPECT_EQ(page.windowClass.text, u"");
    EXPECT_EQ(page.title, u"Paper");
    EXPECT_EQ(page.pointSize, 8);
    EXPECT_EQ(page.weight, 400);
    EXPECT_EQ(page.italic, 0);
    EXPECT_EQ(page.charset, 1);
    EXPECT_EQ(page.typeface, u"MS Shell Dlg");
    ExpectItems(page, {
                          {IDC_SIZE_LABEL, kControl | WS_GROUP, 0, 0, 7, 9, 60, 8, kStatic, nullptr,
                           false, 0, u"Paper Si&ze"},
                          {IDC_SIZE_LIST, kControl | WS_TABSTOP | WS_VSCROLL | 0x3, 0, 0, 70, 7,
                           120, 100, kComboBox, nullptr, false, 0, u""},
                          {IDC_COPIES, kControl | WS_BORDER | WS_TABSTOP | 0x2000, 0, 0, 70, 25, 40,
                           14, kEdit, nullptr, false, 0, u""},
                          {IDC_COPIES_SPIN, kControl | 0x36, 0, 0, 110, 25, 10, 14, 0,
                           u"msctls_updown32", false, 0, u"Spin1"},
                          {IDC_ORIENTATION, kControl | 0x7, 0, 0, 7, 45, 256, 40, kButton, nullptr,
                           false, 0, u"Orientation"},
                          {IDC_LANDSCAPE, kControl | WS_TABSTOP | WS_GROUP | 0x9, 0, 0, 15, 57, 60,
                           10, kButton, nullptr, false, 0, u"&Landscape"},
                          {IDC_PORTRAIT, kControl | WS_TABSTOP | 0x9, 0, 0, 15, 69, 60, 10, kButton,
                           nullptr, false, 0, u"&Portrait"},
                          {IDC_PICTURE, kControl | 0x3, 0, 0, 90, 57, 21, 20, kStatic, nullptr,
                           true, IDI_MONITOR, nullptr},
                          {IDC_OVERCOAT, kControl | 0x3, 0x20000, 77, 7, 92, 60, 10, kButton,
                           nullptr, false, 0, u"&OverCoat"},
                          {IDC_RED_SLIDER, kControl | WS_TABSTOP | 0x1, 0, 0, 40, 110, 200, 15, 0,
                           u"msctls_trackbar32", false, 0, u""},
                          {500, kControl | WS_TABSTOP, 0, 0, 190, 259, 73, 14, kButton, nullptr,
                           false, 0, u"&Default Setting"},
                      });
}

TEST_F(Resources, ClassicTemplateIsLaidOutFieldByField) {
    DialogTemplate monitor = Dialog(MAKEINTRESOURCEW(IDD_MONITOR));
    EXPECT_FALSE(monitor.extended);
    EXPECT_EQ(monitor.style, DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(monitor.cx, 229);
    EXPECT_EQ(monitor.cy, 227);
    EXPECT_EQ(monitor.title, u"KESTRON R-42 Print Monitor");
    // The classic layout stores only a size and a typeface, so weight, italic and charset keep the
    // reader's zeros and are not compared.
    EXPECT_EQ(monitor.pointSize, 8);
    EXPECT_EQ(monitor.typeface, u"MS Shell Dlg");
    // The classic layout has no help identifiers either; the reader leaves helpId at 0, which is
    // what the fourth column expects.
    ExpectItems(
        monitor,
        {
            // NOT takes the border from the list box's default style.
            {IDC_PROGRESS, kControl | 0x1 | 0x10, 0, 0, 7, 120, 215, 14, kListBox, nullptr, false,
             0, u""},
            // An icon's text names the icon resource; a DIALOG keeps 16 bits of the identifier.
            {0xFFFF, kControl | 0x3, 0, 0, 7, 7, 0, 0, kStatic, nullptr, true, IDI_MONITOR,
             nullptr},
            {0xFFFF, kControl | WS_GROUP | 0x2, 0, 0, 7, 150, 60, 8, kStatic, nullptr, false, 0,
             u"Page Count:"},
            {IDC_ABORT, kControl | WS_TABSTOP | 0x1, 0, 0, 80, 200, 70, 14, kButton, nullptr, false,
             0, u"&Abort Printing"},
            {4010, kControl, 0, 0, 7, 180, 100, 10, kScrollBar, nullptr, false, 0, u""},
        });

    // Without STYLE a dialog is a bordered pop-up with a system menu, and without FONT it has
    // no font fields. A name finds it whatever its case.
    DialogTemplate about = Dialog(u"aboutBox");
    EXPECT_EQ(about.style, WS_POPUP | WS_BORDER | WS_SYSMENU);
    EXPECT_EQ(about.x, 10);
    EXPECT_EQ(about.y, 20);
    // The style above lacks the font bit, so the reader goes straight from the title to the items
    // and the typeface keeps its empty default.
    EXPECT_EQ(about.typeface, u"");
    ExpectItems(about, {{1201, kControl | WS_GROUP | 0x1, 0, 0, 0, 0, 100, 10, kStatic, nullptr,
                         false, 0, u"A \"quoted\" word\tand a tab"}});
}

TEST_F(Resources, BitmapIsTheFileWithoutItsHeaderAndIconsAreGroupsOfImages) {
    const std::string folder = testsupport::SourceDir() + "/tests/platform/resource/testmodule/";
    // The bitmap's file header takes 14 bytes; everything after it must be in the resource byte
    // for byte.
    EXPECT_EQ(Bytes(RT_BITMAP, MAKEINTRESOURCEW(IDB_RED_PASS)),
              HostFile(folder + "tiny.bmp").substr(14));

    const std::string icon = HostFile(folder + "tiny.ico");
    const std::string group = Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_MONITOR));
    // A 6-byte header and one 14-byte entry. This has to be fatal, because the lines below read up
    // to byte 20.
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_EQ(group.substr(0, 6), icon.substr(0, 6)) << "reserved, type 1, one image";
    // A file entry has 16 bytes and a group entry 14. The first 12 agree; then the file holds a
    // 4-byte offset to the image where the group holds a 2-byte image number.
    EXPECT_EQ(group.substr(6, 12), icon.substr(6, 12)) << "size, colours, planes, bits, bytes";
    uint16_t imageId;
    // The number sits at 18, after the 6-byte header and the 12 shared bytes.
    std::memcpy(&imageId, group.data() + 18, 2);
    EXPECT_EQ(imageId, 1) << "images are numbered from 1";
    // With a single image the pixels start at 6 + 16 = 22 in the file and run to its end.
    EXPECT_EQ(Bytes(RT_ICON, MAKEINTRESOURCEW(imageId)), icon.substr(22));
}

TEST_F(Resources, EachModuleFindsItsOwnTable) {
    EXPECT_EQ(LoadString(module, IDS_PAGE), u"Page");
    // A null instance means the program itself, which defines the same identifier with another
    // text, so a lookup in the wrong table shows.
    EXPECT_EQ(LoadString(nullptr, IDS_PAGE), u"Program's own page");
    EXPECT_EQ(LoadString(GetModuleHandleW(nullptr), IDS_PAGE), u"Program's own page");
    EXPECT_EQ(LoadString(nullptr, IDS_RED), u"") << "the program has no such string";

    // A resource handle of one module means nothing to another.
    HRSRC ofModule = FindResourceW(module, MAKEINTRESOURCEW(IDD_PAGE), RT_DIALOG);
    ASSERT_NE(ofModule, nullptr);
    // Clearing the error first proves that the refused call sets it.
    SetLastError(0);
    EXPECT_EQ(SizeofResource(nullptr, ofModule), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LoadResource(nullptr, ofModule), nullptr);

    // A module linked without resources has none, even though the platform it links has a
    // table-shaped symbol nowhere and the program has one.
    HMODULE plain = testsupport::LoadModuleFromRoot(root, "kerneltestmodule.so");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(FindResourceW(plain, MAKEINTRESOURCEW(7), RT_STRING), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    // The fixture's TearDown frees only its own module, so this one is released here.
    FreeLibrary(plain);
}

// The buffer size counts the terminator: 3 leaves room for "Pa" and 1 for the terminator alone.
// Strings lie in blocks of 16, so 2015 is slot 15, the last of the block that starts at 2000.
TEST_F(Resources, LoadStringCopiesOrPointsIntoTheModule) {
    struct Case {
        UINT id;
        int bufferMax;
        const char16_t *expected;
    } cases[] = {
        {IDS_PAGE, 256, u"Page"},
        {IDS_PAGE, 3, u"Pa"},  // cut to the buffer and terminated
        {IDS_PAGE, 1, u""},
        {IDS_ABORTING, 256, u"Printing being aborted..."},
        {IDS_LAST_OF_BLOCK, 256, u"F\u00fcnfzehn \u263a\n"},  // UTF-8 source, escapes
        {7, 256, u"Block one"},
        {IDS_EMPTY, 256, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        WCHAR buffer[256];
        // Filling the buffer with a visible character means a zero found at buffer[length] was
        // written by the call.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        int length = LoadStringW(module, c.id, buffer, c.bufferMax);
        EXPECT_EQ(std::u16string(buffer, length), c.expected);
        EXPECT_EQ(buffer[length], 0) << "terminated";
    }

    // With no buffer size the result is the whole length and a pointer to the module's copy.
    LPCWSTR text = nullptr;
    // With size 0 the buffer argument is the address of a pointer that receives the text's place,
    // hence the cast. The text is valid only while the module stays loaded.
    int length = LoadStringW(module, IDS_PAGE, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_EQ(length, 4);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, length), u"Page");
    // Strings are stored with a length in front of each. After the 4 units of string 2000 comes
    // the length of 2001, so changing that text's length in the script changes this number.
    EXPECT_EQ(text[length], 22) << "not terminated: the next string's length follows";
}

TEST_F(Resources, UnknownIdsAndTypesFailWithTheirError) {
    struct Case {
        const char *what;
        LPCWSTR type;
        LPCWSTR name;
        // 0 asks for no particular language. 0x0809 finds the 0x0409 resource because both have
        // the primary language 0x09 in their low ten bits; 0x0411 has 0x11 there and fails.
        WORD language;
        DWORD error;  // 0: found
    } cases[] = {
        {"a type the module has none of", RT_MENU, MAKEINTRESOURCEW(IDD_PAGE), 0,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a named type", u"PNG", MAKEINTRESOURCEW(1), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"an unknown dialog", RT_DIALOG, MAKEINTRESOURCEW(999), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"an unknown dialog name", RT_DIALOG, u"NOSUCH", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"the number written as #100", RT_DIALOG, u"#100", 0, 0},
        {"#100 followed by a letter is a name", RT_DIALOG, u"#100x", 0,
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"the type written as #5", u"#5", MAKEINTRESOURCEW(IDD_PAGE), 0, 0},
        {"the compiled language", RT_DIALOG, MAKEINTRESOURCEW(IDD_PAGE), 0x0409, 0},
        {"another English", RT_DIALOG, MAKEINTRESOURCEW(IDD_PAGE), 0x0809, 0},
        {"a language it was not compiled in", RT_DIALOG, MAKEINTRESOURCEW(IDD_PAGE), 0x0411,
         ERROR_RESOURCE_LANG_NOT_FOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Neighbouring rows expect the same error, so a code left by the row before must not count
        // for this one.
        SetLastError(0);
        HRSRC found = FindResourceExW(module, c.type, c.name, c.language);
        // On success only the handle counts; the last error is printed but not compared.
        if (c.error == 0) {
            EXPECT_NE(found, nullptr) << GetLastError();
        } else {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }

    SetLastError(0);
    // The text is not empty to begin with, so the zero checked below shows that a failed load
    // still terminates the buffer.
    WCHAR buffer[16] = u"unchanged";
    // Identifier 3 shares block 1 with string 7, so the block is found and only the slot is empty.
    // 60000 falls into block 60000 / 16 + 1 = 3751, which is missing altogether.
    EXPECT_EQ(LoadStringW(module, 3, buffer, 16), 0) << "an empty slot of a block that exists";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(LoadStringW(module, 60000, buffer, 16), 0) << "a block that does not exist";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A null buffer with a size other than 0 is a wrong argument, not a request for the pointer.
    EXPECT_EQ(LoadStringW(module, IDS_PAGE, nullptr, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Handles that are no resources of the module, and a module handle that is no module.
    EXPECT_EQ(SizeofResource(module, nullptr), 0u);
    HRSRC real = FindResourceW(module, MAKEINTRESOURCEW(IDD_PAGE), RT_DIALOG);
    ASSERT_NE(real, nullptr);
    // One byte past a real entry is still inside the table, so a mere range check would accept it;
    // the handle has to match an entry exactly.
    HRSRC inside = reinterpret_cast<HRSRC>(reinterpret_cast<char *>(real) + 1);
    SetLastError(0);
    EXPECT_EQ(LoadResource(module, inside), nullptr) << "a pointer into an entry";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    int local = 0;
    // The address of a local variable is readable memory but no loaded module, and must be refused
    // as a handle.
    EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(&local), MAKEINTRESOURCEW(1), RT_STRING),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Resources, ResourcesGoWithTheModule) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDD_PAGE), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    // Shows that the handle works before the unload, so the failure afterwards comes from the
    // unload.
    EXPECT_GT(SizeofResource(module, found), 0u);
    HMODULE gone = module;
    FreeLibrary(module);
    // TearDown frees whatever module still holds, so it is cleared to keep the library from being
    // freed twice. The copy in gone keeps the old value for the check.
    module = nullptr;
    SetLastError(0);
    EXPECT_EQ(SizeofResource(gone, found), 0u) << "the handle of an unloaded module is no module";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
