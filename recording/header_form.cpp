// The rule that picks the layout of a block header.
#include "recording/header_form.h"

namespace morvel {

HeaderForm header_form_of_version(uint8_t version) {
    switch (version >> 4) {
        case 1: return HeaderForm::form_1;
        case 2: return HeaderForm::form_2;
        case 3: return HeaderForm::form_3;
        default: return HeaderForm::form_0;
    }
}

HeaderForm header_form(const uint8_t *header) {
    if (header[FORM_4_MARKER_OFFSET] == FORM_4_MARKER[0] && header[FORM_4_MARKER_OFFSET + 1] == FORM_4_MARKER[1])
        return HeaderForm::form_4;
    return header_form_of_version(header[VERSION_OFFSET]);
}

}  // namespace morvel
