// The build command's execute and validate handlers: the build orchestrator.
//
// OK with no picked profile builds one cabinet of the dialog's project type
// from the dialog's dimensions (the single build); with picked profiles,
// each drawn rectangle becomes one cabinet in its own component placed by its
// frame, its texts overriding the dialog (the batch build). Either way the
// run ends with one closing summary that counts the cabinets the builders
// report as built, names the failed ones and shows every warning once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/core/command.h"
#include "host/core/events.h"
#include "host/core/geometry.h"
#include "host/core/inputs.h"
#include "host/core/materials.h"
#include "host/core/user_interface.h"
#include "host/base.h"
#include "host/fusion/design.h"
#include "morvel/builders/room.h"

namespace morvel::handlers {

using host::Ptr;

class MorvelBuildExecuteHandler : public host::core::CommandEventHandler {
public:
    MorvelBuildExecuteHandler() = default;
    void notify(const Ptr<host::core::CommandEventArgs>& args) override;
};

class MorvelBuildValidateInputsHandler : public host::core::ValidateInputsEventHandler {
public:
    MorvelBuildValidateInputsHandler() = default;
    void notify(const Ptr<host::core::ValidateInputsEventArgs>& args) override;
};

// The closing summary's title.
inline constexpr const char* SUMMARY_TITLE = "Morvel Build";

// What one build run did: the cabinets built, those that failed (name and
// reason) and those passed over (a drawn kind no builder takes yet), and the
// warnings collected on the way. The summary is made from this record.
struct BuildReport {
    std::vector<std::string> built;
    std::vector<std::pair<std::string, std::string>> failed;
    std::vector<std::pair<std::string, std::string>> skipped;
    std::vector<std::string> warnings;
    // Countertop bodies made over the built base cabinets; none when the
    // batch asked for no countertop or had no base cabinet under one.
    std::optional<int> countertops;
    // MDF cover panels made: side covers, drawn cover strips and the joined
    // bottom skins of upper runs; none when the run made none.
    std::optional<int> covers;
    // Appliance slots filled (with a model or simplified parts); none when
    // the batch placed no appliances.
    std::optional<int> appliances;
    // What the room shell made; none when no room was picked or built.
    std::optional<builders::RoomBuildCounts> room;
    // The islands built (carcass and stone), by name.
    std::vector<std::string> islands;
    // The dishwasher gaps, by the name their drawn rectangle was given: no
    // carcass is built there, so no list of the job names them.
    std::vector<std::string> dishwasher_gaps;
    // The shop standard the run built with (its name), and why the remembered
    // one is not it, when its file is gone or does not load.
    std::string standard;
    std::optional<std::string> standard_note;
};

// What the latest build run of this session did (none before the first);
// the driver reads it after pressing OK.
const std::optional<BuildReport>& last_report();

// The dishwasher gaps a build met, kept on the design's root component as a
// JSON list of their names (group "morvel.build", "dishwasher_gaps"), so
// that the cut list can say why those names are in none of its lists.
inline constexpr const char* BUILD_GROUP = "morvel.build";
inline constexpr const char* DISHWASHER_GAPS_ATTRIBUTE = "dishwasher_gaps";
// The names recorded on `design`, in the order the builds met them; none
// when there is no record or it cannot be read (logged).
std::vector<std::string> dishwasher_gaps_of(const host::Ptr<host::fusion::Design>& design);
// Adds `names` to the record, each once.
void record_dishwasher_gaps(const host::Ptr<host::fusion::Design>& design, const std::vector<std::string>& names);

// The cabinets a build could not make, kept beside it (group "morvel.build",
// "failed": a JSON list of [cabinet, why]), so that every later command on
// the built design says which cabinets are not in it and why.
inline constexpr const char* FAILED_ATTRIBUTE = "failed";
// The failed cabinets recorded on `design`, in the order the builds met
// them; none when there is no record or it cannot be read (logged).
std::vector<std::pair<std::string, std::string>> failed_cabinets_of(const host::Ptr<host::fusion::Design>& design);
// Takes a build run into the record: the cabinets it built leave it, those
// it could not make join it (with the latest reason).
void record_failed_cabinets(const host::Ptr<host::fusion::Design>& design, const std::vector<std::string>& built,
                            const std::vector<std::pair<std::string, std::string>>& failed);
// The one line a later command prints for the record ("2 cabinet(s) of the
// drawn design are not in it, their build failed: Cabinet 3: why; ..."); none
// for no record.
std::optional<std::string> failed_cabinets_line(const std::vector<std::pair<std::string, std::string>>& failed);

namespace detail {
// The whole run on the dialog's inputs, without the log guard; shows the
// summary and hands back what it shows.
BuildReport run_build(const Ptr<host::core::CommandInputs>& inputs);
// The summary's text and attention lines.
std::string summary_text(const BuildReport& report);
std::vector<std::string> summary_attention(const BuildReport& report);
}  // namespace detail

}  // namespace morvel::handlers
