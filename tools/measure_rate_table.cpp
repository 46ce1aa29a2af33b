// Measures this encoder's rate tables: over the photographs, fitted to full
// frames of 720 x 576 (two fields of 720 x 288), the bits that each band takes
// per coefficient when its bin width is 10^(2 - j / 10) times its amplitude,
// for the 41 points j of a rate curve; writes them as the rate control's
// rate_table_3.csv.
//
// usage: measure_rate_table [output.csv] [photo directory]
//
// A band's bits are all that it adds to a field: its header, its symbols, the
// padding to the next word and the delimiter before the next band. Its
// amplitude is the one the rate control derives from the band statistic:
// sqrt(stat_norm * (statistic + 0.5) / coefficients). The rates of all fields
// are pooled (total bits over total coefficients) and every row is then made
// non-decreasing by a running maximum from point 0 up.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "encode/encoder.h"
#include "tools/photos.h"
#include "ratecontrol/rate_model.h"

namespace {

using namespace morvel::encode;
namespace tools = morvel::tools;

constexpr int kPoints = 41;

struct Totals {
    double bits[kBands][kPoints] = {};
    double coefficients[kBands][kPoints] = {};
};

// Each band coded as the encoder codes it at its default settings.
void measure_field(const AnalysedField &field, BandScratch &scratch, Totals &totals) {
    const EncoderSettings settings;
    for (int band = 0; band < kBands; ++band) {
        const std::vector<float> &c = field.bands[band];
        if (c.empty()) continue;
        const double amplitude =
            std::sqrt(morvel::stat_norm[band] * (field.statistics[band] + 0.5) / static_cast<double>(c.size()));
        for (int j = 0; j < kPoints; ++j) {
            const double width = std::pow(10.0, 2.0 - j / 10.0) * amplitude;
            const uint16_t q8 = bin_width_q8(width);
            CodedBand coded;
            code_field_band(c, band, q8, settings, scratch, coded);
            totals.bits[band][j] += 32.0 * (coded.words.size() + 1);
            totals.coefficients[band][j] += static_cast<double>(c.size());
        }
    }
}

std::string decimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    std::string s = text;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.push_back('0');
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string output = argc > 1 ? argv[1] : "ratecontrol/tables/rate_table_3.csv";
    const std::string directory = argc > 2 ? argv[2] : tools::kPhotoDirectory;
    Totals totals;
    EncoderScratch scratch;
    int fields = 0;
    for (const std::string &name : tools::photo_names()) {
        tools::Image frame;
        if (!tools::load_photo("measure_rate_table", directory, name, 720, 576, frame)) return 1;
        std::vector<AnalysedField> analysed;
        PictureLayout layout;
        const RgbView view{frame.rgb.data(), frame.width, frame.height, static_cast<size_t>(3 * frame.width)};
        if (analyse_picture(view, scratch.planes, analysed, layout) != EncodeStatus::kOk) return 1;
        for (const AnalysedField &f : analysed) measure_field(f, scratch.band, totals), ++fields;
        std::fprintf(stderr, "%s\n", name.c_str());
    }
    FILE *out = std::fopen(output.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "measure_rate_table: cannot write %s\n", output.c_str());
        return 1;
    }
    for (int band = 0; band < kBands; ++band) {
        double running = 0.0;
        for (int j = 0; j < kPoints; ++j) {
            running = std::max(running, totals.bits[band][j] / totals.coefficients[band][j]);
            std::fprintf(out, "%s%s", decimal(running).c_str(), j + 1 < kPoints ? "," : "\n");
        }
    }
    std::fclose(out);
    std::fprintf(stderr, "%d fields of %zu photographs measured into %s\n", fields, tools::photo_names().size(),
                 output.c_str());
    return 0;
}
