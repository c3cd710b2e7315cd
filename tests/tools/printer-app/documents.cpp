// The test documents, written with the libraries that read them (libjpeg through the shared
// encoder, libpng, the CUPS raster writer) and a PDF written by hand.
#include "documents.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "jpeg_encoder.h"
#include "png_encoder.h"

namespace apptest {

// Bytes are laid out row by row from the top without padding, and the painter gets a pointer
// straight into the buffer for its pixel. In a picture 600 wide, pixel (2, 1) begins at byte (1 *
// 600 + 2) * 3 = 1806. The size_t casts keep the products from being computed in int.
Picture::Picture(int w, int h, const Painter &paint) : width(w), height(h), rgb(size_t(w) * h * 3) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            paint(x, y, &rgb[(size_t(y) * w + x) * 3]);
}

std::string Jpeg(const Picture &picture) {
    const std::vector<BYTE> jpeg =
        testsupport::EncodeJpeg(picture.rgb.data(), picture.width, picture.height, 95);
    return std::string(jpeg.begin(), jpeg.end());
}

std::string Png(const Picture &picture) {
    return testsupport::EncodePng(picture.rgb.data(), picture.width, picture.height);
}

// The CUPS writer works on a file descriptor, so the document goes through a temporary file that
// is read back whole and then removed.
std::string PwgRaster(const Picture &picture, const char *media, int dpi, int pages) {
    char path[] = "/tmp/r42-pwg-XXXXXX";
    const int file = mkstemp(path);
    cups_raster_t *raster = cupsRasterOpen(file, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header;
    cupsRasterInitPWGHeader(&header, pwgMediaForPWG(media), "srgb_8", dpi, dpi, "one-sided",
                            nullptr);
    header.cupsInteger[0] = static_cast<unsigned>(pages);  // total page count
    for (int page = 0; page < pages; ++page) {
        cupsRasterWriteHeader2(raster, &header);
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            // A line starts out white, so whatever the picture does not cover stays white. The
            // copy stops at the shorter of the two widths, and rows past the picture's height copy
            // nothing.
            std::vector<unsigned char> line(header.cupsBytesPerLine, 0xFF);
            if (int(y) < picture.height)
                std::copy_n(&picture.rgb[size_t(y) * picture.width * 3],
                            std::min<size_t>(line.size(), size_t(picture.width) * 3), line.begin());
            cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
        }
    }
    cupsRasterClose(raster);
    // Closing the raster stream leaves its descriptor open, so the descriptor is closed here,
    // before the file is read by name.
    close(file);
    std::FILE *in = std::fopen(path, "rb");
    std::string bytes;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, got);
    std::fclose(in);
    std::remove(path);
    return bytes;
}

std::string Pdf(double width, double height, const std::vector<std::string> &pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree; page i is object 3 + 2i and its content 4
    // + 2i. Two pages give the kids 3 and 5 with contents 4 and 6, so the pushes below must keep
    // this order.
    for (size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      std::to_string(pages.size()) + " >>");
    char box[96];
    std::snprintf(box, sizeof box, "[0 0 %g %g]", width, height);
    for (size_t i = 0; i < pages.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                          " /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" +
                          pages[i] + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at the first digit of its
        // number, as the cross-reference table needs.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The count is one more than the objects because entry 0 heads the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // A cross-reference entry must be exactly 20 bytes, hence the space before the newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace apptest
