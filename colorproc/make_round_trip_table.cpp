// Builds the round trip's lowering table (round_trip.h): every colour goes through the colour
// adjustment's plain double-precision form at neutral settings, and the components that come
// back one lower are recorded. Fails, and writes nothing, if any colour changes otherwise —
// its largest component, or another by more than one — since the table could not say so.
// Usage: make_round_trip_table OUTPUT
#include <cstdio>
#include <vector>

#include "round_trip.h"
#include "tone.h"

namespace {

using colorproc::RoundTripColour;

// The positions other than the largest component's, in red, green, blue order.
struct Others {
    int first, second;
};

Others OthersOf(const int (&components)[3]) {
    int largest = 0;
    for (int index = 1; index < 3; ++index)
        if (components[index] > components[largest])
            largest = index;
    if (largest == 0)
        return {1, 2};
    return largest == 1 ? Others{0, 2} : Others{0, 1};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_round_trip_table OUTPUT\n");
        return 2;
    }
    IP_PARAMS neutral{};  // every control 0: contrast, brightness and saturation neutral
    std::vector<double> smallest(colorproc::ToneAdjustment::kTableBytes / sizeof(double));
    const colorproc::ToneAdjustment tone(neutral, smallest.data(), colorproc::VectorUse::Never);
    std::vector<uint8_t> table(colorproc::kRoundTripTableBytes);
    BYTE red[256], green[256], blue[256];
    for (int b = 0; b < 256; ++b)
        for (int g = 0; g < 256; ++g) {
            for (int r = 0; r < 256; ++r)
                red[r] = BYTE(r), green[r] = BYTE(g), blue[r] = BYTE(b);
            tone.AdjustRow(red, green, blue, 256);
            for (int r = 0; r < 256; ++r) {
                const int before[3] = {r, g, b}, after[3] = {red[r], green[r], blue[r]};
                const Others others = OthersOf(before);
                unsigned code = 0;
                for (int index = 0; index < 3; ++index) {
                    const int lowered = before[index] - after[index];
                    const bool other = index == others.first || index == others.second;
                    if (lowered == 0)
                        continue;
                    if (lowered != 1 || !other) {
                        std::fprintf(stderr,
                                     "colour %d,%d,%d comes back as %d,%d,%d: not a lowering the "
                                     "table can hold\n",
                                     r, g, b, after[0], after[1], after[2]);
                        return 1;
                    }
                    code |= index == others.first ? colorproc::kLowerFirstOther
                                                  : colorproc::kLowerSecondOther;
                }
                const uint32_t colour = RoundTripColour(r, g, b);
                table[colour >> 2] |= uint8_t(code << (2 * (colour & 3)));
            }
        }
    FILE *out = std::fopen(argv[1], "wb");
    bool written =
        out != nullptr && std::fwrite(table.data(), 1, table.size(), out) == table.size();
    if (out != nullptr)
        written = std::fclose(out) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
