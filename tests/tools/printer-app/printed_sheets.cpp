// Reading a job's bytes the way the printer does.
#include "printed_sheets.h"

namespace apptest {
namespace {

class SheetRecorder : public emulator::StreamListener {
  public:
    // Only a reference is kept, so the PrintedSheets must outlive the recorder.
    explicit SheetRecorder(PrintedSheets &into) : into_(into) {}
    void SheetStart(const emulator::SheetSetup &setup) override { into_.sheets.push_back(setup); }
    void SheetEnd() override { ++into_.sheetsEnded; }

  private:
    PrintedSheets &into_;
};

}  // namespace

PrintedSheets ReadSheets(const std::string &bytes) {
    PrintedSheets printed;
    SheetRecorder recorder(printed);
    emulator::StreamChecker checker(recorder);
    // Feeding the checker calls the recorder, which fills sheets and sheetsEnded. Violations are
    // collected after Finish, so those found at the end of the stream are included.
    checker.Feed(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size());
    printed.complete = checker.Finish();
    for (const emulator::Violation &violation : checker.Violations())
        printed.violations.push_back(violation.Text());
    // A second, separate parse of the same bytes supplies the plane images.
    printed.planes = outputtest::Parse(bytes);
    return printed;
}

double PlaneMean(const outputtest::SheetOut &sheet, int plane, double left, double right) {
    double sum = 0;
    size_t count = 0;
    for (const std::vector<outputtest::PlaneImage> &band : sheet.bands)
        for (const outputtest::PlaneImage &image : band) {
            if (image.plane != plane)
                continue;
            const int x0 = int(image.width * left), x1 = int(image.width * right);
            for (int y = 0; y < image.lines; ++y)
                for (int x = x0; x < x1; ++x, ++count)
                    sum += static_cast<BYTE>(image.data[size_t(y) * image.width + x]);
        }
    return count ? sum / double(count) : -1;
}

}  // namespace apptest
