// The colour adjustment of the printed planes: saturation, contrast, brightness and the red,
// green and blue balance, applied through the hue-saturation-value hexcone in double precision.
//
// The printer's colours have always been produced by this exact sequence of double-precision
// steps, truncations included, so the fast forms below compute every intermediate value that the
// plain form computes (or its exact negation), in the same order, and only move what depends on
// the settings alone into tables, which a job keeps for as long as its settings stay the same.
#pragma once

#include <array>

#include "colorproc/imageprocessor.h"
#include "vector_use.h"

namespace colorproc {

// Settings outside their valid ranges have no table entry; such a control is neutral.
class ToneAdjustment {
  public:
    // Bytes of the table that holds the smallest component of every (value, spread) pair for
    // one set of settings, which spares two divisions per pixel.
    static constexpr size_t kTableBytes = 256 * 256 * sizeof(double);

    // What the table's entries depend on: the contrast factor, the brightness offset and the
    // saturation factor. Two sets of settings with equal keys have equal tables.
    struct TableKey {
        double contrast;
        int brightness;
        double saturation;
        bool operator==(const TableKey &) const = default;
    };
    static TableKey KeyOf(const IP_PARAMS &params);

    // Whether the table handed to the constructor still has to be filled, or already holds the
    // entries of settings with the same key (kept from an earlier band).
    enum class TableFill { Fill, Filled };

    // `table` (kTableBytes, 8-byte aligned) may be null: every pixel then computes its smallest
    // component itself, with the same result. The table only makes the adjustment faster.
    // `roundTrip` is the round trip's lowering table (round_trip.h) or null; with it, settings
    // whose tone controls are neutral take a lookup per pixel instead of the hexcone, with the
    // same result.
    ToneAdjustment(const IP_PARAMS &params, double *table,
                   VectorUse vectors = VectorUse::WhereAvailable, TableFill fill = TableFill::Fill,
                   const BYTE *roundTrip = nullptr);

    // Whether contrast, brightness and saturation leave the hexcone value and saturation as they
    // are (the colour balance may still move the components).
    static bool NeutralTone(const TableKey &key);

    // Adjusts `count` pixel positions of three plane rows in place. Pure white stays as it is.
    void AdjustRow(BYTE *red, BYTE *green, BYTE *blue, size_t count) const;

  private:
    // The adjusted smallest component of a pixel whose largest component is `largest` and whose
    // spread between largest and smallest is `spread` (1 ... largest).
    double Smallest(int largest, int spread) const;
    template <bool kSmallestTable>
    void Adjust(BYTE *red, BYTE *green, BYTE *blue, size_t count) const;
    // With AVX2, where the processor has it; returns the pixels done (all of them).
    size_t AdjustWithVectors(BYTE *red, BYTE *green, BYTE *blue, size_t count) const;
    // One block of at most eight chunks of 32 pixels (see tone.cpp).
    void AdjustBlockWithVectors(BYTE *red, BYTE *green, BYTE *blue, size_t chunks) const;
    // Neutral tone: the round trip's lowering looked up, then the colour balance.
    void AdjustNeutral(BYTE *red, BYTE *green, BYTE *blue, size_t count) const;
    // The same, 32 pixels at a time with AVX2; returns the pixels done.
    size_t AdjustNeutralWithVectors(BYTE *red, BYTE *green, BYTE *blue, size_t count) const;

    std::array<double, 256> value_;  // the adjusted value of every hexcone value
    double saturation_;
    double contrast_;
    int brightness_;
    std::array<std::array<BYTE, 256>, 3>
        balance_;                 // per plane: a truncated component plus its offset
    std::array<int, 3> offsets_;  // the colour balance offsets of the red, green, blue planes
    const double *smallest_;      // [largest * 256 + spread], or null
    bool withVectors_;            // the table is there and the processor has AVX2
    const BYTE *roundTrip_;       // the lowering table when the tone is neutral, else null
    bool neutralVectors_;         // the neutral lookup may use AVX2
};
}  // namespace colorproc
