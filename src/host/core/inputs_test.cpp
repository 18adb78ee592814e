// CTest label: host_ui
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/core/geometry.h"
#include "host/core/test_support_ui.h"
#include "host/core/ui_dump.h"
#include "testing/testing.h"

using namespace uitest;

namespace {

class Inputs : public HostUi {
protected:
    Ptr<Command> cmd;
    void SetUp() override {
        HostUi::SetUp();
        command("Cmd", [this](const Ptr<Command>& c) { cmd = c; });
        host::test::start_command("Cmd");
        ASSERT_TRUE(cmd);
    }
    Ptr<CommandInputs> top() { return cmd->commandInputs(); }

    morvel::test::TempDir tmp_{"host_ui"};
    const std::filesystem::path& temp_dir() const { return tmp_.path(); }
    static void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }
};

}  // namespace

TEST_F(Inputs, ItemByIdFindsNestedInputsAndCastsGuardTheKind) {
    auto tab = top()->addTabCommandInput("tab", "Tab");
    auto group = tab->children()->addGroupCommandInput("grp", "Group");
    auto value = group->children()->addValueInput("len", "Length", "mm", ValueInput::createByReal(1.8));
    auto table = group->children()->addTableCommandInput("tbl", "Table", 2, "1:1");
    auto cell = table->commandInputs()->addBoolValueInput("cell_0", "", true);
    table->addCommandInput(cell, 0, 1);
    value->isVisible(false);
    group->isVisible(false);

    EXPECT_EQ(top()->itemById("len"), value);          // hidden, two levels down
    EXPECT_EQ(top()->itemById("cell_0"), cell);        // inside a table
    EXPECT_EQ(group->children()->itemById("cell_0"), cell);
    EXPECT_EQ(group->children()->itemById("tab"), nullptr);  // a child collection sees only its subtree
    EXPECT_EQ(top()->itemById("nothing"), nullptr);
    EXPECT_EQ(top()->count(), 1u);
    EXPECT_EQ(value->parentCommandInput(), group);
    EXPECT_EQ(tab->parentCommandInput(), nullptr);
    EXPECT_EQ(cell->parentCommandInput(), table);
    EXPECT_EQ(value->parentCommand()->commandInputs(), top());
    EXPECT_EQ(table->getInputAtPosition(0, 1), cell);
    EXPECT_FALSE(value->effectively_visible());
    EXPECT_NEAR(ValueCommandInput::cast(top()->itemById("len"))->value(), 1.8, 1e-15);

    Ptr<Base> as_base = value;
    EXPECT_TRUE(ValueCommandInput::cast(as_base));
    EXPECT_EQ(DropDownCommandInput::cast(as_base), nullptr);
    EXPECT_EQ(BoolValueCommandInput::cast(as_base), nullptr);
    EXPECT_EQ(TableCommandInput::cast(as_base), nullptr);
    EXPECT_EQ(ValueCommandInput::cast(nullptr), nullptr);
    EXPECT_TRUE(GroupCommandInput::cast(top()->itemById("grp")));
}

