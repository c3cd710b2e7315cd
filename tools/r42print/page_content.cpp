// Photo pages and the test sheet: a photo is decoded into a DIB section once, placed on the
// printable area and drawn from a memory device context; the test sheet is drawn at the size
// the driver reports for the page, so its geometry comes from the driver alone.
#include "page_content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "photo.h"
#include "test_sheet.h"

namespace r42print {
namespace {

// Draws a DIB section scaled from a memory device context.
bool DrawBitmap(HDC dc, HBITMAP bitmap, const PlacedPicture &placed, std::string &error) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = memory ? SelectObject(memory, bitmap) : nullptr;
    const RECT &d = placed.destination, &s = placed.source;
    // Reductions average what they drop; enlargements repeat pixels.
    const bool reduces = d.right - d.left < s.right - s.left;
    SetStretchBltMode(dc, reduces ? HALFTONE : COLORONCOLOR);
    const bool drawn =
        previous && StretchBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, memory,
                               s.left, s.top, s.right - s.left, s.bottom - s.top, SRCCOPY);
    if (previous)
        SelectObject(memory, previous);
    if (memory)
        DeleteDC(memory);
    if (!drawn)
        error = "the picture could not be drawn on the page";
    return drawn;
}

// A decoded photo goes where the whole photo would go, so its place on the page does not depend
// on the size it was decoded at; it is shown from the part of the decoded bitmap that the same
// placement shows of it.
PlacedPicture PlaceDecoded(PhotoSize whole, PhotoSize decoded, LONG pageWidth, LONG pageHeight,
                           Placement placement) {
    PlacedPicture placed =
        PlacePicture(whole.width, whole.height, pageWidth, pageHeight, placement);
    placed.source =
        PlacePicture(decoded.width, decoded.height, pageWidth, pageHeight, placement).source;
    return placed;
}

class PhotoPage : public PageContent {
  public:
    PhotoPage(std::unique_ptr<Photo> photo, Placement placement)
        : photo_(std::move(photo)), placement_(placement) {}

    bool Draw(HDC dc, std::string &error) override {
        const LONG pageWidth = GetDeviceCaps(dc, HORZRES), pageHeight = GetDeviceCaps(dc, VERTRES);
        if (!DecodeForPage(*photo_, pageWidth, pageHeight, placement_, error))
            return false;
        return DrawBitmap(dc, photo_->bitmap(),
                          PlacePhoto(*photo_, pageWidth, pageHeight, placement_), error);
    }

  private:
    std::unique_ptr<Photo> photo_;
    Placement placement_;
};

// The test sheet at the page size the driver tells, one page of it.
class TestPage : public PageContent {
  public:
    explicit TestPage(int number) : number_(number) {}
    bool Draw(HDC dc, std::string &error) override {
        const LONG width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap) {
            error = "not enough memory for the test sheet";
            return false;
        }
        const DWORD stride = static_cast<DWORD>((width * 3 + 3) / 4 * 4);
        auto *pixels = static_cast<BYTE *>(bits);
        testpage::RenderSheetBand(width, height, number_, 0, height, 24, stride, pixels);
        // The sheet is drawn red, green, blue; a DIB holds blue, green, red.
        for (LONG y = 0; y < height; ++y)
            for (BYTE *p = pixels + y * stride, *end = p + width * 3; p < end; p += 3)
                std::swap(p[0], p[2]);
        const bool drawn =
            DrawBitmap(dc, bitmap, {{0, 0, width, height}, {0, 0, width, height}}, error);
        DeleteObject(bitmap);
        return drawn;
    }

  private:
    int number_;
};

}  // namespace

PlacedPicture PlacePhoto(const Photo &photo, LONG pageWidth, LONG pageHeight, Placement placement) {
    return PlaceDecoded(photo.wholeSize(), {photo.width(), photo.height()}, pageWidth, pageHeight,
                        placement);
}

bool DecodeForPage(Photo &photo, LONG pageWidth, LONG pageHeight, Placement placement,
                   std::string &error) {
    const PhotoSize shown = photo.size();
    const bool turn = TurnFitsBetter(shown.width, shown.height, pageWidth, pageHeight);
    // The smallest decoded size whose shown part still has a pixel for every pixel of the page
    // it covers on both axes, so the page is never drawn enlarged from a reduced photo; the
    // whole size is the last choice and always taken.
    const PhotoSize whole = photo.DecodedSize(turn, 8);
    unsigned eighths = kDecodeEighths[std::size(kDecodeEighths) - 1];
    for (unsigned candidate : kDecodeEighths) {
        const PlacedPicture placed = PlaceDecoded(whole, photo.DecodedSize(turn, candidate),
                                                  pageWidth, pageHeight, placement);
        const RECT &d = placed.destination, &s = placed.source;
        if (s.right - s.left >= d.right - d.left && s.bottom - s.top >= d.bottom - d.top) {
            eighths = candidate;
            break;
        }
    }
    return photo.Decode(turn, error, eighths);
}

bool TurnFitsBetter(LONG width, LONG height, LONG pageWidth, LONG pageHeight) {
    return width != height && pageWidth != pageHeight &&
           (width > height) != (pageWidth > pageHeight);
}

PlacedPicture PlacePicture(LONG width, LONG height, LONG pageWidth, LONG pageHeight,
                           Placement placement) {
    PlacedPicture placed{{0, 0, pageWidth, pageHeight}, {0, 0, width, height}};
    // Compare the two aspect ratios without division: width/height against page's.
    const long long across = static_cast<long long>(width) * pageHeight;
    const long long down = static_cast<long long>(height) * pageWidth;
    const bool wider = across > down;  // the picture is wider than the page, for its height
    if (placement == Placement::Fit) {
        if (wider) {
            const LONG h = static_cast<LONG>(static_cast<long long>(height) * pageWidth / width);
            placed.destination.top = (pageHeight - h) / 2;
            placed.destination.bottom = placed.destination.top + h;
        } else if (across < down) {
            const LONG w = static_cast<LONG>(static_cast<long long>(width) * pageHeight / height);
            placed.destination.left = (pageWidth - w) / 2;
            placed.destination.right = placed.destination.left + w;
        }
    } else if (wider) {
        const LONG w = static_cast<LONG>(static_cast<long long>(height) * pageWidth / pageHeight);
        placed.source.left = (width - w) / 2;
        placed.source.right = placed.source.left + w;
    } else if (across < down) {
        const LONG h = static_cast<LONG>(static_cast<long long>(width) * pageHeight / pageWidth);
        placed.source.top = (height - h) / 2;
        placed.source.bottom = placed.source.top + h;
    }
    return placed;
}

bool OpenPageFile(const std::string &hostPath, Placement placement, Pages &pages,
                  std::string &error) {
    std::string photoError;
    auto photo = std::make_unique<Photo>();
    if (photo->Open(hostPath, photoError)) {
        pages.push_back(std::make_unique<PhotoPage>(std::move(photo), placement));
        return true;
    }
    std::string textError;
    if (OpenTextPages(hostPath, pages, textError))
        return true;
    // A file that starts as a text page gets the text page's reason; others the picture's.
    error = textError.empty() ? photoError : textError;
    return false;
}

std::unique_ptr<PageContent> MakeTestPage(int number) {
    return std::make_unique<TestPage>(number);
}

}  // namespace r42print
