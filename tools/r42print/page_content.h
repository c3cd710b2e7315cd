// What goes on a page: a photo, a text page, or the test sheet. Each is checked when it is
// opened (before the job starts) and drawn on the printer's device context page by page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "print_options.h"

namespace r42print {

class PageContent {
  public:
    virtual ~PageContent() = default;
    // Draws the page between StartPage and EndPage; false with `error` when it cannot.
    [[nodiscard]] virtual bool Draw(HDC dc, std::string &error) = 0;
};

using Pages = std::vector<std::unique_ptr<PageContent>>;

// The pages of a file by its contents: one photo, or the pages of a text page file. False with
// `error` for anything else.
[[nodiscard]] bool OpenPageFile(const std::string &hostPath, Placement placement, Pages &pages,
                                std::string &error);
// Sheet `number` of the test sheet (its mark tells the sheets apart).
std::unique_ptr<PageContent> MakeTestPage(int number);
// The pages of a file in the text page format (see README). False with `error` empty for a
// file that does not start as one, with `error` set for one that is damaged.
[[nodiscard]] bool OpenTextPages(const std::string &hostPath, Pages &pages, std::string &error);

// Where a picture of w x h goes on a page of pageWidth x pageHeight: the destination and the
// part of the picture shown (all of it when fitted, the middle when filled).
struct PlacedPicture {
    RECT destination;
    RECT source;
};
PlacedPicture PlacePicture(LONG width, LONG height, LONG pageWidth, LONG pageHeight,
                           Placement placement);
// Decodes a photo as a photo page shows it: turned when that fits the page better, and no
// larger than the page needs.
class Photo;
[[nodiscard]] bool DecodeForPage(Photo &photo, LONG pageWidth, LONG pageHeight, Placement placement,
                                 std::string &error);
// Where a decoded photo goes on the page and the part of its bitmap that is shown there.
PlacedPicture PlacePhoto(const Photo &photo, LONG pageWidth, LONG pageHeight, Placement placement);
// Whether a w x h picture fits a page better a quarter turned.
bool TurnFitsBetter(LONG width, LONG height, LONG pageWidth, LONG pageHeight);

}  // namespace r42print
