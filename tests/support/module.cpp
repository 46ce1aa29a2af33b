/*
 * Loads the built library on first use and looks up its exports, through the Windows loader or
 * dlopen. module_function turns a function name into this platform's export name by way of the
 * interface table and aborts on failure, while module_symbol_by_export_name hands a missing name
 * back as null.
 */
#include "tests/support/module.h"

#include <cstdio>
#include <cstdlib>

#include "tests/support/export_table.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace morvel::test {
namespace {

// The static handle is loaded once and not closed here, so addresses taken from it stay usable
// between calls.
void *module_handle() {
#if defined(_WIN32)
    static HMODULE handle = LoadLibraryA("morvel.dll");
#else
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
    static void *handle = dlopen(MORVEL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load the morvel module\n");
        std::abort();
    }
    return reinterpret_cast<void *>(handle);
}

}  // namespace

void *module_symbol_by_export_name(const char *export_name) {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module_handle()), export_name));
#else
    return dlsym(module_handle(), export_name);
#endif
}

void *module_function(const char *function) {
    const ExportEntry *entry = find_export(function);
    if (entry == nullptr) {
        std::fprintf(stderr, "%s is not in the interface table\n", function);
        std::abort();
    }
#if defined(_WIN32) && defined(__i386__)
    // The table supplies the decorated name.
    const char *name = entry->export_name;
#else
    const char *name = entry->function;
#endif
    void *p = module_symbol_by_export_name(name);
    if (p == nullptr) {
        std::fprintf(stderr, "the module does not export %s\n", name);
        std::abort();
    }
    return p;
}

}  // namespace morvel::test
