// CTest label: finishes
// The finish tables against the headless host's built-in library.
#include "morvel/pure/finish_catalog/constants.h"

#include <gtest/gtest.h>

#include "host/core/application.h"
#include "host/core/materials.h"

namespace d = morvel::constants::detail;

namespace {

// The alias tables against the headless host's own built-in library: every
// alias list holds a name that the library has, so every alias resolves.
TEST(FinishTables, AliasesResolveInTheHostsBuiltInLibrary) {
    // The host's built-in finishes may be split over several libraries (one
    // holding materials, one appearances): an alias resolves when any of them has it.
    auto libs = host::core::Application::get()->materialLibraries();
    std::vector<host::Ptr<host::core::MaterialLibrary>> builtin;
    for (std::size_t i = 0; i < libs->count(); ++i)
        if (d::BUILTIN_LIBRARY_NAMES.count(libs->item(i)->name())) builtin.push_back(libs->item(i));
    ASSERT_FALSE(builtin.empty()) << "no library of the host bears a built-in library name";
    auto has_material = [&](const std::string& n) {
        for (const auto& lib : builtin)
            if (lib->materials()->itemByName(n)) return true;
        return false;
    };
    auto has_appearance = [&](const std::string& n) {
        for (const auto& lib : builtin)
            if (lib->appearances()->itemByName(n)) return true;
        return false;
    };
    for (const auto& [name, list] : d::WOOD_ALIASES) {
        if (list.empty()) continue;
        bool found = false;
        for (const auto& n : list) found = found || has_material(n);
        EXPECT_TRUE(found) << "material " << name;
    }
    for (const auto& [name, list] : d::APPEARANCE_ALIASES) {
        if (list.empty()) continue;
        bool found = false;
        for (const auto& n : list) found = found || has_appearance(n);
        EXPECT_TRUE(found) << "appearance " << name;
    }
    EXPECT_TRUE(has_appearance(d::APPEARANCE_ALIASES.at("White").front())) << "the white enamel template";
}

}  // namespace