TEST_F(Inputs, IdsAreUniquePerCommandAndTableClearFreesThem) {
    auto group = top()->addGroupCommandInput("grp", "Group");
    EXPECT_EQ(error_kind([&] { group->children()->addStringValueInput("grp", "x"); }), host::ErrorKind::InvalidArgument);
    auto table = top()->addTableCommandInput("tbl", "Rows", 2, "1:1");
    auto rows = table->commandInputs();
    auto build = [&] {
        for (int r = 0; r < 3; ++r) {
            table->addCommandInput(rows->addBoolValueInput("inc_" + std::to_string(r), "", true, "", true), r, 0);
            table->addCommandInput(rows->addValueInput("w_" + std::to_string(r), "", "cm", ValueInput::createByReal(10)), r, 1);
        }
    };
    build();
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(error_kind([&] { rows->addStringValueInput("w_1", ""); }), host::ErrorKind::InvalidArgument);
    auto old = top()->itemById("w_1");
    EXPECT_TRUE(table->clear());
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(old->isValid());
    EXPECT_EQ(top()->itemById("w_1"), nullptr);
    build();  // the same ids again
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_NE(top()->itemById("w_1"), old);

    EXPECT_TRUE(table->deleteRow(0));
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->getInputAtPosition(0, 1)->id(), "w_1");
    EXPECT_EQ(top()->itemById("w_0"), nullptr);
    // A cell must come from the table's own collection and lie inside the table.
    auto outside = top()->addBoolValueInput("outside", "", true);
    EXPECT_EQ(error_kind([&] { table->addCommandInput(outside, 0, 0); }), host::ErrorKind::InvalidArgument);
    EXPECT_EQ(error_kind([&] { table->addCommandInput(top()->itemById("w_1"), 0, 2); }), host::ErrorKind::InvalidArgument);
    // Deleting a group frees its children's ids too, and what it held goes with it.
    auto kids = group->children();
    kids->addStringValueInput("inner", "x");
    auto dd = kids->addDropDownCommandInput("dd", "", DropDownStyles::TextListDropDownStyle);
    auto item = dd->listItems()->add("a", true);
    EXPECT_TRUE(group->deleteMe());
    EXPECT_TRUE(top()->addStringValueInput("inner", "again"));
    EXPECT_EQ(error_kind([&] { kids->addStringValueInput("late", "x"); }), host::ErrorKind::InvalidObject);
    EXPECT_FALSE(item->isValid());
    EXPECT_EQ(top()->count(), 3u);  // tbl, outside and the new inner
    // Range-for walks a snapshot, so a loop may delete what it visits.
    std::vector<std::string> visited;
    for (const auto& in : *top()) {
        visited.push_back(in->id());
        EXPECT_TRUE(in->deleteMe());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"tbl", "outside", "inner"}));
    EXPECT_EQ(top()->count(), 0u);
    EXPECT_EQ(top()->itemById("w_1"), nullptr);
}

