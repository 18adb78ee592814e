// Command inputs: the collection a dialog is built in and every input kind.
// Inputs belong to their command; ids are unique per command, found from the
// top collection at any depth (groups, tabs, tables), and freed again when an
// input is deleted or its table cleared.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/core/geometry.h"
#include "host/core/snapshot.h"

namespace host::core {

class Command;
class CommandInput;
class ValueCommandInput;
class IntegerSpinnerCommandInput;
class FloatSpinnerCommandInput;
class BoolValueCommandInput;
class StringValueCommandInput;
class TextBoxCommandInput;
class DropDownCommandInput;
class SelectionCommandInput;
class GroupCommandInput;
class TabCommandInput;
class ImageCommandInput;
class TableCommandInput;

enum class DropDownStyles { TextListDropDownStyle, LabeledIconDropDownStyle, CheckBoxDropDownStyle };
enum class TablePresentationStyles {
    transparentBackgroundTablePresentationStyle,
    nameValueTablePresentationStyle,
    itemBorderTablePresentationStyle
};

class CommandInputs : public Base {
public:
    MORVEL_HOST_CLASS("core", CommandInputs)

    // Searches this collection and everything nested in it (groups, tabs, tables).
    Ptr<CommandInput> itemById(std::string_view id) const;
    // This collection's own inputs, in creation order.
    std::size_t count() const;
    Ptr<CommandInput> item(std::size_t i) const;
    Ptr<Command> command() const;

    Ptr<ValueCommandInput> addValueInput(std::string_view id, std::string_view name, std::string_view unitType,
                                         const Ptr<ValueInput>& initialValue);
    Ptr<IntegerSpinnerCommandInput> addIntegerSpinnerCommandInput(std::string_view id, std::string_view name, int min,
                                                                  int max, int spinStep, int initialValue);
    Ptr<FloatSpinnerCommandInput> addFloatSpinnerCommandInput(std::string_view id, std::string_view name,
                                                              std::string_view unitType, double min, double max,
                                                              double spinStep, double initialValue);
    Ptr<BoolValueCommandInput> addBoolValueInput(std::string_view id, std::string_view name, bool isCheckBox,
                                                 std::string_view resourceFolder = "", bool initialValue = false);
    Ptr<StringValueCommandInput> addStringValueInput(std::string_view id, std::string_view name,
                                                     std::string_view initialValue = "");
    Ptr<TextBoxCommandInput> addTextBoxCommandInput(std::string_view id, std::string_view name,
                                                    std::string_view formattedText, int numRows, bool isReadOnly);
    Ptr<DropDownCommandInput> addDropDownCommandInput(std::string_view id, std::string_view name, DropDownStyles style);
    Ptr<SelectionCommandInput> addSelectionInput(std::string_view id, std::string_view name, std::string_view prompt);
    Ptr<GroupCommandInput> addGroupCommandInput(std::string_view id, std::string_view name);
    Ptr<TabCommandInput> addTabCommandInput(std::string_view id, std::string_view name,
                                            std::string_view resourceFolder = "");
    Ptr<ImageCommandInput> addImageCommandInput(std::string_view id, std::string_view name, std::string_view imageFile);
    Ptr<TableCommandInput> addTableCommandInput(std::string_view id, std::string_view name, int numberOfColumns,
                                                std::string_view columnRatio);

    SnapshotIterator<CommandInput> begin() const { return SnapshotIterator<CommandInput>(inputs_); }
    SnapshotIterator<CommandInput> end() const { return {}; }

    // Host-internal.
    CommandInputs(std::weak_ptr<Command> command, std::weak_ptr<CommandInput> owner)
        : command_(std::move(command)), owner_(std::move(owner)) {}
    const std::vector<Ptr<CommandInput>>& items() const { return inputs_; }
    void remove_item(const CommandInput* input);
    Ptr<CommandInput> owner() const { return owner_.lock(); }
    Ptr<CommandInput> find(std::string_view id) const;  // itemById without counting

private:
    template <class T, class... A>
    Ptr<T> add_input(std::string_view member, std::string_view id, std::string_view name, A&&... args);

