// A small kitchen for the pricing tests, drawn straight into a headless
// design: one base cabinet placed twice, a wall cabinet with a glass door,
// a tower, a fridge surround, an aluminium drawer box and a countertop slab,
// with the machining features the builders record (read back through the
// proxies of the placed copies).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/application.h"
#include "host/core/geometry.h"
#include "host/core/materials.h"
#include "host/fusion/test_support_model.h"
#include "morvel/builders/features.h"

namespace morvel::testing {

using namespace host::testing_model;

struct QuoteKitchen {
    Ptr<Design> design;
    Ptr<Occurrence> base_a, base_b, wall, tower, fridge, counter;
    // Every body as a user would pick it: the proxies of each placement.
    std::vector<Ptr<BRepBody>> bodies;

    // A new component of the root placed at (x, y, z).
    static Ptr<Occurrence> place(const Ptr<Design>& d, const std::string& name, double x, double y, double z) {
        auto m = host::core::Matrix3D::create();
        m->translation(host::core::Vector3D::create(x, y, z));
        auto occ = d->rootComponent()->occurrences()->addNewComponent(m);
        occ->component()->name(name);
        return occ;
    }
    static Ptr<BRepBody> panel(const Ptr<Component>& c, const std::string& name, double x0, double y0, double z0,
                               double x1, double y1, double z1, const Ptr<host::core::Material>& mat) {
        auto b = box_body(c, x0, y0, x1, y1, z0, z1 - z0, name);
        if (mat) b->material(mat);
        return b;
    }
    // A carcass of two sides, a bottom and a top (w x d x h).
    static void carcass(const Ptr<Component>& c, double w, double d, double h, const Ptr<host::core::Material>& ply) {
        panel(c, "Cabinet_Side_L", 0, 0, 0, 1.8, d, h, ply);
        panel(c, "Cabinet_Side_R", w - 1.8, 0, 0, w, d, h, ply);
        panel(c, "Cabinet_Bottom", 1.8, 0, 0, w - 1.8, d, 1.8, ply);
        panel(c, "Cabinet_Top", 1.8, 0, h - 1.8, w - 1.8, d, h, ply);
    }

    // Draws the kitchen into a new active document.
    static QuoteKitchen make() {
        QuoteKitchen k;
        auto app = host::core::Application::get();
        app->documents()->add();
        k.design = Design::cast(app->activeProduct());
        auto ply = host::test::make_material("Plywood");
        auto mdf = host::test::make_material("MDF");
        auto glass = host::test::make_material("Glass");
        auto alu = host::test::make_material("Aluminum");
        auto granite = host::test::make_material("Granite");

        // The base cabinet, 60 wide, 56 deep, 72 high, placed at x 0 and again at x 200.
        k.base_a = place(k.design, "Base_600", 0, 0, 0);
        auto base = k.base_a->component();
        carcass(base, 60, 56, 72, ply);
        std::vector<morvel::features::FeatureRecord> pins;
        for (int i = 0; i < 8; ++i) pins.push_back(morvel::features::drill(morvel::features::Kind::ShelfPin, {0.9, 5.0 + i, 20}, 0.5, 1.0));
        morvel::features::record(base->bRepBodies()->itemByName("Cabinet_Side_L"), pins);
        auto door = panel(base, "Cabinet_Door", 0, -1.9, 0, 60, 0, 72, mdf);
        morvel::features::record(door, {morvel::features::drill(morvel::features::Kind::HingeCup, {2.2, -1.0, 10}, 3.5, 1.3),
                                        morvel::features::drill(morvel::features::Kind::HingeCup, {2.2, -1.0, 62}, 3.5, 1.3),
                                        morvel::features::drill(morvel::features::Kind::HingePilot, {2.2, -1.0, 12}, 0.25, 1.1),
                                        morvel::features::drill(morvel::features::Kind::HingePilot, {2.2, -1.0, 64}, 0.25, 1.1),
                                        morvel::features::route({0, 0, 0, 1, 1, 1}, "ogee", 0.5)});
        panel(base, "Alu_Back_1", 2, 50, 5, 58, 51, 15, alu);
        auto m = host::core::Matrix3D::create();
        m->translation(host::core::Vector3D::create(200, 0, 0));
        k.base_b = k.design->rootComponent()->occurrences()->addExistingComponent(base, m);

        // The wall cabinet hangs at 145 with a glass door of 59.6 x 39.6 x 0.4.
        k.wall = place(k.design, "Wall_600", 60, 21, 145);
        carcass(k.wall->component(), 60, 35, 90, ply);
        panel(k.wall->component(), "Cabinet_Door_Glass", 0.2, -0.4, 0.2, 59.8, 0, 39.8, glass);

        k.tower = place(k.design, "Tower_600", 260, 0, 0);
        carcass(k.tower->component(), 60, 60, 200, ply);
        k.fridge = place(k.design, "Fridge_Surround", 320, 0, 0);
        carcass(k.fridge->component(), 70, 60, 220, ply);

        k.counter = place(k.design, "Countertop_1", 0, -2, 72);
        panel(k.counter->component(), "Countertop_1", 0, 0, 0, 300, 62, 4, granite);

        for (const auto& occ : k.design->rootComponent()->occurrences()->snapshot())
            for (const auto& b : occ->bRepBodies()->snapshot()) k.bodies.push_back(b);
        return k;
    }

    // The proxies of one placement whose names are in `names` (all when empty).
    static std::vector<Ptr<BRepBody>> of(const Ptr<Occurrence>& occ, const std::vector<std::string>& names = {}) {
        std::vector<Ptr<BRepBody>> out;
        for (const auto& b : occ->bRepBodies()->snapshot())
            if (names.empty() || std::find(names.begin(), names.end(), b->name()) != names.end()) out.push_back(b);
        return out;
    }
};

}  // namespace morvel::testing
