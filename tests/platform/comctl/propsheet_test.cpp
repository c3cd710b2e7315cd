// Property sheets through the common printer property-sheet host: the sheet test module (a
// printer interface module in miniature, loaded by name from a platform root) adds its pages,
// and simulated clicks drive the sheet through its tabs, Apply, OK and Cancel while it runs
// modally. What the pages and the module heard is compared line by line; the sheet's picture is
// checked on its structure.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/comctl.h"
#include "platform_root.h"
#include "sheetmodule/sheet_ids.h"
#include "sheetmodule/sheet_module.h"

namespace {

constexpr char16_t kCaption[] = u"Sample Printer Properties";

// Steps run one per tick of a thread timer while the sheet's modal loop runs, so each step sees
// what the previous one's clicks did. A script that does not close the sheet ends it with -2.
struct Script {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    int idle = 0;
};
Script *running = nullptr;

HWND Sheet() {
    return FindWindowW(nullptr, kCaption);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!running)
        return;
    if (running->next < running->steps.size()) {
        running->steps[running->next++]();
        return;
    }
    if (++running->idle == 100 && Sheet())
        EndDialog(Sheet(), -2);
}

HWND CurrentPage() {
    return reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0));
}

void ClickWindow(HWND window) {
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_TRUE(PlatformClick(window, client.right / 2, client.bottom / 2));
}

void ClickButton(INT id) {
    HWND button = GetDlgItem(Sheet(), id);
    ASSERT_NE(button, nullptr) << id;
    ClickWindow(button);
}

void ClickTab(INT index) {
    HWND tabs = reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_GETTABCONTROL, 0, 0));
    RECT item;
    ASSERT_TRUE(
        SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item)));
    ASSERT_TRUE(PlatformClick(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2));
}

void ClickOnPage(INT id) {
    HWND control = GetDlgItem(CurrentPage(), id);
    ASSERT_NE(control, nullptr) << id;
    ClickWindow(control);
}

bool ApplyEnabled() {
    return IsWindowEnabled(GetDlgItem(Sheet(), IDC_PROPSHEET_APPLY));
}

class PropertySheets : public testsupport::PlatformTest {
  protected:
    void SetUp() override {
        module = testsupport::LoadModuleFromRoot(root, "comctlsheetmodule.so");
        ASSERT_NE(module, nullptr);
        ui = testsupport::BindExport<SampleUiFunction>(module, "SampleUi");
        events = testsupport::BindExport<SampleEventsFunction>(module, "SampleEvents");
        refuse = testsupport::BindExport<SampleRefuseFunction>(module, "SampleRefuse");
        auto clear = testsupport::BindExport<SampleClearFunction>(module, "SampleClear");
        ASSERT_TRUE(ui && events && refuse && clear);
        clear();
    }
    void TearDown() override {
        running = nullptr;
        if (module)
            FreeLibrary(module);
    }

    // Runs the module's sheet through the host with the script; the host's answer and result.
    LONG Run(Script &script, DWORD &result) {
        running = &script;
        UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
        const LONG answer =
            CommonPropertySheetUIW(nullptr, reinterpret_cast<PFNPROPSHEETUI>(ui), 7, &result);
        KillTimer(nullptr, timer);
        running = nullptr;
        EXPECT_EQ(script.next, script.steps.size()) << "every step ran before the sheet closed";
        return answer;
    }

    HMODULE module = nullptr;
    SampleUiFunction ui = nullptr;
    SampleEventsFunction events = nullptr;
    SampleRefuseFunction refuse = nullptr;
};

