// The committed test photograph: "seeding" of lomiri-wallpapers-16.04
// (CC0 1.0), fitted to 360 x 288.
#pragma once

#include "pictures/picture_file.h"

namespace morvel::test {

encode::RgbPicture test_photo();

}  // namespace morvel::test
