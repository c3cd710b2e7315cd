// The round trip's lowering table, made by the build and assembled into the module as it stands:
// four megabytes that a C++ initialiser would take the compiler minutes to read.
#include "round_trip.h"

#ifndef R42_ROUND_TRIP_TABLE
#error "R42_ROUND_TRIP_TABLE must name the table file that make_round_trip_table writes"
#endif

#define R42_STRINGIFY_(text) #text
#define R42_STRINGIFY(text) R42_STRINGIFY_(text)
// kRoundTripTableBytes as the assembler's literal; checked against the constant below.
#define R42_ROUND_TRIP_TABLE_BYTES 4194304
static_assert(R42_ROUND_TRIP_TABLE_BYTES == colorproc::kRoundTripTableBytes);

asm(".pushsection .rodata.r42_round_trip,\"a\",@progbits\n"
    ".balign 64\n"
    ".hidden r42_round_trip_lowering\n"
    "r42_round_trip_lowering:\n"
    ".incbin \"" R42_STRINGIFY(R42_ROUND_TRIP_TABLE) "\"\n"
    // Exactly the table's size whatever the file holds: a longer file fails to assemble ("moves
    // backwards"), a shorter one is padded with zeros, so no lookup can read past the table.
    ".org r42_round_trip_lowering + " R42_STRINGIFY(R42_ROUND_TRIP_TABLE_BYTES) "\n"
    ".zero 4\n"  // room for a word read at the last byte

    ".popsection\n");

extern "C" const uint8_t r42_round_trip_lowering[];

namespace colorproc {

const uint8_t *RoundTripLowering() {
    return r42_round_trip_lowering;
}

}  // namespace colorproc
