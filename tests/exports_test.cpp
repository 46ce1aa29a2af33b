// The module exports exactly what include/morvel.def lists, every entry of
// that list belongs to the interface table under its exact export name, and
// nothing is exported under a second name; libmorvel.so adds the C
// interface of include/libmorvel.h, the DLL does not.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "morvel_def_exports.h"
#include "tests/support/export_table.h"
#include "tests/support/module.h"

namespace {

using morvel::test::Convention;
using morvel::test::kExportTable;

std::set<std::string> def_exports() {
    std::set<std::string> names;
    for (const char *const *p = kDefExports; *p != nullptr; ++p) names.insert(*p);
    return names;
}

// Checks one direction only: a listed name missing from the table fails here, while a table entry
// missing from the list is left to the module test below.
TEST(ExportList, EveryListedNameIsATableEntryWithItsDecoration) {
    for (const std::string &name : def_exports()) {
        bool found = false;
        for (const auto &entry : kExportTable) found = found || name == entry.export_name;
        EXPECT_TRUE(found) << name << " is not an export name of the interface table";
    }
}

TEST(ExportList, TableDecorationFollowsConventionAndArgumentBytes) {
    for (const auto &entry : kExportTable) {
        std::string expected = entry.function;
        // A stdcall entry with function Foo and 8 argument bytes must read _Foo@8; under other
        // conventions the export name equals the function name.
        if (entry.convention == Convention::stdcall_) {
            expected.insert(expected.begin(), '_');
            expected += '@';
            expected += std::to_string(entry.argument_bytes);
        }
        EXPECT_EQ(entry.export_name, expected);
    }
}

// The lookup result is compared with is_listed, so an unlisted entry fails if it is exported, just
// as a listed one fails if it is absent.
TEST(ExportList, ModuleExportsListedFunctionsOnlyUnderTheirOwnName) {
    const std::set<std::string> listed = def_exports();
    for (const auto &entry : kExportTable) {
        const bool is_listed = listed.count(entry.export_name) != 0;
#if defined(_WIN32)
        const char *own = entry.export_name;
        // Only stdcall entries have two different spellings. For the others the second name would
        // equal the first, and the alias check would reject a proper export.
        const char *other = entry.convention == Convention::stdcall_ ? entry.function : nullptr;
#else
        const char *own = entry.function;
        const char *other = entry.convention == Convention::stdcall_ ? entry.export_name : nullptr;
#endif
        EXPECT_EQ(morvel::test::module_symbol_by_export_name(own) != nullptr, is_listed) << own;
        if (other != nullptr) {
            EXPECT_EQ(morvel::test::module_symbol_by_export_name(other), nullptr) << "alias " << other;
        }
    }
}

TEST(ExportList, TheCInterfaceIsExportedByTheNativeLibraryOnly) {
    // Counted because an empty list would skip the loop and pass without checking anything.
    int count = 0;
    for (const char *const *p = kApiFunctions; *p != nullptr; ++p, ++count) {
#if defined(_WIN32)
        EXPECT_EQ(morvel::test::module_symbol_by_export_name(*p), nullptr) << *p;
#else
        EXPECT_NE(morvel::test::module_symbol_by_export_name(*p), nullptr) << *p;
#endif
        EXPECT_EQ(morvel::test::find_export(*p), nullptr) << *p << " is also in the interface table";
    }
    EXPECT_GT(count, 0) << "no functions found in include/libmorvel.h";
}

}  // namespace