    std::weak_ptr<Command> command_;
    std::weak_ptr<CommandInput> owner_;
    std::vector<Ptr<CommandInput>> inputs_;
};

// What every input has.
class CommandInput : public Base {
public:
    MORVEL_HOST_CLASS("core", CommandInput)
    static Ptr<CommandInput> cast(const Ptr<Base>& p);

    std::string id() const;
    std::string name() const;
    // Hiding keeps the value and the selection; a hidden input stays readable.
    bool isVisible() const;
    bool isVisible(bool visible);
    bool isEnabled() const;
    bool isEnabled(bool enabled);
    std::string tooltip() const;
    bool tooltip(std::string_view text);
    std::string tooltipDescription() const;
    bool tooltipDescription(std::string_view text);
    bool isFullWidth() const;
    bool isFullWidth(bool full);
    Ptr<Command> parentCommand() const;
    // The group, tab or table that holds the input, or null at the top level.
    Ptr<CommandInput> parentCommandInput() const;
    bool deleteMe();

    std::string test_name() const override { return id_; }

    // Host-internal.
    virtual std::string kind_text() const = 0;     // the kind word of the dump
    virtual std::string dump_fields() const = 0;   // the kind's own properties, for the dump
    // Children for inputs that hold inputs (group, tab, table).
    virtual Ptr<CommandInputs> child_inputs() const { return nullptr; }
    void attach(std::weak_ptr<Command> cmd, std::weak_ptr<CommandInputs> parent, std::string id, std::string name);
    Ptr<CommandInputs> parent_collection() const { return parent_.lock(); }
    // Visible and every container above it visible too.
    bool effectively_visible() const;
    // Deletes the input and everything nested in it, freeing their ids.
    void destroy_tree();
    // What else goes with the input (a drop-down's list items).
    virtual void on_destroy() {}
    // A user change through the test driver: fire inputChanged, then validateInputs.
    void user_changed();
    const std::string& name_raw() const { return name_; }
    bool visible_raw() const { return visible_; }
    bool enabled_raw() const { return enabled_; }
    bool full_width_raw() const { return full_width_; }
    const std::string& tooltip_raw() const { return tooltip_; }

protected:
    std::weak_ptr<Command> command_;
    std::weak_ptr<CommandInputs> parent_;
    std::string id_;
    std::string name_;
    bool visible_ = true;
    bool enabled_ = true;
    bool full_width_ = false;
    std::string tooltip_;
    std::string tooltip_description_;
};

class ValueCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", ValueCommandInput)
    static Ptr<ValueCommandInput> cast(const Ptr<Base>& p);

    // Centimetres for a length unit whatever the display unit; the plain number for "".
    double value() const;
    bool value(double v);
    std::string unitType() const;
    // Changes the display unit only; the stored value stays.
    bool unitType(std::string_view unit);
    // The displayed text ("18 mm").
    std::string expression() const;
    bool expression(std::string_view text);
    bool isValidExpression() const;

    ValueCommandInput(std::string unit, double value) : unit_(std::move(unit)), value_(value) {}
    std::string kind_text() const override { return "value"; }
    std::string dump_fields() const override;
    // The test driver types a value (in cm for length units).
    void user_set(double v);
    std::string expression_raw() const;

private:
    std::string unit_;
    double value_;
};

class IntegerSpinnerCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", IntegerSpinnerCommandInput)
    static Ptr<IntegerSpinnerCommandInput> cast(const Ptr<Base>& p);

    int value() const;
    // Refused (false) outside [minimumValue, maximumValue].
    bool value(int v);
    int minimumValue() const;
    int maximumValue() const;
    int spinStep() const;

    IntegerSpinnerCommandInput(int min, int max, int step, int value) : min_(min), max_(max), step_(step), value_(value) {}
    std::string kind_text() const override { return "integer spinner"; }
    std::string dump_fields() const override;
    void user_set(int v);