TEST_F(PropertySheets, ApplyThenOkThroughThePrinterHost) {
    std::vector<bool> applyStates;
    Script script;
    script.steps = {
        [&] { applyStates.push_back(ApplyEnabled()); },
        [&] { ClickOnPage(IDC_OVERCOAT); },
        [&] { applyStates.push_back(ApplyEnabled()); },
        [&] { ClickButton(IDC_PROPSHEET_APPLY); },
        [&] { applyStates.push_back(ApplyEnabled()); },
        [&] { ClickTab(1); },
        [&] {
            // A click on the red trackbar's channel right of its thumb pages it up by one page.
            HWND red = GetDlgItem(CurrentPage(), IDC_RED);
            RECT channel, thumb;
            SendMessageW(red, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
            SendMessageW(red, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
            PlatformClick(red, (thumb.right + channel.right) / 2,
                          (channel.top + channel.bottom) / 2);
        },
        [&] { ClickButton(IDOK); },
    };
    DWORD result = 99;
    EXPECT_EQ(Run(script, result), CPSUI_OK);
    EXPECT_EQ(result, DWORD(CPSUI_OK));
    EXPECT_EQ(applyStates, (std::vector<bool>{false, true, false})) << "Apply follows PSM_CHANGED";
    EXPECT_EQ(std::string(events()),
              "INIT 7\n"
              "GET_INFO_HEADER 42\n"
              "page 100 WM_INITDIALOG\n"
              "page 100 PSN_SETACTIVE\n"
              "page 100 clicked 1014\n"
              "page 100 PSN_KILLACTIVE\n"
              "page 100 PSN_APPLY 0\n"
              "SET_RESULT 100 1\n"
              "page 100 PSN_SETACTIVE\n"
              "page 100 PSN_KILLACTIVE\n"
              "page 101 WM_INITDIALOG\n"
              "page 101 PSN_SETACTIVE\n"
              "page 101 slider 1108 code 3\n"
              "page 101 slider 1108 code 8\n"
              "page 101 PSN_KILLACTIVE\n"
              "page 100 PSN_APPLY 1\n"
              "SET_RESULT 100 1\n"
              "page 101 PSN_APPLY 1\n"
              "SET_RESULT 101 1\n"
              "DESTROY 1\n");
    EXPECT_EQ(Sheet(), nullptr) << "the sheet is gone";
}

TEST_F(PropertySheets, CancelResetsEveryPageMade) {
    Script script;
    script.steps = {[&] { ClickTab(1); }, [&] { ClickButton(IDCANCEL); }};
    DWORD result = 99;
    EXPECT_EQ(Run(script, result), CPSUI_CANCEL);
    EXPECT_EQ(result, DWORD(CPSUI_CANCEL));
    EXPECT_EQ(std::string(events()),
              "INIT 7\n"
              "GET_INFO_HEADER 42\n"
              "page 100 WM_INITDIALOG\n"
              "page 100 PSN_SETACTIVE\n"
              "page 100 PSN_KILLACTIVE\n"
              "page 101 WM_INITDIALOG\n"
              "page 101 PSN_SETACTIVE\n"
              "page 101 PSN_QUERYCANCEL\n"
              "page 100 PSN_RESET\n"
              "page 101 PSN_RESET\n"
              "DESTROY 0\n");
}

TEST_F(PropertySheets, PagesMayRefuseToBeLeftAppliedOrCancelled) {
    Script script;
    std::vector<HWND> pages;
    script.steps = {
        [&] { refuse(IDD_PAPER, "killactive"); },
        [&] { ClickTab(1); },
        [&] { pages.push_back(CurrentPage()); },
        [&] { refuse(IDD_PAPER, "cancel"); },
        [&] { ClickButton(IDCANCEL); },
        [&] { pages.push_back(Sheet() ? CurrentPage() : nullptr); },
        [&] { refuse(0, ""); },
        [&] { ClickTab(1); },
        [&] { refuse(IDD_PAPER, "apply"); },
        [&] { ClickButton(IDOK); },
        [&] { pages.push_back(CurrentPage()); },
        [&] { refuse(0, ""); },
        [&] { ClickButton(IDOK); },
    };
    DWORD result = 99;
    EXPECT_EQ(Run(script, result), CPSUI_OK);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0], nullptr);
    EXPECT_EQ(pages[1], pages[0]) << "the sheet stayed open on the paper page";
    EXPECT_EQ(pages[2], pages[0]) << "the page that refused to apply is shown";
    EXPECT_EQ(std::string(events()),
              "INIT 7\n"
              "GET_INFO_HEADER 42\n"
              "page 100 WM_INITDIALOG\n"
              "page 100 PSN_SETACTIVE\n"
              "page 100 PSN_KILLACTIVE\n"   // refused: no second page yet
              "page 100 PSN_QUERYCANCEL\n"  // refused: the sheet stays
              "page 100 PSN_KILLACTIVE\n"
              "page 101 WM_INITDIALOG\n"
              "page 101 PSN_SETACTIVE\n"
              "page 101 PSN_KILLACTIVE\n"
              "page 100 PSN_APPLY 1\n"  // refused with PSNRET_INVALID_NOCHANGEPAGE
              "page 100 PSN_SETACTIVE\n"
              "page 100 PSN_KILLACTIVE\n"
              "page 100 PSN_APPLY 1\n"
              "SET_RESULT 100 1\n"
              "page 101 PSN_APPLY 1\n"
              "SET_RESULT 101 1\n"
              "DESTROY 1\n");
}

