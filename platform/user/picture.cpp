// The picture of a window: its frame (border, 3D edges, caption with its close box, scroll
// bars), its client bitmap, and the pictures of its visible children over it, bottom of the
// z-order first, each clipped to its parent's client area. Saved as PNG through the platform's
// own file functions, so the file stays inside the platform root.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "user/colours.h"
#include "user/drawing.h"
#include "user/window.h"

namespace platform::user {
namespace {

// Builds a window's picture in memory and hands it out as a bitmap or a PNG file. Compose copies
// the window's facts under TreeLock, draws the frame on a temporary GDI canvas, copies the client
// bitmap in, then calls itself for each visible child and places the result with Blit. Both
// exported functions first run UpdateTree for the calling thread's windows, so that pending
// painting reaches the bitmaps before Compose reads them. Windows of other threads appear as last
// painted. For a file, the pixels are repacked as RGB bytes and EncodePng passes them through
// WritePng to the open handle.
struct Picture {
    LONG width = 0, height = 0;
    std::vector<DWORD> pixels;  // top-down 0x00RRGGBB
};

// Created on the first call and shared by all later ones, so callers must not delete it.
HFONT CaptionFont() {
    static HFONT font = [] {
        LOGFONTW logical{};
        logical.lfHeight = -11;
        logical.lfWeight = FW_BOLD;
        const char16_t face[] = u"MS Shell Dlg";
        // The range includes the terminating zero of the array.
        std::copy(std::begin(face), std::end(face), logical.lfFaceName);
        return CreateFontIndirectW(&logical);
    }();
    return font;
}

// A copy of what the frame needs, taken under TreeLock so that drawing can go on without the lock.
struct FrameFacts {
    DWORD style = 0, exStyle = 0;
    std::u16string caption;
    HICON icon = nullptr;
    bool active = false;
    SCROLLINFO bars[2]{};
};

// The caption: the classic two-colour gradient, the small icon, the title in bold, and the
// close box.
void DrawCaption(HDC dc, const RECT &bar, const FrameFacts &facts) {
    const COLORREF from = SystemColour(facts.active ? kActiveCaption : kInactiveCaption);
    const COLORREF to =
        SystemColour(facts.active ? kGradientActiveCaption : kGradientInactiveCaption);
    // At least 1, because mix divides by it.
    const LONG width = std::max<LONG>(1, bar.right - bar.left);
    for (LONG x = 0; x < width; x += 2) {
        // Blends one colour channel by position: from 0 to 200 across a width of 100, x = 50 gives
        // 0 + 200 * 50 / 100 = 100. The shifts 0, 8 and 16 pick red, green and blue out of a
        // COLORREF.
        auto mix = [&](int shift) {
            const int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
            return static_cast<BYTE>(a + (b - a) * x / width);
        };
        FillSolid(dc,
                  RECT{bar.left + x, bar.top, std::min(bar.right, bar.left + x + 2), bar.bottom},
                  RGB(mix(0), mix(8), mix(16)));
    }
    // The 22 pixels on the right keep the text clear of the close box.
    RECT title{bar.left + 4, bar.top, bar.right - 22, bar.bottom};
    if (facts.icon) {
        const LONG size = GetSystemMetrics(SM_CXSMICON);
        DrawIconEx(dc, bar.left + 2, bar.top + (bar.bottom - bar.top - size) / 2, facts.icon, size,
                   size, 0, nullptr, DI_NORMAL);
        // With a 16-pixel icon the title starts 21 pixels from the left: a margin of 2, the icon,
        // and a gap of 3.
        title.left = bar.left + 2 + size + 3;
    }
    DrawControlText(dc, CaptionFont(), facts.caption, title, kTextVerticalCentre,
                    SystemColour(facts.active ? kCaptionText : kInactiveCaptionText));
    if (!(facts.style & WS_SYSMENU))
        return;
    RECT box = CloseBox(bar);
    DrawEdge(dc, &box, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    // The cross, two pixels thick.
    const LONG cx = (box.left + box.right) / 2 - 1, cy = (box.top + box.bottom) / 2;
    // Each step lays a piece two pixels wide and one high on both diagonals. They share rows cy -
    // 4 to cy + 2 and columns cx - 3 to cx + 4, so the one pixel taken off cx above centres the
    // cross in its box.
    for (LONG i = -3; i <= 3; ++i) {
        FillSolid(dc, RECT{cx + i, cy + i - 1, cx + i + 2, cy + i}, SystemColour(kButtonText));
        FillSolid(dc, RECT{cx + i, cy - i - 1, cx + i + 2, cy - i}, SystemColour(kButtonText));
    }
}

// Draws from the outside in. r is what remains after each layer, so the order of the steps decides
// where the next edge or bar lands.
void DrawFrame(HDC dc, LONG width, LONG height, const FrameFacts &facts) {
    RECT r{0, 0, width, height};
    FillSolid(dc, r, SystemColour(kButtonFace));
    // WS_CAPTION contains WS_DLGFRAME, so a window with a full caption takes this branch as well.
    if (facts.style & WS_THICKFRAME || facts.style & WS_DLGFRAME ||
        facts.exStyle & WS_EX_DLGMODALFRAME) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // The raised edge has taken two pixels from each side. This makes three, and a thick frame
        // makes four.
        InflateRect(&r, -1, -1);
        if (facts.style & WS_THICKFRAME)
            InflateRect(&r, -1, -1);
    } else if (facts.style & WS_BORDER) {
        for (const RECT side : {RECT{0, 0, width, 1}, RECT{0, height - 1, width, height},
                                RECT{0, 0, 1, height}, RECT{width - 1, 0, width, height}})
            FillSolid(dc, side, SystemColour(kWindowFrame));
        InflateRect(&r, -1, -1);
    }
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, and either one alone is no caption, hence
    // the comparison with the full mask.
    if ((facts.style & WS_CAPTION) == WS_CAPTION) {
        DrawCaption(dc, CaptionBar(InsideBorder(width, height, facts.style, facts.exStyle)), facts);
        r.top += GetSystemMetrics(SM_CYCAPTION);
    }
    if (facts.exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (facts.exStyle & WS_EX_STATICEDGE)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // One thickness serves both bars. With both present in an r of 100 by 80 and a bar of 16, the
    // vertical one is {84,0,100,64} and the horizontal one {0,64,84,80}. The corner between them
    // keeps the button face from the first fill.
    const LONG bar = GetSystemMetrics(SM_CXVSCROLL);
    if (facts.style & WS_VSCROLL)
        DrawScrollBar(
            dc,
            RECT{r.right - bar, r.top, r.right, r.bottom - ((facts.style & WS_HSCROLL) ? bar : 0)},
            true, facts.bars[SB_VERT], true);
    if (facts.style & WS_HSCROLL)
        DrawScrollBar(dc,
                      RECT{r.left, r.bottom - bar, r.right - ((facts.style & WS_VSCROLL) ? bar : 0),
                           r.bottom},
                      false, facts.bars[SB_HORZ], true);
}

// Copies the part of the source, placed at x, y, that lies inside both the clip and the target.
// Pixels are overwritten, not blended, and stride counts pixels, not bytes. A source 20 wide at x
// = -5 with a clip starting at 0 fills columns 0 to 14, beginning at its own column 5.
void Blit(Picture &to, LONG x, LONG y, const DWORD *from, LONG width, LONG height, LONG stride,
          const RECT &clip) {
    const LONG left = std::max<LONG>({x, clip.left, 0}), top = std::max<LONG>({y, clip.top, 0});
    const LONG right = std::min<LONG>({x + width, clip.right, to.width});
    const LONG bottom = std::min<LONG>({y + height, clip.bottom, to.height});
    // Without the test inside the loop, a negative width would turn into a huge size_t for memcpy.
    for (LONG row = top; row < bottom; ++row)
        if (right > left)
            std::memcpy(&to.pixels[static_cast<size_t>(row) * to.width + left],
                        from + static_cast<size_t>(row - y) * stride + (left - x),
                        static_cast<size_t>(right - left) * sizeof(DWORD));
}

// Returns false only when the window no longer exists. An empty window gives true with no pixels,
// so callers that need an image test for that themselves.
bool Compose(HWND handle, Picture &picture) {
    FrameFacts facts;
    RECT client;
    std::vector<HWND> children;
    LONG width, height;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        Window *window = Peek(handle);
        if (!window)
            return false;
        width = window->rect.right - window->rect.left;
        height = window->rect.bottom - window->rect.top;
        client = ClientRectInWindow(*window);
        facts.style = window->style;
        facts.exStyle = window->exStyle;
        facts.caption = window->text;
        facts.icon = CaptionIcon(*window);
        facts.bars[0] = window->frameBars[0];
        facts.bars[1] = window->frameBars[1];
        children = window->children;
        std::shared_ptr<ThreadQueue> queue = QueueOf(window->thread);
        if (queue) {
            // The queue's lock is taken inside TreeLock. Code that needs both must keep this order
            // or risk a deadlock.
            std::lock_guard<std::mutex> queueHold(queue->lock);
            facts.active = queue->active == handle;
        }
    }
    picture.width = std::max<LONG>(width, 0);
    picture.height = std::max<LONG>(height, 0);
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height,
                          SystemColour(kButtonFace));
    if (picture.pixels.empty())
        return true;
    // Without insets the client area fills the window, so there is no frame to draw.
    const RECT insets = FrameInsets(facts.style, facts.exStyle);
    if (insets.left || insets.top || insets.right || insets.bottom) {
        DWORD *bits = nullptr;
        HBITMAP canvas = MakeCanvasBitmap(picture.width, picture.height, &bits);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, canvas);
        DrawFrame(dc, picture.width, picture.height, facts);
        // The bits belong to the canvas, so they must be copied before it is deleted. The canvas
        // in turn must be deselected before DeleteObject.
        std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * sizeof(DWORD));
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(canvas);
    }
    {
        // The window is looked up again because it may have gone since the first block. BeginPaint
        // and GetDC replace the bitmap under this lock, so holding it keeps the pixels in place
        // during the copy.
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        Window *window = Peek(handle);
        DIBSECTION section{};
        // GetObjectW fills a whole DIBSECTION only for a DIB section, and only then is bmBits
        // usable here.
        if (window && window->bitmap &&
            GetObjectW(window->bitmap, sizeof section, &section) == sizeof section)
            Blit(picture, client.left, client.top, static_cast<const DWORD *>(section.dsBm.bmBits),
                 window->bitmapWidth, window->bitmapHeight, window->bitmapWidth, client);
    }
    // Bottom of the z-order first; group boxes beneath all their siblings.
    std::stable_partition(children.rbegin(), children.rend(), [](HWND handle) {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        Window *window = Peek(handle);
        // A window that has gone counts as an ordinary sibling here and is skipped by the loop
        // below.
        return window && window->beneathSiblings;
    });
    // The list runs front to back and is walked in reverse. For A, G, B with G beneath its
    // siblings, the reversed order B, G, A becomes G, B, A, so A is still drawn last.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        RECT at;
        {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            Window *window = Peek(*child);
            if (!window || !(window->style & WS_VISIBLE))
                continue;
            // Copied so that the lock is not held by this block during the recursion.
            at = window->rect;
        }
        Picture inner;
        if (!Compose(*child, inner))
            continue;
        // A child's rectangle is relative to the parent's client area: a client left of 4 and a
        // child left of 10 place it at column 14.
        Blit(picture, client.left + at.left, client.top + at.top, inner.pixels.data(), inner.width,
             inner.height, inner.width, client);
    }
    return true;
}