private:
    int min_, max_, step_, value_;
};

class FloatSpinnerCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", FloatSpinnerCommandInput)
    static Ptr<FloatSpinnerCommandInput> cast(const Ptr<Base>& p);

    double value() const;
    bool value(double v);
    double minimumValue() const;
    double maximumValue() const;
    double spinStep() const;
    std::string unitType() const;

    FloatSpinnerCommandInput(std::string unit, double min, double max, double step, double value)
        : unit_(std::move(unit)), min_(min), max_(max), step_(step), value_(value) {}
    std::string kind_text() const override { return "float spinner"; }
    std::string dump_fields() const override;
    void user_set(double v);

private:
    std::string unit_;
    double min_, max_, step_, value_;
};

// A check box or a button.
class BoolValueCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", BoolValueCommandInput)
    static Ptr<BoolValueCommandInput> cast(const Ptr<Base>& p);

    bool value() const;
    // Check box: sets the state, no event. Button: writing false releases it
    // and queues one more inputChanged; writing true fires nothing.
    bool value(bool v);
    bool isCheckBox() const;
    std::string resourceFolder() const;
    // The button's caption.
    std::string text() const;
    bool text(std::string_view caption);

    BoolValueCommandInput(bool isCheckBox, std::string folder, bool value)
        : check_box_(isCheckBox), folder_(std::move(folder)), value_(value) {}
    std::string kind_text() const override { return check_box_ ? "check box" : "button"; }
    std::string dump_fields() const override;
    // A click of the user (button: latches true) or a tick (check box).
    void user_set(bool v);
    bool check_box_raw() const { return check_box_; }

private:
    bool check_box_;
    std::string folder_;
    bool value_;
    std::string text_;
};

class StringValueCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", StringValueCommandInput)
    static Ptr<StringValueCommandInput> cast(const Ptr<Base>& p);

    std::string value() const;
    bool value(std::string_view v);
    bool isPassword() const;
    bool isPassword(bool on);
    bool isReadOnly() const;
    bool isReadOnly(bool on);

    explicit StringValueCommandInput(std::string value) : value_(std::move(value)) {}
    std::string kind_text() const override { return "string"; }
    std::string dump_fields() const override;
    void user_set(std::string_view v);

private:
    std::string value_;
    bool password_ = false;
    bool read_only_ = false;
};

class TextBoxCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", TextBoxCommandInput)
    static Ptr<TextBoxCommandInput> cast(const Ptr<Base>& p);

    // The plain form: tags stripped, <br> as a line break, entities decoded.
    std::string text() const;
    bool text(std::string_view plain);
    // The stored form, verbatim.
    std::string formattedText() const;
    bool formattedText(std::string_view html);
    int numRows() const;
    bool numRows(int rows);
    bool isReadOnly() const;

    TextBoxCommandInput(std::string html, int rows, bool readOnly) : html_(std::move(html)), rows_(rows), read_only_(readOnly) {}
    std::string kind_text() const override { return "text box"; }
    std::string dump_fields() const override;
    void user_set(std::string_view plain);

private:
    std::string html_;
    int rows_;
    bool read_only_;
};

class ListItems;

class ListItem : public Base {
public:
    MORVEL_HOST_CLASS("core", ListItem)

    std::string name() const;
    // Renaming keeps the selection.
    bool name(std::string_view n);
    bool isSelected() const;
    // In the single-choice styles selecting one item deselects the others.
    bool isSelected(bool on);
    std::string icon() const;
    int index() const;
    bool deleteMe();

    std::string test_name() const override { return name_; }
    ListItem(std::weak_ptr<ListItems> owner, std::string name, std::string icon)
        : owner_(std::move(owner)), name_(std::move(name)), icon_(std::move(icon)) {}
    void set_selected_raw(bool on) { selected_ = on; }
    bool selected_raw() const { return selected_; }
    const std::string& icon_raw() const { return icon_; }

private:
    std::weak_ptr<ListItems> owner_;
    std::string name_;
    std::string icon_;
    bool selected_ = false;
};

