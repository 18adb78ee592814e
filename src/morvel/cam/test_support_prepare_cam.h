// Fixtures of the Prepare CAM command's tests: the command registered on a
// fresh host with hand-built nested layouts (test_support_cam_front.h), a
// private home and settings folder, and a recording stand-in of the setup
// driver that tests script.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/core/command_driver.h"
#include "host/core/controls.h"
#include "morvel/cam/prepare_cam.h"
#include "morvel/cam/sheet_setup.h"
#include "morvel/cam/test_support_cam_front.h"
#include "morvel/core/log.h"
#include "morvel/core/state.h"
#include "morvel/pure/standards_store/test_support_settings.h"
#include "util/paths.h"
#include "util/text.h"

namespace morvel::camtest {

namespace core = host::core;

// One call of the stand-in: the sheets it was given (their labels
// "<layout> / <board>") and what the step passed.
struct DriverRecord {
    std::vector<std::string> sheets;
    ms::detail::DriverCall call;
};

inline std::string sheet_label(const ms::PickedSheet& ps) {
    return ms::detail::sheet_label(ps.lay->name, ps.board_occ->component()->name());
}

class PrepareCamTest : public CamFront {
protected:
    void SetUp() override {
        settings_.emplace();
        CamFront::SetUp();
        host::test::set_strict(true);
        morvel::log::clear_recent_entries();
        auto def = core::Application::get()->userInterface()->commandDefinitions()->addButtonDefinition(
            "MorvelPrepareCAM", "Prepare CAM", "", "");
        def->commandCreated().add(created_);
        ms::detail::SETUP_DRIVER = [this](const Ptr<core::Application>&, const std::vector<ms::PickedSheet>& picked,
                                          const ms::detail::DriverCall& call, ms::ReadCaches* read) {
            handed = read;
            DriverRecord r{{}, call};
            for (const auto& ps : picked) r.sheets.push_back(sheet_label(ps));
            calls.push_back(r);
            return script ? script(picked, call) : made;
        };
    }
    void TearDown() override {
        ms::detail::SETUP_DRIVER = ms::detail::run_setup_driver;
        state::_handlers.clear();
        CamFront::TearDown();
        settings_.reset();
    }

    host::test::CommandRun open() { return host::test::start_command("MorvelPrepareCAM"); }
    // Opens the dialog, picks each entity as a user would and presses OK.
    host::test::CommandRun run_with(const std::vector<Ptr<host::core::Base>>& picks,
                                    const std::function<void(host::test::CommandRun&)>& set = nullptr) {
        auto run = open();
        for (const auto& p : picks) run.select("camSheetSel", p);
        if (set) set(run);
        EXPECT_TRUE(run.ok());
        return run;
    }

    // The message boxes with the command's title, in order.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : host::test::message_boxes())
            if (b.title == ms::detail::TITLE) out.push_back(b.text);
        return out;
    }
    static std::filesystem::path takeoffs() { return util::documents_dir() / "Morvel_Takeoffs"; }
    bool logged(std::string_view needle) const {
        for (const auto& e : morvel::log::recent_entries())
            if (util::contains(e, needle)) return true;
        return false;
    }

    // A nested layout of `boards` boards 300 cm apart, each holding one
    // batched 60 x 40 part at (10, 10) named "<board>-P".
    Ptr<fusion::Occurrence> layout(const std::string& name, int boards = 1, const std::string& features = "") {
        auto lay = occ(root, name);
        for (int n = 1; n <= boards; ++n) {
            auto b = board(lay, n, 300.0 * (n - 1), 0);
            batched(b, 300.0 * (n - 1) + 10, 10, 300.0 * (n - 1) + 70, 50, "Sheet_" + std::to_string(n) + "-P",
                    features);
        }
        return lay;
    }

    std::vector<DriverRecord> calls;
    // What the stand-in gives back, or a script that decides.
    ms::detail::SetupsMade made{
        2, 9, {"Nest - A / Sheet_1: 4 tab(s)", "\u26a0 a warning", "x: op failed (y)."}, 0, {1, 2}};
    std::function<ms::detail::SetupsMade(const std::vector<ms::PickedSheet>&, const ms::detail::DriverCall&)> script;
    // The caches the command handed the driver, during the driver's call.
    ms::ReadCaches* handed = nullptr;

private:
    std::optional<morvel::testing::SettingsDir> settings_;
    Ptr<ms::MachiningSetupCreatedHandler> created_ = std::make_shared<ms::MachiningSetupCreatedHandler>();
};

}  // namespace morvel::camtest
