/*
 * Gives each test a private copy of what the add-in needs and puts the shared state back
 * afterwards. SetUp fills a temporary root with copied resources and points MORVEL_ADDIN_ROOT at
 * it before resetting the host; TearDown undoes both. The running variant starts the add-in after
 * that setup and stops it before the teardown. The remaining helpers read the toolbar, the
 * definitions and the log for assertions.
 */
#include "morvel/shell/test_support_shell.h"

#include <cstdlib>

#include "host/core/controls.h"
#include "host/core/ui_dump.h"
#include "morvel/shell/hostlink.h"
#include "morvel/core/log.h"
#include "morvel/standards/shop_editor.h"
#include "morvel/pure/standards_store/standards.h"
#include "morvel/core/state.h"
#include "testing/testing.h"
#include "util/text.h"

namespace morvel::testing {

namespace fs = std::filesystem;

void ShellTest::SetUp() {
    settings_.emplace();
    // An unset variable leaves old_root_ empty, and TearDown then unsets it again instead of
    // restoring a value.
    if (const char* r = std::getenv("MORVEL_ADDIN_ROOT")) old_root_ = r;
    root_ = morvel::test::unique_temp_dir("addin");
    const fs::path src = fs::path(MORVEL_SOURCE_DIR);
    fs::create_directories(root_ / "resources" / "icons");
    fs::create_directories(root_ / "docs");
    for (const char* icon : {"16x16.png", "32x32.png"})
        fs::copy_file(src / "resources" / "icons" / icon, root_ / "resources" / "icons" / icon);
    fs::copy_file(src / "resources" / "banner.png", root_ / "resources" / "banner.png");
    fs::copy_file(src / "docs" / "Help.html", root_ / "docs" / "Help.html");
    ::setenv("MORVEL_ADDIN_ROOT", root_.c_str(), 1);
    reset_host();
}

// A test may call this again to change the profile. The add-in's globals are cleared together with
// the host, so no UI pointer or edit base from the former host stays behind.
void ShellTest::reset_host(const util::Json& profile) {
    host::test::reset(profile);
    host::test::set_strict(true);
    morvel::state::_ui = nullptr;
    morvel::state::reset_slots();
    morvel::hostlink::SHOW_RENDER = false;
    morvel::hostlink::_start_log = {};
    morvel::shop_editor::_edit_base.std_record.reset();
    morvel::standards::set_active(util::OrderedJson::object());
    morvel::log::clear_recent_entries();
}

void ShellTest::TearDown() {
    morvel::state::_ui = nullptr;
    morvel::state::reset_slots();
    morvel::hostlink::SHOW_RENDER = false;
    morvel::hostlink::_start_log = {};
    morvel::standards::set_active(util::OrderedJson::object());
    host::test::reset();
    if (old_root_) {
        ::setenv("MORVEL_ADDIN_ROOT", old_root_->c_str(), 1);
    } else {
        ::unsetenv("MORVEL_ADDIN_ROOT");
    }
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
    settings_.reset();
}

Ptr<host::core::UserInterface> ShellTest::ui() const {
    return host::core::Application::get()->userInterface();
}

Ptr<host::core::ToolbarPanel> ShellTest::panel(std::string_view workspace, std::string_view id) const {
    auto ws = ui()->workspaces()->itemById(workspace);
    return ws ? ws->toolbarPanels()->itemById(id) : nullptr;
}

std::vector<std::string> ShellTest::morvel_definitions() const {
    std::vector<std::string> ids;
    auto defs = ui()->commandDefinitions();
    for (std::size_t i = 0; i < defs->count(); ++i) {
        std::string id = defs->item(i)->id();
        if (util::startswith(id, "Morvel")) ids.push_back(id);
    }
    return ids;
}

// A missing panel and an empty one both give an empty list; panel() tells them apart.
std::vector<std::string> ShellTest::controls_of(std::string_view workspace, std::string_view panel_id) const {
    std::vector<std::string> ids;
    auto p = panel(workspace, panel_id);
    if (!p) return ids;
    auto controls = p->controls();
    for (std::size_t i = 0; i < controls->count(); ++i) ids.push_back(controls->item(i)->id());
    return ids;
}

// The temporary root is made anew for each test, so it is replaced to keep dumps comparable.
std::string ShellTest::toolbar() const { return util::replace(host::test::toolbar_dump(), root_.string(), "<root>"); }

bool ShellTest::logged(std::string_view needle) const {
    for (const std::string& e : morvel::log::recent_entries())
        if (util::contains(e, needle)) return true;
    return false;
}

void RunningShellTest::SetUp() {
    ShellTest::SetUp();
    morvel::hostlink::run();
}

// The add-in stops while the host, the root and the settings still stand; the base teardown then
// takes them away.
void RunningShellTest::TearDown() {
    morvel::hostlink::stop();
    ShellTest::TearDown();
}

morvel::test::RunResult run_host(std::vector<std::string> args) {
    args.insert(args.begin(), morvel::test::build_program("morvel-host").string());
    return morvel::test::run_program(args, false);
}

}  // namespace morvel::testing