TEST_F(Inputs, ValueInputsHoldCentimetresWhateverTheyShow) {
    struct Case {
        std::string unit;
        Ptr<ValueInput> initial;
        double value;
        std::string expression;
    };
    std::vector<Case> cases = {
        {"mm", ValueInput::createByReal(1.8), 1.8, "18 mm"},
        {"mm", ValueInput::createByReal(0.15), 0.15, "1.5 mm"},
        {"in", ValueInput::createByReal(2.54), 2.54, "1 in"},
        {"cm", ValueInput::createByString("18 mm"), 1.8, "1.8 cm"},
        {"mm", ValueInput::createByString("2"), 0.2, "2 mm"},
        {"", ValueInput::createByReal(3.0), 3.0, "3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto v = top()->addValueInput("v" + std::to_string(n++), "V", c.unit, c.initial);
        EXPECT_NEAR(v->value(), c.value, 1e-12) << c.expression;
        EXPECT_EQ(v->expression(), c.expression);
    }
    auto v = ValueCommandInput::cast(top()->itemById("v0"));
    EXPECT_TRUE(v->unitType("in"));  // re-uniting changes the display only
    EXPECT_DOUBLE_EQ(v->value(), 1.8);
    EXPECT_EQ(v->unitType(), "in");
    EXPECT_FALSE(v->unitType(""));  // a length stays a length
    EXPECT_EQ(error_kind([&] { top()->addValueInput("bad", "", "furlong", ValueInput::createByReal(1)); }),
              host::ErrorKind::InvalidArgument);
    EXPECT_EQ(top()->itemById("bad"), nullptr);
}

TEST_F(Inputs, SpinnersClampOrRefuseTheirInitialValue) {
    auto s = top()->addIntegerSpinnerCommandInput("n", "N", 1, 10, 1, 42);
    EXPECT_EQ(s->value(), 10);
    EXPECT_FALSE(s->value(0));
    EXPECT_EQ(s->value(), 10);
    EXPECT_TRUE(s->value(3));
    auto f = top()->addFloatSpinnerCommandInput("f", "F", "", 0.0, 1.0, 0.1, -5.0);
    EXPECT_EQ(f->value(), 0.0);

    host::test::reset(nlohmann::json{{"spinner_initial", "refuse"}});
    command("Cmd", [this](const Ptr<Command>& c) { cmd = c; });
    host::test::start_command("Cmd");
    EXPECT_EQ(error_kind([&] { top()->addIntegerSpinnerCommandInput("n", "N", 1, 10, 1, 42); }), host::ErrorKind::Refused);
    EXPECT_TRUE(top()->addIntegerSpinnerCommandInput("n", "N", 1, 10, 1, 4));
}

TEST_F(Inputs, DropDownsChooseOneExceptInTheCheckBoxStyle) {
    auto dd = top()->addDropDownCommandInput("dd", "Choice", DropDownStyles::TextListDropDownStyle);
    auto items = dd->listItems();
    EXPECT_EQ(dd->selectedItem(), nullptr);
    auto a = items->add("a", true);
    auto b = items->add("b", true);  // a second selected item takes the choice
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(dd->selectedItem(), b);
    EXPECT_TRUE(a->isSelected(true));
    EXPECT_FALSE(b->isSelected());
    EXPECT_TRUE(a->name("renamed"));
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(b->index(), 1);
    EXPECT_EQ(items->item(5), nullptr);

    auto boxes = top()->addDropDownCommandInput("boxes", "Ticks", DropDownStyles::CheckBoxDropDownStyle);
    auto x = boxes->listItems()->add("x", false);
    boxes->listItems()->add("y", true);
    x->isSelected(true);
    EXPECT_TRUE(boxes->listItems()->item(1)->isSelected());
    EXPECT_EQ(boxes->selectedItem(), x);  // the first ticked item

    // The user's pick goes through the same rule and fires inputChanged.
    int changes = 0;
    cmd->inputChanged().add(on_input([&](const Ptr<InputChangedEventArgs>&) { ++changes; }));
    host::test::active_run().pick("dd", "b");
    EXPECT_EQ(dd->selectedItem(), b);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(error_kind([&] { host::test::active_run().pick("dd", "zzz"); }), host::ErrorKind::InvalidArgument);
}

TEST_F(Inputs, IconFoldersNeedBothIcons) {
    auto dir = temp_dir();
    std::filesystem::create_directories(dir / "full");
    std::filesystem::create_directories(dir / "half");
    touch(dir / "full" / "16x16.png");
    touch(dir / "full" / "32x32.png");
    touch(dir / "half" / "32x32.png");
    auto items = top()->addDropDownCommandInput("dd", "", DropDownStyles::LabeledIconDropDownStyle)->listItems();
    EXPECT_EQ(items->add("full", false, (dir / "full").string())->icon(), (dir / "full").string());
    EXPECT_EQ(error_kind([&] { items->add("half", false, (dir / "half").string()); }), host::ErrorKind::Refused);
    EXPECT_EQ(error_kind([&] { items->add("none", false, (dir / "missing").string()); }), host::ErrorKind::Refused);
    EXPECT_EQ(items->count(), 1u);

    host::test::reset(nlohmann::json{{"icon_folders_refused", true}});
    command("Cmd", [this](const Ptr<Command>& c) { cmd = c; });
    host::test::start_command("Cmd");
    items = top()->addDropDownCommandInput("dd", "", DropDownStyles::LabeledIconDropDownStyle)->listItems();
    EXPECT_EQ(error_kind([&] { items->add("full", false, (dir / "full").string()); }), host::ErrorKind::Refused);
    EXPECT_TRUE(items->add("full", false, ""));
}

TEST_F(Inputs, ImagesNeedTheirFile) {
    auto dir = temp_dir();
    touch(dir / "banner.png");
    EXPECT_EQ(top()->addImageCommandInput("img", "", (dir / "banner.png").string())->imageFile(), (dir / "banner.png").string());
    EXPECT_EQ(error_kind([&] { top()->addImageCommandInput("img2", "", (dir / "nope.png").string()); }),
              host::ErrorKind::InvalidArgument);
    EXPECT_EQ(error_kind([&] { top()->addImageCommandInput("img3", "", dir.string()); }), host::ErrorKind::InvalidArgument);
}

TEST_F(Inputs, TextBoxesKeepHtmlAndGivePlainText) {
    auto t = top()->addTextBoxCommandInput("t", "", "<b>Bold</b> &amp; more<br>next &lt;line&gt;", 3, true);
    EXPECT_EQ(t->formattedText(), "<b>Bold</b> &amp; more<br>next &lt;line&gt;");
    EXPECT_EQ(t->text(), "Bold & more\nnext <line>");
    EXPECT_TRUE(t->text("a<b\nc"));
    EXPECT_EQ(t->formattedText(), "a&lt;b<br>c");
    EXPECT_EQ(error_kind([&] { host::test::active_run().set_text("t", "typed"); }), host::ErrorKind::Refused);
}

TEST_F(Inputs, SelectionInputsFilterAndLimitPicks) {
    std::vector<std::string> events;
    cmd->inputChanged().add(on_input([&](const Ptr<InputChangedEventArgs>& a) { events.push_back("changed " + a->input()->id()); }));
    cmd->validateInputs().add(on_validate([&](const Ptr<ValidateInputsEventArgs>&) { events.push_back("validate"); }));
    auto sel = top()->addSelectionInput("sel", "Bodies", "Pick bodies");
    EXPECT_TRUE(sel->addSelectionFilter(SelectionCommandInput::Bodies));
    EXPECT_EQ(error_kind([&] { sel->addSelectionFilter("Teapots"); }), host::ErrorKind::InvalidArgument);
    EXPECT_TRUE(sel->setSelectionLimits(0, 2));
    auto body = entity("host::fusion::BRepBody", "Side");
    EXPECT_FALSE(sel->addSelection(entity("host::fusion::Occurrence")));
    EXPECT_TRUE(sel->addSelection(body));
    EXPECT_TRUE(sel->addSelection(body));  // a repeated pick is allowed
    EXPECT_FALSE(sel->addSelection(body)); // the upper limit
    EXPECT_EQ(sel->selectionCount(), 2);
    EXPECT_EQ(sel->selection(0)->entity(), body);
    EXPECT_EQ(sel->selection(2), nullptr);
    EXPECT_TRUE(sel->clearSelection());
    EXPECT_EQ(sel->selectionCount(), 0);
    EXPECT_TRUE(sel->clearSelection());  // nothing left to change
    // Each change, and only a change, reached the handlers.
    EXPECT_EQ(events, (std::vector<std::string>{"changed sel", "validate", "changed sel", "validate", "changed sel", "validate"}));
    EXPECT_EQ(error_kind([&] { host::test::active_run().select("sel", entity("host::fusion::Profile")); }),
              host::ErrorKind::InvalidArgument);

    host::test::reset(nlohmann::json{{"rejected_selection_filters", {"SketchPoints"}}});
    command("Cmd", [this](const Ptr<Command>& c) { cmd = c; });
    host::test::start_command("Cmd");
    sel = top()->addSelectionInput("sel", "Points", "");
    EXPECT_EQ(error_kind([&] { sel->addSelectionFilter("SketchPoints"); }), host::ErrorKind::Refused);
    EXPECT_TRUE(sel->addSelectionFilter("ConstructionPoints"));
}

TEST_F(Inputs, ButtonTextAndTableStyleCanBeRefused) {
    auto b = top()->addBoolValueInput("b", "", false);
    EXPECT_TRUE(b->text("Save"));
    EXPECT_EQ(b->text(), "Save");
    host::test::reset(nlohmann::json{{"button_text_refused", true}, {"table_style_refused", true}});
    command("Cmd", [this](const Ptr<Command>& c) { cmd = c; });
    host::test::start_command("Cmd");
    b = top()->addBoolValueInput("b", "", false);
    EXPECT_EQ(error_kind([&] { b->text("Save"); }), host::ErrorKind::Refused);
    auto t = top()->addTableCommandInput("t", "", 4, "1:1:1:1");
    EXPECT_EQ(error_kind([&] { t->tablePresentationStyle(TablePresentationStyles::transparentBackgroundTablePresentationStyle); }),
              host::ErrorKind::Refused);
}

TEST_F(Inputs, FaultRulesSelectInputsById) {
    using host::test::Effect;
    auto a = top()->addValueInput("a", "", "cm", ValueInput::createByReal(1));
    auto b = top()->addValueInput("b", "", "cm", ValueInput::createByReal(2));
    host::test::add_fault({.member = "ValueCommandInput::value", .object_name = "b", .effect = Effect::Value, .value = 9.5});
    host::test::add_fault({.member = "CommandInput::isFullWidth", .effect = Effect::Refuse});
    EXPECT_EQ(a->value(), 1.0);
    EXPECT_EQ(b->value(), 9.5);
    EXPECT_FALSE(a->isFullWidth(true));
    host::test::add_fault({.member = "CommandInputs::addValueInput", .object_name = "roomHeight"});
    EXPECT_TRUE(top()->addValueInput("roomWallThickness", "", "cm", ValueInput::createByReal(10)));
    EXPECT_EQ(error_kind([&] { top()->addValueInput("roomHeight", "", "cm", ValueInput::createByReal(0)); }),
              host::ErrorKind::Injected);
    EXPECT_EQ(top()->itemById("roomHeight"), nullptr);
    // A member made absent, and a throw of a chosen kind and message.
    host::test::add_fault({.member = "CommandInput::tooltip", .object_name = "a", .effect = Effect::Absent});
    EXPECT_EQ(error_kind([&] { a->tooltip("x"); }), host::ErrorKind::NoSuchMember);
    EXPECT_TRUE(b->tooltip("x"));
    host::test::add_fault({.member = "ValueCommandInput::unitType", .kind = host::ErrorKind::Refused, .message = "no units here"});
    try {
        a->unitType("mm");
        ADD_FAILURE() << "unitType did not throw";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.kind(), host::ErrorKind::Refused);
        EXPECT_STREQ(e.what(), "no units here");
    }
    host::test::add_fault({.member = "CommandInputs::itemById", .nth = 2});
    EXPECT_TRUE(top()->itemById("a"));
    EXPECT_EQ(error_kind([&] { top()->itemById("a"); }), host::ErrorKind::Injected);
    EXPECT_TRUE(top()->itemById("a"));
}

