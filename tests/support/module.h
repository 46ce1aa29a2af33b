// The built module (libmorvel.so, or morvel.dll under Wine), loaded at run
// time so that the tests call the exports exactly as a host does.
#pragma once

#include "morvel.h"

namespace morvel::test {

// The address the module exports under this name, or null.
void *module_symbol_by_export_name(const char *export_name);

// The export of a function of the interface table, found under the name this
// platform's module gives it (decorated on 32-bit Windows). Fails the test
// binary with a message when the module does not export it.
void *module_function(const char *function);

}  // namespace morvel::test

// The module's export of a function of morvel.h, typed as declared there.
#define MORVEL_EXPORTED(fn) (reinterpret_cast<decltype(&::fn)>(::morvel::test::module_function(#fn)))
