// Whether the image processor's stages may use the processor's vector instructions.
#pragma once

namespace colorproc {

// Every form of a stage gives the same bytes; Never exists so that each form can be checked on
// one machine.
enum class VectorUse { WhereAvailable, Never };

}  // namespace colorproc
