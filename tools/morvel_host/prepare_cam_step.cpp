/*
 * Drives the Prepare CAM dialog over the nest groups of a kitchen and gathers the outcome into one
 * result. The picks come first, then the caller's settings, then OK, with the setup driver wrapped
 * only while OK is handled. Each early return leaves ok false, so the other fields count only once
 * ok is true.
 */
#include "prepare_cam_step.h"

#include <algorithm>

#include "host/core/application.h"
#include "host/core/controls.h"
#include "morvel/cam/prepare_cam.h"

namespace driver::cam {

PreparedCam press_prepare_cam(const NestedKitchen& kitchen, const std::string& sub, std::ostream& out,
                              std::ostream& err, const std::function<void(host::test::CommandRun&)>& settings) {
    PreparedCam r;
    std::vector<host::Ptr<host::fusion::Occurrence>> groups;
    // Boards on one layout share its occurrence, so sheets on A, A, B give the groups A, B in
    // first-seen order.
    for (const auto& s : kitchen.sheets())
        if (std::find(groups.begin(), groups.end(), s.layout) == groups.end()) groups.push_back(s.layout);

    const std::size_t boxes_before = host::test::message_boxes().size();
    auto run = host::test::start_command("MorvelPrepareCAM");
    if (!run.is_open()) {
        err << "morvel-host " << sub << ": the Prepare CAM dialog did not open\n";
        return r;
    }
    for (const auto& g : groups) {
        run.select("camSheetSel", g);
        r.layouts.push_back(g->component()->name());
    }
    if (settings) settings(run);
    out << "prepare cam: " << groups.size() << " nest group(s) picked whole\n";
    // The setup driver's own count of the parts nested too close, taken as
    // the command's step hands it on.
    namespace ms = morvel::machining_setup::detail;
    // The member initializer copies the current driver before the constructor body replaces it.
    // The lambda holds this and a reference to the count, hence no copying.
    struct Counting {
        ms::SetupDriver kept = ms::SETUP_DRIVER;
        explicit Counting(std::size_t& pairs) {
            ms::SETUP_DRIVER = [this, &pairs](const auto& app, const auto& picked, const auto& call, auto* caches) {
                auto made = kept(app, picked, call, caches);
                pairs += made.too_close_pairs;
                return made;
            };
        }
        ~Counting() { ms::SETUP_DRIVER = kept; }
        Counting(const Counting&) = delete;
        Counting& operator=(const Counting&) = delete;
    };
    bool pressed = false;
    {
        // The inner block ends the wrapping before any return below, so the global driver never
        // keeps a reference to the local result.
        const Counting counting(r.too_close_pairs);
        pressed = run.ok();
    }
    if (!pressed) {
        err << "morvel-host " << sub << ": the Prepare CAM dialog refused OK\n";
        return r;
    }
    const auto& boxes = host::test::message_boxes();
    // Starts past the boxes shown earlier; if several carry the title, the last one wins.
    for (std::size_t i = boxes_before; i < boxes.size(); ++i)
        if (boxes[i].title == morvel::machining_setup::detail::TITLE) r.summary = boxes[i].text;
    if (r.summary.empty()) {
        err << "morvel-host " << sub << ": Prepare CAM showed no summary\n";
        return r;
    }
    auto app = host::core::Application::get();
    r.product = host::cam::CAM::cast(app->activeDocument()->products()->itemByProductType("CAMProductType"));
    r.ok = true;
    return r;
}

}  // namespace driver::cam
