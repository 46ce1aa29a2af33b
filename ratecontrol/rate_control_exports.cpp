// The rate control's exports, bw_config, bw_init and bw_compute: the internal
// operations bound to the one library-wide RateModel, dumping into the host's
// current directory.
#include "morvel.h"
#include "ratecontrol/bin_width_search.h"
#include "ratecontrol/rate_model.h"

namespace {

// Constant-initialised: the load-time values need no start-up code.
constinit morvel::RateModel library_rate_model{};

}  // namespace

extern "C" {

MORVEL_EXPORT int32_t MORVEL_CDECL bw_config(void) {
    return morvel::configure_rate_model(library_rate_model, morvel::CURRENT_DIRECTORY_DUMPS);
}

MORVEL_EXPORT int32_t MORVEL_CDECL bw_init(const RateInitParams *params) {
    return morvel::init_rate_model(library_rate_model, *params);
}

MORVEL_EXPORT int32_t MORVEL_CDECL bw_compute(const BandStatistics *in, BinWidthResult *out) {
    return morvel::compute_bin_widths(library_rate_model, *in, *out, morvel::CURRENT_DIRECTORY_DUMPS);
}

}  // extern "C"
