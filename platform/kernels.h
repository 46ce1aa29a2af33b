// How a stage's SIMD kernels are written, found and chosen. Every stage that
// has them (the synthesis, say, in reconstruct/) keeps them in the same
// files, named for the stage:
//
//   synthesis_kernels.inc  the kernels, written once over the vector
//                          operations of platform/vector_ops.h, ending with
//                          kKernels, the record of the set's kernels. The
//                          stage's .cpp compiles it once per instruction set
//                          through platform/kernels_per_set.inc: in a
//                          namespace `sse2` that uses simd::sse2_ops, and
//                          built for AVX2 in a namespace `avx2` that uses
//                          simd::avx2_ops.
//   synthesis_kernels.h    the record of kernel pointers (SynthesisKernels);
//                          synthesis_kernels_for(level), the record of one
//                          instruction set; synthesis_kernels(), the record
//                          of this processor; synthesis_kernels_ref(), the
//                          plain references in a record of the same kind;
//                          and the stage's calls over a record of the
//                          caller's choosing, for the tests and benchmarks.
//   synthesis_ref.cpp      the plain references: element by element, in the
//                          order the formulas are written. Every kernel gives
//                          their bits.
//   synthesis.h, .cpp      the stage, which calls through synthesis_kernels()
//                          and never asks which instruction set runs; the
//                          .cpp also fills the record of each set
//                          (synthesis_kernels_for).
//
// The tests fill the record of every instruction set the processor runs
// (tests/support/simd.h) and compare it with the references at every length
// and alignment; the benchmarks time each record against them.
#pragma once

#include "platform/cpu_features.h"

// The first call's fill is safe from any number of threads only where the
// compiler guards local statics (the default, which no build may turn off).
#if !defined(__cpp_threadsafe_static_init)
#error "the kernel records are filled at first use and need thread-safe local statics"
#endif

namespace morvel {

// A stage's record for this processor, filled by `fill` at the first call,
// once, whichever thread comes first; later calls only read it. Nothing runs
// when the library is loaded.
template <typename Kernels, Kernels (*fill)(SimdLevel)>
inline const Kernels &processor_kernels() {
    static const Kernels kernels = fill(best_simd_level());
    return kernels;
}

}  // namespace morvel