TEST_F(Inputs, InputTreeDumpListsEveryInputInCreationOrder) {
    cmd->setDialogInitialSize(460, 720);
    cmd->isOKButtonVisible(false);
    auto in = top();
    auto g = in->addGroupCommandInput("grp", "Thickness");
    g->isExpanded(false);
    g->children()->addValueInput("seCarcass", "Carcass thickness", "mm", ValueInput::createByReal(1.8));
    auto dd = in->addDropDownCommandInput("unit", "Units", DropDownStyles::TextListDropDownStyle);
    dd->listItems()->add("Millimeters", true);
    dd->listItems()->add("Inches", false);
    auto pw = in->addStringValueInput("key", "Key", "secret");
    pw->isPassword(true);
    pw->tooltip("API key");
    auto t = in->addTableCommandInput("row", "", 2, "1:1");
    auto save = t->commandInputs()->addBoolValueInput("seSave", "", false);
    save->text("Save");
    t->addCommandInput(save, 0, 1);
    EXPECT_EQ(host::test::input_tree_dump(cmd),
              "command Cmd open=yes okVisible=no executedWhenPreEmpted=yes minimumSize=none initialSize=(460, 720) "
              "category='' helpFile='' handlers=0/0/0/0\n"
              "input grp kind='group' parent=dialog label='Thickness' expanded=no children=1 visible=yes tooltip=''\n"
              "input seCarcass kind='value' parent=grp label='Carcass thickness' unit='mm' value=1.8 expression='18 mm' "
              "visible=yes tooltip=''\n"
              "input unit kind='drop-down' parent=dialog label='Units' style=TextListDropDownStyle items=['Millimeters'*, "
              "'Inches'] visible=yes tooltip=''\n"
              "input key kind='string' parent=dialog label='Key' value='******' password=yes visible=yes tooltip='API key'\n"
              "input row kind='table' parent=dialog label='' columns=2 ratio='1:1' rows=1 visibleRows=0..0 spacing=0,0 "
              "style=nameValue visible=yes tooltip=''\n"
              "input seSave kind='button' parent=row[0,1] label='' value=no text='Save' visible=yes tooltip=''\n");
}
