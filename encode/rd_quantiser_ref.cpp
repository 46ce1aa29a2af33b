// The plain step of the decisions, value by value.
#include "encode/rd_quantiser_kernels.h"

namespace morvel::encode {

namespace {

void step_values_ref(const BandScan &scan, int table, float weight, int16_t *v) {
    const int32_t *looked_up = value_bits_table(table) + kTabulatedValues;
    for (size_t i = 0; i < scan.nonzero(); ++i)
        v[i] = stepped_value(table, looked_up, scan.value[i], scan.magnitude[i], weight);
}

}  // namespace

RdQuantiserKernels rd_quantiser_kernels_ref() {
    return {step_values_ref};
}

}  // namespace morvel::encode