// Ctrl+Tab and Ctrl+Page Down go to the next page, Ctrl+Shift+Tab and Ctrl+Page Up to the one
// before, round at the ends; a page's PSN_SETACTIVE answer refuses (the next page the same way is
// tried) or names another page's template to show instead.
TEST_F(PropertySheets, KeysMoveBetweenPagesAndAPageMayPassTheTurnOn) {
    std::vector<INT> shown;
    bool focusOnTabs = false;
    auto record = [&] {
        HWND tabs = reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_GETTABCONTROL, 0, 0));
        shown.push_back(INT(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)));
    };
    Script script;
    script.steps = {
        [&] { PlatformKey(VK_TAB, PLATFORM_CONTROL); },
        record,
        [&] {
            focusOnTabs = GetFocus() ==
                          reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_GETTABCONTROL, 0, 0));
        },
        [&] { PlatformKey(VK_TAB, PLATFORM_CONTROL | PLATFORM_SHIFT); },
        record,
        [&] { PlatformKey(VK_PRIOR, PLATFORM_CONTROL); },
        record,
        [&] { refuse(IDD_GRAPHICS, "setactive"); },
        [&] { PlatformKey(VK_TAB, PLATFORM_CONTROL | PLATFORM_SHIFT); },
        record,
        [&] { refuse(IDD_GRAPHICS, "setactive 102"); },
        [&] { PlatformKey(VK_NEXT, PLATFORM_CONTROL); },
        record,
        [&] { refuse(IDD_ABOUT, "setactive 4242"); },
        [&] { PlatformKey(VK_TAB, PLATFORM_CONTROL | PLATFORM_SHIFT); },
        record,
        [&] { PlatformKey(VK_TAB, PLATFORM_CONTROL); },
        record,
        [&] { refuse(0, ""); },
        [&] { ClickButton(IDCANCEL); },
    };
    DWORD result = 99;
    EXPECT_EQ(Run(script, result), CPSUI_CANCEL);
    EXPECT_EQ(shown, (std::vector<INT>{1, 0, 2, 0, 2, 1, 0}));
    EXPECT_TRUE(focusOnTabs) << "the tabs hold the focus once the page is left";
    EXPECT_EQ(std::string(events()),
              "INIT 7\n"
              "GET_INFO_HEADER 42\n"
              "page 100 WM_INITDIALOG\n"
              "page 100 PSN_SETACTIVE\n"
              "page 100 PSN_KILLACTIVE\n"  // Ctrl+Tab
              "page 101 WM_INITDIALOG\n"
              "page 101 PSN_SETACTIVE\n"
              "page 101 PSN_KILLACTIVE\n"  // Ctrl+Shift+Tab
              "page 100 PSN_SETACTIVE\n"
              "page 100 PSN_KILLACTIVE\n"  // Ctrl+Page Up, round to the last page
              "page 102 WM_INITDIALOG\n"
              "page 102 PSN_SETACTIVE\n"
              "page 102 PSN_KILLACTIVE\n"  // Ctrl+Shift+Tab: the graphics page refuses
              "page 101 PSN_SETACTIVE\n"
              "page 100 PSN_SETACTIVE\n"
              "page 100 PSN_KILLACTIVE\n"  // Ctrl+Page Down: the graphics page names the last
              "page 101 PSN_SETACTIVE\n"
              "page 102 PSN_SETACTIVE\n"
              "page 102 PSN_KILLACTIVE\n"  // Ctrl+Shift+Tab
              "page 101 PSN_SETACTIVE\n"
              "page 101 PSN_KILLACTIVE\n"  // Ctrl+Tab: the last page names no page, refusing
              "page 102 PSN_SETACTIVE\n"
              "page 100 PSN_SETACTIVE\n"
              "page 100 PSN_QUERYCANCEL\n"
              "page 100 PSN_RESET\n"
              "page 101 PSN_RESET\n"
              "page 102 PSN_RESET\n"
              "DESTROY 0\n");
}

// The picture of a window read back from its PNG file.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint32_t At(int x, int y) const {
        const uint8_t *p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    int DarkPixels(const RECT &rect) const {
        int dark = 0;
        for (LONG y = rect.top; y < rect.bottom; ++y)
            for (LONG x = rect.left; x < rect.right; ++x) {
                const uint32_t colour = At(int(x), int(y));
                dark += ((colour >> 16) + ((colour >> 8) & 0xFF) + (colour & 0xFF)) < 200;
            }
        return dark;
    }
};

