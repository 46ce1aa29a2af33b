// Fuzz target of the rate control: random set-up parameters (any picture
// size, target, table and flags, with or without the configuration call)
// followed by a sequence of random band statistics and measured rates, each
// picture's model also asked for an encoder loop's estimates.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "morvel.h"
#include "ratecontrol/bin_width_search.h"
#include "ratecontrol/dumps.h"
#include "ratecontrol/rate_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < sizeof(RateInitParams) + 1) return 0;
    morvel::RateModel model{};
    const bool configure = (data[0] & 1) != 0;
    RateInitParams params;
    std::memcpy(&params, data + 1, sizeof params);
    data += 1 + sizeof params;
    size -= 1 + sizeof params;

    if (configure) morvel::configure_rate_model(model, morvel::NO_DUMPS);
    morvel::init_rate_model(model, params);

    // Each picture: 42 statistics and a measured rate.
    constexpr size_t kPicture = 2 * MORVEL_BAND_COUNT + sizeof(float);
    for (int picture = 0; size >= kPicture && picture < 64; ++picture) {
        BandStatistics in{};
        std::memcpy(in.stats, data, 2 * MORVEL_BAND_COUNT);
        std::memcpy(&in.measured_rate, data + 2 * MORVEL_BAND_COUNT, sizeof(float));
        data += kPicture;
        size -= kPicture;
        BinWidthResult out;
        std::memset(&out, 0xA5, sizeof out);
        const int32_t result = morvel::compute_bin_widths(model, in, out, morvel::NO_DUMPS);
        if (result < -1 || result > 7) std::abort();
        if (out.zero_168 != 0 || out.reserved_170 != 0xA5A5) std::abort();
        for (int i = 0; i < MORVEL_BAND_COUNT; ++i)
            if (out.bin_width[i] == 0 && out.inv_bin_width[i] != 0 && result <= 0) std::abort();
        // An encoder's loop on the same model: amplitudes from energies (the
        // statistics read as finer units) and estimates at the output widths.
        double energy[MORVEL_BAND_COUNT];
        for (int i = 0; i < MORVEL_BAND_COUNT; ++i) energy[i] = in.stats[i] * 1024.0 + in.measured_rate;
        morvel::set_band_amplitudes(model, energy);
        (void)morvel::uncorrected_rate(model, out.bin_width);
    }
    return 0;
}
