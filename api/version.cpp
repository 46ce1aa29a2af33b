// The version of the running library: the one its header had when it was
// built, whatever header its caller was compiled with.
#include "libmorvel.h"

#define MORVEL_TEXT(x) #x
#define MORVEL_VERSION_TEXT(major, minor, patch) MORVEL_TEXT(major) "." MORVEL_TEXT(minor) "." MORVEL_TEXT(patch)

extern "C" {

MORVEL_API uint32_t morvel_version(void) {
    return MORVEL_VERSION;
}

MORVEL_API const char *morvel_version_string(void) {
    return MORVEL_VERSION_TEXT(MORVEL_VERSION_MAJOR, MORVEL_VERSION_MINOR, MORVEL_VERSION_PATCH);
}

}  // extern "C"
