/*
 * Readies the host for a shoot's pictures: it draws suggested camera points, hides and shows
 * markers, sets the look of the canvas, saves named views and runs local ray traces. A host call
 * that returns false, gives null or throws is mostly turned into a log line or a note, and the
 * work goes on with the next item. The name prefix ties drawing to hiding, as points named by the
 * one are found again by the other. Hiding returns a list of what it really switched off; the
 * caller holds that list across the capture and hands it to the restore.
 */
#include "morvel/imagery/photoshoot_capture.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "host/core/toolbar.h"
#include "host/core/user_interface.h"
#include "host/fusion/render.h"
#include "host/fusion/sketch.h"
#include "morvel/core/log.h"
#include "util/clock.h"
#include "util/format.h"
#include "util/text.h"

namespace morvel::photoshoot {

namespace core = host::core;
namespace fusion = host::fusion;

namespace {

bool suggested_name(const std::string& name) { return util::startswith(name, detail::SUGGEST_PREFIX); }

// Within MARKER_TOL of some target on every axis (a cube about each target,
// edges included). A position that cannot be read matches nothing.
bool matches(const std::vector<Vec3>& targets, const std::function<Ptr<core::Point3D>()>& read) {
    // The read comes in as a function so that its exceptions land in this try: one unreadable
    // point counts as no match and the caller's loop goes on.
    try {
        const auto g = read();
        if (!g) return false;
        const double x = g->x(), y = g->y(), z = g->z();
        // The tolerance is inclusive and applied to each axis alone; a NaN coordinate fails the
        // comparison and so matches nothing.
        for (const auto& t : targets)
            if (std::fabs(x - t[0]) <= detail::MARKER_TOL && std::fabs(y - t[1]) <= detail::MARKER_TOL &&
                std::fabs(z - t[2]) <= detail::MARKER_TOL)
                return true;
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot markers: reading a point's position (taken as no match)");
    }
    return false;
}

}  // namespace

// ============================================================ markers

int _create_suggested_points(const Ptr<fusion::Design>& design, const std::vector<camera::Suggestion>& suggestions) {
    const auto root = design->rootComponent();
    int count = 0;
    // An already active workspace is left alone; otherwise events are pumped after the switch,
    // before any point is drawn. A failure here is logged and drawing is still tried.
    morvel::log::best_effort("Photo shoot: switching to the Design workspace before drawing", [&] {
        auto ws = core::Application::get()->userInterface()->workspaces()->itemById("FusionSolidEnvironment");
        if (ws && !ws->isActive()) {
            ws->activate();
            core::doEvents();
        }
    });
    Ptr<fusion::ConstructionPoints> points;
    try {
        points = root->constructionPoints();
        if (!points) throw std::runtime_error("the root component gave no construction points");
    } catch (const std::exception&) {
        morvel::log::get_logger().warning(morvel::log::exc_info, "construction points unavailable");
        return 0;
    }
    // The earlier set, last first, so the indexes still ahead stay put.
    const std::size_t before = points->count();
    // The test lowers the unsigned index before the body uses it: with before at 3 the body sees
    // 2, 1, 0, and with 0 it never runs.
    for (std::size_t i = before; i-- > 0;) {
        try {
            auto p = points->item(i);
            if (p && suggested_name(p->name())) p->deleteMe();
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot: deleting an earlier suggested point");
        }
    }
    int n = 0;
    for (const auto& s : suggestions) {
        // Raised ahead of the try, so a failure uses up its number: if the second of three fails,
        // the points are called 1 and 3 and the result is 2.
        ++n;
        try {
            auto input = points->createInput();
            if (!input) throw std::runtime_error("no construction point input");
            if (!input->setByPoint(core::Point3D::create(s.point[0], s.point[1], s.point[2])))
                throw std::runtime_error("the host refused the point's position");
            auto made = points->add(input);
            if (!made) throw std::runtime_error("the host made no construction point");
            // The point exists by now, so a refused name is logged without undoing it and the
            // point still counts in the result.
            morvel::log::best_effort("Photo shoot: naming a suggested point", [&] {
                if (!made->name(std::string(detail::SUGGEST_PREFIX) + std::to_string(n)))
                    throw std::runtime_error("the host refused the name");
            });
            ++count;
        } catch (const std::exception&) {
            morvel::log::get_logger().warning(morvel::log::exc_info, "could not create a suggested point");
        }
    }
    return count;
}

std::vector<RestoreEntry> _hide_camera_markers(const Ptr<fusion::Design>& design, const std::vector<Vec3>& points,
                                               const std::vector<Vec3>& aims, util::Report& notes) {
    std::vector<RestoreEntry> restore;
    std::vector<Vec3> targets = points;
    targets.insert(targets.end(), aims.begin(), aims.end());
    try {
        const auto comps = design->allComponents();
        int sketches = 0;
        const std::size_t nc = comps->count();
        for (std::size_t ci = 0; ci < nc; ++ci) {
            // Components, sketches and construction points each have their own try, so an
            // unreadable sketch or point costs only itself and a failing component leaves the
            // others to be searched.
            try {
                const auto comp = comps->item(ci);
                if (!comp) continue;
                // With no positions to compare, no sketch can match, so sketches are not read at
                // all; construction points are still searched by name.
                if (!targets.empty()) {
                    const auto sks = comp->sketches();
                    const std::size_t ns = sks->count();
                    for (std::size_t si = 0; si < ns; ++si) {
                        try {
                            const auto sk = sks->item(si);
                            // A sketch that is off already gets no entry, otherwise the restore
                            // would switch on something the user had hidden.
                            if (!sk || !sk->isVisible()) continue;
                            const auto pts = sk->sketchPoints();
                            const std::size_t np = pts->count();
                            for (std::size_t pi = 0; pi < np; ++pi) {
                                // The position is taken in world space, not in the sketch's own
                                // plane, to be comparable with the targets.
                                if (!matches(targets, [&] { return pts->item(pi)->worldGeometry(); })) continue;
                                // Recorded only once the host has accepted the change, so the list
                                // holds what was really switched off. The break follows either
                                // way, as one matching point settles the sketch.
                                if (sk->isVisible(false)) {
                                    restore.push_back({sk, "isVisible", true});
                                    ++sketches;
                                }
                                break;
                            }
                        } catch (const std::exception&) {
                            morvel::log::step_failed("Photo shoot markers: a sketch left as it is");
                        }
                    }
                }
                const auto cps = comp->constructionPoints();
                const std::size_t nq = cps->count();
                for (std::size_t qi = 0; qi < nq; ++qi) {
                    try {
                        const auto p = cps->item(qi);
                        if (!p || !p->isLightBulbOn()) continue;
                        // The name is tested first, so a suggested point is hidden wherever it
                        // stands and its position is read only when the name does not decide.
                        const bool hide = suggested_name(p->name()) ||
                                          (!targets.empty() && matches(targets, [&] { return p->geometry(); }));
                        if (hide && p->isLightBulbOn(false)) restore.push_back({p, "isLightBulbOn", true});
                    } catch (const std::exception&) {
                        morvel::log::step_failed("Photo shoot markers: a construction point left as it is");
                    }
                }
            } catch (const std::exception&) {
                morvel::log::step_failed("Photo shoot markers: a component left as it is");
            }
        }
        if (!restore.empty())
            notes.note(util::format("%d camera-point marker(s) hidden during capture (%d sketch(es)) \u2014 restored after",
                                    restore.size(), sketches));
    } catch (const std::exception&) {
        // Entries gathered before a failure are still returned, so whatever was hidden by then can
        // be shown again.
        morvel::log::step_failed("Photo shoot markers: the design's components (markers may show in the images)");
    }
    return restore;
}

void _restore_camera_markers(const std::vector<RestoreEntry>& restore) {
    for (const auto& e : restore) {
        morvel::log::best_effort("Photo shoot markers: showing a hidden marker again", [&] {
            // Stays false when the cast gives null, the property is neither of the two, or the
            // setter refuses; the throw below then ends this entry alone and the loop goes on.
            bool done = false;
            if (e.property == "isVisible") {
                if (auto sk = fusion::Sketch::cast(e.object)) done = sk->isVisible(e.value);
            } else if (e.property == "isLightBulbOn") {
                if (auto p = std::dynamic_pointer_cast<fusion::ConstructionPoint>(e.object)) done = p->isLightBulbOn(e.value);
            }
            if (!done) throw std::runtime_error("the host did not take " + e.property);
        });
    }
}

// ============================================================ capture look

void detail::apply_preset(const Ptr<fusion::Design>& design, const ScenePreset& preset, util::Report& notes) {
    Ptr<fusion::SceneSettings> scene;
    try {
        scene = design->renderManager()->sceneSettings();
        if (!scene) throw std::runtime_error("no scene settings");
    } catch (const std::exception&) {
        notes.note("scene settings unavailable (no render manager) \u2014 scene left as-is");
        return;
    }
    // Runs one write and gives a refusal and an exception the same note; only the exception is
    // logged as well. Properties go through it one by one, so a failed one does not hold back
    // those after it.
    auto set = [&](const char* attr, const std::function<bool()>& write) {
        try {
            if (write()) return;
        } catch (const std::exception&) {
            morvel::log::step_failed(std::string("Photo shoot scene: ") + attr);
        }
        notes.note(util::format("scene: could not set %s", attr));
    };
    set("isGroundDisplayed", [&] { return scene->isGroundDisplayed(preset.ground.value_or(false)); });
    set("isGroundReflections", [&] { return scene->isGroundReflections(preset.reflections.value_or(false)); });
    // An absent number leaves what the scene had, for example the roughness of an earlier preset,
    // whereas the two switches above are written each time and count as off when absent.
    if (preset.roughness) set("groundRoughness", [&] { return scene->groundRoughness(*preset.roughness); });
    if (preset.brightness) set("brightness", [&] { return scene->brightness(*preset.brightness); });
    if (preset.exposure) set("cameraExposure", [&] { return scene->cameraExposure(*preset.exposure); });
    // Another background value leaves the scene's present background alone, including a solid
    // colour set by an earlier preset.
    if (preset.background == "solid") {
        try {
            const std::vector<int> rgb = preset.solid_rgb.value_or(std::vector<int>{255, 255, 255});
            // Checked ahead of the indexing below: a list of two would be read past its end at
            // rgb[2].
            if (rgb.size() != 3)
                throw std::invalid_argument(util::format("a solid colour needs 3 components, not %d", rgb.size()));
            if (!scene->backgroundSolidColor(core::Color::create(rgb[0], rgb[1], rgb[2], 255)))
                throw std::runtime_error("the host refused the colour");
        } catch (const std::exception&) {
            morvel::log::step_failed("Photo shoot scene: the solid background colour");
            notes.note("scene: could not set the solid background colour");
        }
    }
}

void _apply_scene(const Ptr<fusion::Design>& design, std::string_view preset_name, util::Report& notes) {
    const auto* preset = lookup(detail::SCENE_PRESETS, preset_name);
    // The first test catches a name that is not in the table, the second an entry that holds no
    // preset.
    if (!preset || !*preset) return;
    detail::apply_preset(design, **preset, notes);
}

void _apply_visual_style(const Ptr<core::Viewport>& viewport, std::string_view style_name, util::Report& notes) {
    const auto* style = lookup(detail::VISUAL_STYLES, style_name);
    if (!style || !*style) return;
    try {
        const auto member = core::VisualStyles::byName(**style);
        if (!member) throw std::runtime_error("the host has no visual style " + std::string(**style));
        if (!viewport->visualStyle(*member)) throw std::runtime_error("the viewport refused the visual style");
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the visual style");
        notes.note("could not set the visual style");
    }
}

bool _activate_render_canvas(const Ptr<fusion::Design>& design, const Ptr<core::Application>& app, util::Report& notes) {
    try {
        // A plain false falls through to the workspace list without a log line; an exception is
        // logged first and then takes the same way.
        if (design->renderManager()->activateRenderWorkspace()) {
            core::doEvents();
            return true;
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the Render workspace through the render manager (the workspace list is tried)");
    }
    try {
        auto ws = app->userInterface()->workspaces()->itemById("FusionRenderEnvironment");
        if (ws) {
            if (!ws->activate()) throw std::runtime_error("the host did not activate the Render workspace");
            core::doEvents();
            return true;
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the Render workspace");
    }
    notes.note("could not open the Render workspace \u2014 captured on the Design canvas");
    return false;
}

// ============================================================ named views and ray trace

bool _save_named_view(const Ptr<fusion::Design>& design, const Ptr<core::Camera>& camera_obj, const std::string& name,
                      util::Report& notes) {
    try {
        const auto views = design->namedViews();
        if (!views) throw std::runtime_error("the design gave no named views");
        std::string temp = name + " (new)";
        // Looks for a free temporary name: for a view called Hero it tries "Hero (new)", then
        // "Hero (new 2)", "Hero (new 3)" and so on, so a view left under such a name does not
        // collide.
        for (int k = 2; views->itemByName(temp); ++k) temp = util::format("%s (new %d)", name, k);
        const auto added = views->add(camera_obj, temp);
        if (!added) throw std::runtime_error("the host made no view");
        if (const auto old = views->itemByName(name)) {
            try {
                if (!old->deleteMe()) throw std::runtime_error("the host kept the earlier view");
            } catch (const std::exception&) {
                // The earlier view stays; the new one must not stay beside it.
                morvel::log::best_effort("Photo shoot: removing the view just added", [&] { added->deleteMe(); });
                throw;
            }
        }
        // By now the earlier view is gone, so a refused name must not delete the new one; it stays
        // under its temporary name although the result is false.
        if (!added->name(name))
            throw std::runtime_error(util::format("the host refused the name; the view is kept as '%s'", temp));
        return true;
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the named view " + name);
        notes.note(util::format("could not save a named view for %s", name));
        return false;
    }
}

bool _ray_trace(const Ptr<fusion::Design>& design, const Ptr<core::Camera>& camera_obj,
                const std::filesystem::path& path, double quality, double budget_s, util::Report& notes) {
    Ptr<fusion::Rendering> renderer;
    try {
        renderer = design->renderManager()->rendering();
        if (!renderer) throw std::runtime_error("no local renderer");
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: the local renderer");
        notes.note("ray tracing unavailable on this install");
        return false;
    }
    morvel::log::best_effort("Photo shoot: the render quality (the renderer keeps its own)", [&] {
        const double whole = std::trunc(quality);
        // Converting a double outside the int range is undefined, so the range is checked before
        // the cast. The negated form also catches NaN, which fails both comparisons. The fraction
        // is already cut off: 75.9 asks for 75.
        if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
            throw std::invalid_argument(util::format("%s is no render quality", quality));
        if (!renderer->renderQuality(static_cast<int>(whole)))
            throw std::runtime_error(util::format("the renderer refused a quality of %d", static_cast<int>(whole)));
    });
    Ptr<fusion::LocalRenderJob> job;
    try {
        // A null job is turned into an exception so that both ways of failing to start give one
        // note with the reason in it.
        job = renderer->startLocalRender(path.string(), camera_obj);
        if (!job) throw std::runtime_error("the renderer gave no job");
    } catch (const std::exception& e) {
        notes.note(util::format("render failed to start (%s)", e.what()));
        return false;
    }
    const std::string file = path.filename().string();
    auto& clock = util::clock();
    // A monotonic clock keeps a change of the system time from stretching or cutting the budget.
    const double t0 = clock.monotonic();
    try {
        // The budget is tested before each poll: with 0 no state is read and the job goes straight
        // to the cancel. With 300 s and only the sleeps taking time, polls fall at 0, 0.25 and so
        // on up to 299.75, which is 1200 of them.
        while (clock.monotonic() - t0 < budget_s) {
            core::doEvents();
            const auto state = job->renderState();
            if (state == fusion::LocalRenderStates::FinishedLocalRenderState) return true;
            if (state == fusion::LocalRenderStates::FailedLocalRenderState) {
                notes.note("render failed for " + file);
                return false;
            }
            clock.sleep(detail::RENDER_POLL_S);
        }
    } catch (const std::exception&) {
        morvel::log::step_failed("Photo shoot: waiting for the render of " + file);
        return false;
    }
    // The budget is spent: the job stops here rather than running on unseen.
    morvel::log::best_effort("Photo shoot: cancelling the render of " + file, [&] {
        if (!job->cancel()) throw std::runtime_error("the renderer did not cancel the job");
    });
    notes.note("render timed out for " + file);
    return false;
}

}  // namespace morvel::photoshoot