bool ReadPng(const std::string &path, Picture &picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

// A rectangle of a child in the coordinates of its top-level window's picture.
RECT InPicture(HWND child) {
    RECT sheet, rect;
    GetWindowRect(Sheet(), &sheet);
    GetWindowRect(child, &rect);
    OffsetRect(&rect, -sheet.left, -sheet.top);
    return rect;
}

TEST_F(PropertySheets, SavedPictureLooksLikeAClassicSheet) {
    RECT window{}, ok{}, cancel{}, tabs{}, red{};
    bool focusOnTabs = false;
    Script script;
    script.steps = {
        [&] { ClickTab(1); },
        [&] {
            GetWindowRect(Sheet(), &window);
            ok = InPicture(GetDlgItem(Sheet(), IDOK));
            cancel = InPicture(GetDlgItem(Sheet(), IDCANCEL));
            tabs =
                InPicture(reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_GETTABCONTROL, 0, 0)));
            red = InPicture(GetDlgItem(CurrentPage(), IDC_RED));
            focusOnTabs = GetFocus() ==
                          reinterpret_cast<HWND>(SendMessageW(Sheet(), PSM_GETTABCONTROL, 0, 0));
            EXPECT_TRUE(PlatformSaveWindowPng(Sheet(), u"C:\\pictures\\graphics-page.png"));
        },
        [&] { ClickButton(IDCANCEL); },
    };
    std::filesystem::create_directories(root.Host("pictures"));
    DWORD result = 0;
    Run(script, result);

    Picture picture;
    ASSERT_TRUE(ReadPng(root.Host("pictures/graphics-page.png"), picture));
    EXPECT_EQ(picture.width, window.right - window.left);
    EXPECT_EQ(picture.height, window.bottom - window.top);
    const uint32_t face = 0xD4D0C8;  // the classic button face
    // The margin between the tab control and the buttons is button face.
    EXPECT_EQ(picture.At((ok.left + ok.right) / 2, (tabs.bottom + ok.top) / 2), face);
    // Buttons: raised edges (light top-left, dark bottom-right), a face inside, their text.
    auto corner = [&](LONG x0, LONG y0, auto test) {
        for (LONG dy = 0; dy < 3; ++dy)
            for (LONG dx = 0; dx < 3; ++dx)
                if (test(picture.At(int(x0 + dx), int(y0 + dy))))
                    return true;
        return false;
    };
    for (const RECT &button : {ok, cancel}) {
        EXPECT_TRUE(corner(button.left, button.top, [](uint32_t c) { return c == 0xFFFFFF; }));
        EXPECT_TRUE(corner(button.right - 3, button.bottom - 3,
                           [](uint32_t c) { return (c >> 16) < 0x90; }));
        EXPECT_EQ(picture.At(button.left + 3, (button.top + button.bottom) / 2), face);
        EXPECT_GT(picture.DarkPixels(button), 10) << "the caption's letters";
    }
    // The tabs carry their titles; the trackbar shows a thumb with raised edges.
    EXPECT_GT(picture.DarkPixels({tabs.left, tabs.top, tabs.right, tabs.top + 20}), 20);
    int light = 0;
    for (LONG x = red.left; x < red.right; ++x)
        for (LONG y = red.top; y < red.bottom; ++y)
            light += picture.At(int(x), int(y)) == 0xFFFFFF;
    EXPECT_GT(light, 10) << "the thumb's light edge and the channel";
    // The clicked tab control holds the focus; the page made for it took none, so its first
    // trackbar shows no focus rectangle (its top row is plain face), while OK stays the default.
    EXPECT_TRUE(focusOnTabs);
    int dotted = 0;
    for (LONG x = red.left; x < red.right; ++x)
        dotted += picture.At(int(x), int(red.top)) != face;
    EXPECT_EQ(dotted, 0);
}

TEST_F(PropertySheets, BadPagesAndHeadersAreRefused) {
    PROPSHEETPAGEW tooSmall{};
    tooSmall.dwSize = 12;
    SetLastError(0);
    EXPECT_EQ(CreatePropertySheetPageW(&tooSmall), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(DestroyPropertySheetPage(nullptr));

    PROPSHEETPAGEW missing{};
    missing.dwSize = sizeof missing;
    missing.hInstance = module;
    missing.pszTemplate = MAKEINTRESOURCEW(999);
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&missing);
    ASSERT_NE(page, nullptr);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.nPages = 1;
    header.phpage = &page;
    SetLastError(0);
    EXPECT_EQ(PropertySheetW(&header), -1) << "the page has no template";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_FALSE(DestroyPropertySheetPage(page)) << "the sheet released its pages";

    header.nPages = 0;
    EXPECT_EQ(PropertySheetW(&header), -1);
    HPROPSHEETPAGE madeUp = reinterpret_cast<HPROPSHEETPAGE>(&header);
    header.nPages = 1;
    header.phpage = &madeUp;
    EXPECT_EQ(PropertySheetW(&header), -1) << "a handle that is no page";

    // The host refuses a module that adds no page, and still lets it clean up.
    DWORD result = 99;
    auto noPages = [](PPROPSHEETUI_INFO info, LPARAM) -> LONG {
        return info->Reason == PROPSHEETUI_REASON_INIT ||
               info->Reason == PROPSHEETUI_REASON_DESTROY;
    };
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, noPages, 0, &result), ERR_CPSUI_GETLASTERROR);
    EXPECT_EQ(result, DWORD(CPSUI_CANCEL));
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, nullptr, 0, &result), ERR_CPSUI_GETLASTERROR);
}

}  // namespace
