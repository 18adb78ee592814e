// Fixtures for the shell's and the editor's tests: a fresh host, a private
// add-in root (icons, banner, help page) and settings folder, and a clean
// shared state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "util/json.h"

#include "host/core/application.h"
#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "host/base.h"
#include "testing/testing.h"

namespace morvel::testing {

using host::Ptr;

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Resets the host with a behaviour profile (before the add-in runs).
    void reset_host(const util::Json& profile = util::Json::object());

    Ptr<host::core::UserInterface> ui() const;
    Ptr<host::core::ToolbarPanel> panel(std::string_view workspace, std::string_view id) const;
    // Ids of the definitions and of the controls of the add-in (any panel).
    std::vector<std::string> morvel_definitions() const;
    std::vector<std::string> controls_of(std::string_view workspace, std::string_view panel_id) const;
    // The toolbar dump with the add-in root written as <root>.
    std::string toolbar() const;
    bool logged(std::string_view needle) const;

    std::filesystem::path root_;
    std::optional<SettingsDir> settings_;
    std::optional<std::string> old_root_;
};

// The driver, `morvel-host ARGS...`, run as a process: its status, stdout
// and stderr apart.
morvel::test::RunResult run_host(std::vector<std::string> args);

// A ShellTest with the add-in running from SetUp to TearDown.
class RunningShellTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace morvel::testing