class ListItems : public Base {
public:
    MORVEL_HOST_CLASS("core", ListItems)

    // An icon folder that lacks 16x16.png or 32x32.png is refused with HostError(Refused).
    Ptr<ListItem> add(std::string_view name, bool isSelected, std::string_view icon = "");
    std::size_t count() const;
    Ptr<ListItem> item(std::size_t i) const;
    bool clear();

    SnapshotIterator<ListItem> begin() const { return SnapshotIterator<ListItem>(items_); }
    SnapshotIterator<ListItem> end() const { return {}; }

    explicit ListItems(bool singleChoice) : single_(singleChoice) {}
    const std::vector<Ptr<ListItem>>& items() const { return items_; }
    bool single_choice() const { return single_; }
    void select_only(const ListItem* item);
    void remove_item(const ListItem* item);
    int index_of(const ListItem* item) const;
    void invalidate_all();

private:
    bool single_;
    std::vector<Ptr<ListItem>> items_;
};

class DropDownCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", DropDownCommandInput)
    static Ptr<DropDownCommandInput> cast(const Ptr<Base>& p);

    Ptr<ListItems> listItems() const;
    // Null when nothing is selected; in the check-box style the first ticked item.
    Ptr<ListItem> selectedItem() const;
    DropDownStyles dropDownStyle() const;
    int maxVisibleItems() const;
    bool maxVisibleItems(int n);

    explicit DropDownCommandInput(DropDownStyles style);
    std::string kind_text() const override { return "drop-down"; }
    void on_destroy() override { items_->invalidate_all(); items_->invalidate(); }
    std::string dump_fields() const override;
    // The user picks the item of that name (check-box style: toggles it).
    // Throws HostError(InvalidArgument) when no item has the name.
    void user_pick(std::string_view itemName);

private:
    DropDownStyles style_;
    Ptr<ListItems> items_;
    int max_visible_ = 0;
};

class Selection : public Base {
public:
    MORVEL_HOST_CLASS("core", Selection)
    Ptr<Base> entity() const;

    explicit Selection(Ptr<Base> entity) : entity_(std::move(entity)) {}
    const Ptr<Base>& entity_raw() const { return entity_; }

private:
    Ptr<Base> entity_;
};

class SelectionCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", SelectionCommandInput)
    static Ptr<SelectionCommandInput> cast(const Ptr<Base>& p);
    static constexpr const char* Bodies = "Bodies";

    // Known: Bodies, SolidBodies, Occurrences, Profiles, PlanarFaces,
    // ConstructionPlanes, SketchPoints, ConstructionPoints, Vertices. An unknown
    // filter, or one the profile rejects, throws HostError(InvalidArgument).
    bool addSelectionFilter(std::string_view filter);
    bool clearSelectionFilter();
    // max 0 means no upper limit; OK is refused below min.
    bool setSelectionLimits(int min, int max = 0);
    int selectionCount() const;
    Ptr<Selection> selection(int i) const;
    // False for an entity the filters do not admit, or when the upper limit is
    // reached. Each change fires inputChanged, then validateInputs (the test
    // driver picks through these).
    bool addSelection(const Ptr<Base>& entity);
    bool clearSelection();
    std::string prompt() const;
    std::vector<std::string> selectionFilters() const;

    explicit SelectionCommandInput(std::string prompt) : prompt_(std::move(prompt)) {}
    std::string kind_text() const override { return "selection"; }
    std::string dump_fields() const override;
    int min_limit() const { return min_; }
    int count_raw() const { return static_cast<int>(picks_.size()); }
    bool admits(const Ptr<Base>& entity) const;
    void clear_raw() { picks_.clear(); }
    // The user's pick: false for an entity the filters do not admit or past the limit.
    bool user_pick(const Ptr<Base>& entity);

private:
    std::string prompt_;
    std::vector<std::string> filters_;
    int min_ = 1;
    int max_ = 1;
    std::vector<Ptr<Selection>> picks_;
};

class GroupCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", GroupCommandInput)
    static Ptr<GroupCommandInput> cast(const Ptr<Base>& p);

    Ptr<CommandInputs> children() const;
    // Groups open expanded unless told otherwise.
    bool isExpanded() const;
    bool isExpanded(bool on);
    bool isEnabledCheckBoxDisplayed() const;
    bool isEnabledCheckBoxDisplayed(bool on);

    std::string kind_text() const override { return "group"; }
    std::string dump_fields() const override;
    Ptr<CommandInputs> child_inputs() const override { return children_; }
    void set_children(Ptr<CommandInputs> c) { children_ = std::move(c); }

private:
    Ptr<CommandInputs> children_;
    bool expanded_ = true;
    bool check_box_ = false;
};

class TabCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", TabCommandInput)
    static Ptr<TabCommandInput> cast(const Ptr<Base>& p);

    Ptr<CommandInputs> children() const;
    std::string resourceFolder() const;
    bool activate();
    bool isActive() const;

    explicit TabCommandInput(std::string folder) : folder_(std::move(folder)) {}
    std::string kind_text() const override { return "tab"; }
    std::string dump_fields() const override;
    Ptr<CommandInputs> child_inputs() const override { return children_; }
    void set_children(Ptr<CommandInputs> c) { children_ = std::move(c); }

private:
    Ptr<CommandInputs> children_;
    std::string folder_;
    bool active_ = false;
};

class ImageCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", ImageCommandInput)
    static Ptr<ImageCommandInput> cast(const Ptr<Base>& p);

    std::string imageFile() const;

    explicit ImageCommandInput(std::string file) : file_(std::move(file)) {}
    std::string kind_text() const override { return "image"; }
    std::string dump_fields() const override;

private:
    std::string file_;
};

class TableCommandInput : public CommandInput {
public:
    MORVEL_HOST_CLASS("core", TableCommandInput)
    static Ptr<TableCommandInput> cast(const Ptr<Base>& p);

    // The table's own collection: cell inputs are created here, then placed.
    Ptr<CommandInputs> commandInputs() const;
    bool addCommandInput(const Ptr<CommandInput>& input, int row, int column, int rowSpan = 0, int columnSpan = 0);
    // Removes every row and its inputs; their ids become free again.
    bool clear();
    bool deleteRow(int row);
    int rowCount() const;
    int numberOfColumns() const;
    std::string columnRatio() const;
    Ptr<CommandInput> getInputAtPosition(int row, int column) const;
    int minimumVisibleRows() const;
    bool minimumVisibleRows(int n);
    int maximumVisibleRows() const;
    bool maximumVisibleRows(int n);
    int columnSpacing() const;
    bool columnSpacing(int n);
    int rowSpacing() const;
    bool rowSpacing(int n);
    TablePresentationStyles tablePresentationStyle() const;
    bool tablePresentationStyle(TablePresentationStyles style);

    TableCommandInput(int columns, std::string ratio) : columns_(columns), ratio_(std::move(ratio)) {}
    std::string kind_text() const override { return "table"; }
    std::string dump_fields() const override;
    Ptr<CommandInputs> child_inputs() const override { return inputs_; }
    void set_children(Ptr<CommandInputs> c) { inputs_ = std::move(c); }
    // Where an input of the table's collection is placed, if anywhere.
    std::optional<std::pair<int, int>> position_of(const CommandInput* input) const;
    void forget(const CommandInput* input);
    int rows_raw() const;

private:
    Ptr<CommandInputs> inputs_;
    int columns_;
    std::string ratio_;
    std::map<std::pair<int, int>, std::weak_ptr<CommandInput>> cells_;
    int min_rows_ = 0, max_rows_ = 0, col_spacing_ = 0, row_spacing_ = 0;
    TablePresentationStyles style_ = TablePresentationStyles::nameValueTablePresentationStyle;
};

}  // namespace host::core