struct PngSink {
    HANDLE file;
    bool failed = false;
};

// A failed or short write is only remembered, and later data is dropped. EncodePng reports the
// failure at its end.
void WritePng(png_structp png, png_bytep data, png_size_t length) {
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    DWORD written = 0;
    if (!sink->failed &&
        (!WriteFile(sink->file, data, static_cast<DWORD>(length), &written, nullptr) ||
         written != length))
        sink->failed = true;
}

// WritePng hands data straight to WriteFile, so nothing is buffered here. Passing no flush
// function would make libpng use its default, which expects a FILE pointer.
void FlushPng(png_structp) {}

// libpng reports errors by longjmp: nothing with a destructor lives inside this function.
bool EncodePng(const Picture &picture, png_bytep *rows, PngSink &sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns zero at first. A later libpng error comes back here with a non-zero value,
    // and the structures are freed on that path too.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &sink, WritePng, FlushPng);
    // Eight bits each of red, green and blue without alpha, so each row must hold width * 3 bytes.
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return !sink.failed;
}

}  // namespace

// Picks the first icon set, the window's own before its class's and small before big. Returns null
// for frames that show no icon: no system menu, no full caption, a dialog frame or a tool window.
HICON CaptionIcon(const Window &window) {
    if (!(window.style & WS_SYSMENU) || (window.style & WS_CAPTION) != WS_CAPTION ||
        (window.exStyle & (WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW)))
        return nullptr;
    for (HICON icon : {window.smallIcon, window.bigIcon,
                       window.windowClass ? window.windowClass->smallIcon : nullptr,
                       window.windowClass ? window.windowClass->icon : nullptr})
        if (icon)
            return icon;
    return nullptr;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

// The new bitmap passes to the caller, as no handle to it is kept here.
PLATFORM_API HBITMAP PlatformWindowPicture(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    UpdateTree(window, /*callingThreadOnly=*/true);
    Picture picture;
    if (!Compose(window, picture) || picture.pixels.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD *bits = nullptr;
    HBITMAP bitmap = MakeCanvasBitmap(picture.width, picture.height, &bits);
    if (bitmap)
        std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * sizeof(DWORD));
    return bitmap;
}

PLATFORM_API BOOL PlatformSaveWindowPng(HWND window, LPCWSTR fileName) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    UpdateTree(window, /*callingThreadOnly=*/true);
    Picture picture;
    if (!Compose(window, picture) || picture.pixels.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Opened only once the picture exists, so a failure to compose leaves an existing file
    // untouched.
    HANDLE file = CreateFileW(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    std::vector<png_byte> rows(static_cast<size_t>(picture.width) * picture.height * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const DWORD pixel = picture.pixels[i];
        // The pixel 0x00112233 becomes the bytes 0x11, 0x22, 0x33.
        rows[i * 3] = static_cast<png_byte>(pixel >> 16);
        rows[i * 3 + 1] = static_cast<png_byte>(pixel >> 8);
        rows[i * 3 + 2] = static_cast<png_byte>(pixel);
    }
    std::vector<png_bytep> rowPointers(picture.height);
    // These point into rows, which must not be resized until encoding is done.
    for (LONG y = 0; y < picture.height; ++y)
        rowPointers[y] = rows.data() + static_cast<size_t>(y) * picture.width * 3;
    PngSink sink{file};
    const bool written = EncodePng(picture, rowPointers.data(), sink);
    // The file was opened without sharing, so it must be closed before it can be deleted.
    CloseHandle(file);
    if (!written) {
        DeleteFileW(fileName);
        // Set after DeleteFileW, which could otherwise replace the error code.
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
