// What the driver's model subcommands share: the output folder made (or the
// reason it cannot be), and a cabinet's own component placed along world X.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include "host/core/addin.h"
#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/core/user_interface.h"
#include "host/core/command_driver.h"
#include "host/fusion/design.h"
#include "host/core/controls.h"
#include "morvel/shell/shop_road.h"
#include "util/error_trail.h"

namespace driver {

// A fresh, lenient host (the summary boxes answer themselves) with the
// add-in started; the add-in is stopped however the subcommand ends, and a
// failing stop is said on `err`.
class RunningAddin {
public:
    RunningAddin(std::string sub, std::ostream& err) : sub_(std::move(sub)), err_(err) {
        host::test::reset();
        host::test::set_strict(false);
        addin_.run(ctx_);
    }
    ~RunningAddin() {
        try {
            addin_.stop(ctx_);
        } catch (...) {
            err_ << "morvel-host " << sub_ << ": stopping the add-in failed: " << util::current_trace() << "\n";
        }
    }
    RunningAddin(const RunningAddin&) = delete;
    RunningAddin& operator=(const RunningAddin&) = delete;

private:
    std::string sub_;
    std::ostream& err_;
    host::AddinEntry addin_ = host::registered_addin();
    host::AddinContext ctx_;
};

// Makes `dir` (and its parents); false, with "morvel-host <sub>: cannot
// create <dir>" on `err`, when it is not a folder afterwards.
inline bool make_outdir(const std::filesystem::path& dir, const std::string& sub, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (std::filesystem::is_directory(dir)) return true;
    err << "morvel-host " << sub << ": cannot create " << dir.string() << (ec ? " (" + ec.message() + ")" : "")
        << "\n";
    return false;
}

// A new component of the root, named `name`, its occurrence moved by x along
// world X.
inline host::Ptr<host::fusion::Component> placed(const host::Ptr<host::fusion::Design>& design,
                                                 const std::string& name, double x) {
    auto m = host::core::Matrix3D::create();
    m->translation(host::core::Vector3D::create(x, 0, 0));
    auto occ = design->rootComponent()->occurrences()->addNewComponent(m);
    occ->component()->name(name);
    return occ->component();
}

// Opens a command `id` on the headless host and fills its dialog with
// `fill`, as the build dialog would hold those inputs; its inputs, or none
// (with a line on `err`) when the dialog did not open.
inline host::Ptr<host::core::CommandInputs> open_dialog(
    const std::string& id, const std::string& sub,
    const std::function<void(const host::Ptr<host::core::CommandInputs>&)>& fill, std::ostream& err) {
    struct Created : host::core::CommandCreatedEventHandler {
        std::function<void(const host::Ptr<host::core::CommandInputs>&)> fill;
        host::Ptr<host::core::CommandInputs> inputs;
        void notify(const host::Ptr<host::core::CommandCreatedEventArgs>& args) override {
            auto in = args->command()->commandInputs();
            fill(in);
            inputs = in;
        }
    };
    auto handler = std::make_shared<Created>();
    handler->fill = fill;
    auto ui = host::core::Application::get()->userInterface();
    auto def = ui->commandDefinitions()->addButtonDefinition(id, id, "");
    def->commandCreated().add(handler);
    host::test::start_command(id);
    if (!handler->inputs) err << "morvel-host " << sub << ": the dialog did not open\n";
    return handler->inputs;
}

// A design of another intent made hybrid, as the commands that ask for one
// convert it, saying so on `out`; false, with one line on `err` naming the
// design, when the host will not convert it.
inline bool converted_to_hybrid(const host::Ptr<host::fusion::Design>& design, const std::string& who,
                                const std::string& path, std::ostream& out, std::ostream& err) {
    constexpr int hybrid = static_cast<int>(host::fusion::DesignIntentTypes::HybridDesignIntentType);
    if (design->designIntent() == hybrid) return true;
    std::string why;
    try {
        if (design->designIntent(host::fusion::DesignIntentTypes::HybridDesignIntentType) && design->designIntent() == hybrid) {
            out << "design converted to a hybrid design\n";
            return true;
        }
    } catch (const host::HostError& e) {
        why = std::string(": ") + e.what();
    }
    err << who << ": " << path << " is no hybrid design and could not be converted to one" << why << "\n";
    return false;
}

// Why a command that looks at a built kitchen (its boxes, its pictures)
// cannot take the design read from `path`: one that holds only drawn
// sketches is to be built first; one with neither sketches nor bodies holds
// nothing to look at. "" for a design with built bodies or a nested layout.
inline std::string unbuilt_design_refusal(const host::Ptr<host::fusion::Design>& design, const std::string& path) {
    const auto contents = morvel::shop_road::contents_of(design);
    if (contents.built_bodies > 0 || contents.nested_boards > 0) return "";
    if (contents.drawn_profiles > 0)
        return path + " is a drawn design: build it first: morvel-host build DESIGN OUTDIR";
    return path + " " + morvel::shop_road::plan_loading(contents).refusal;
}

}  // namespace driver
