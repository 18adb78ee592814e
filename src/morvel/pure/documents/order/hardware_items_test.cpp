// CTest label: pricing
// The hardware items' one table and its readers: the built-in standard's
// rates, the quote's lines, the supplier order's lines and the model's
// counting rules all come from the table, and a key outside it counts for
// nothing anywhere. It lies with the order, the highest of the readers.
#include "morvel/pure/standards_store/hardware_items.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "morvel/pure/documents/order/order.h"
#include "morvel/pure/price_book/pricing.h"
#include "morvel/pure/standards_store/standards.h"
#include "util/json.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace hi = morvel::hardware_items;
namespace pr = morvel::pricing;
namespace od = morvel::order;

TEST(HardwareItems, EveryReaderFollowsTheTable) {
    // Each item gets a count of its own: 1, 2, 3, ...
    hi::Counts counts;
    std::map<std::string, double> by_key;
    std::set<std::string_view> keys;
    int n = 0;
    for (const hi::Item& item : hi::ITEMS) {
        EXPECT_TRUE(keys.insert(item.key).second) << item.key << " listed twice";
        EXPECT_EQ(hi::find(item.key), &item);
        counts.*(item.count) = ++n;
        by_key[std::string(item.key)] = n;
    }
    for (const auto& [key, count] : by_key) EXPECT_EQ(counts.of(key), count) << key << " shares its field";

    // The built-in standard: every item's rate, in the table's order.
    const auto& rates = morvel::standards::MORVEL_DEFAULT()["pricing"]["hardware"];
    ASSERT_EQ(rates.size(), hi::ITEMS.size());
    auto rate = rates.begin();
    for (const hi::Item& item : hi::ITEMS) {
        EXPECT_EQ(rate.key(), item.key);
        EXPECT_EQ(rate.value().get<double>(), item.default_rate) << item.key;
        ++rate;
    }

    // The quote: one line per item, in order, with its dialog label, count and
    // built-in rate.
    const pr::Quote q = pr::compute_quote_detailed({}, {}, counts, pr::DEFAULT_PRICING(), units::Unit::Mm);
    ASSERT_EQ(q.hardware.items.size(), hi::ITEMS.size());
    for (std::size_t i = 0; i < hi::ITEMS.size(); ++i) {
        const hi::Item& item = hi::ITEMS[i];
        EXPECT_EQ(q.hardware.items[i].key, item.key);
        EXPECT_EQ(q.hardware.items[i].label, item.dialog_label);
        EXPECT_EQ(q.hardware.items[i].qty, counts.of(item.key));
        EXPECT_EQ(q.hardware.items[i].rate, item.default_rate);
    }

    // The supplier order: one line per counted item, in order, with its
    // order label; a key outside the table is no line.
    by_key["bogus"] = 9;
    const od::OrderView v = od::build_order({}, {.hardware = by_key, .catalog = od::Catalog{}});
    ASSERT_EQ(v.suppliers.size(), 1u);
    const auto& lines = v.suppliers[0].lines;
    ASSERT_EQ(lines.size(), hi::ITEMS.size());
    for (std::size_t i = 0; i < hi::ITEMS.size(); ++i) {
        EXPECT_EQ(lines[i].key, hi::ITEMS[i].key);
        EXPECT_EQ(lines[i].item, hi::ITEMS[i].order_label);
        EXPECT_EQ(lines[i].qty, counts.of(hi::ITEMS[i].key));
    }
    EXPECT_EQ(counts.of("bogus"), 0);
    EXPECT_EQ(hi::find("bogus"), nullptr);

    // The counting rules: an item is counted by feature kinds or by body
    // names (their cases: quote_tool_test), never both, and only by its own
    // rule: each of its kinds counts for it and for no other item.
    for (const hi::Item& item : hi::ITEMS) {
        SCOPED_TRACE(std::string(item.key));
        const bool by_kind = item.feature_kinds[0].has_value();
        EXPECT_EQ(by_kind, item.by_name == nullptr);
        for (const auto& k : item.feature_kinds) {
            if (!k) continue;
            const std::string_view kind = orvane::feature_kinds::name(*k);
            hi::Counts got;
            hi::count_feature(got, kind, 5);
            for (const hi::Item& other : hi::ITEMS)
                EXPECT_EQ(got.of(other.key), &other == &item ? 5 : 0) << kind << " counted for " << other.key;
        }
    }
    // A hinge is a bored cup or a glass door's frame hinge, one per record.
    hi::Counts hinges;
    hi::count_feature(hinges, "hinge_cup", 2);
    hi::count_feature(hinges, "hinge_frame", 3);
    EXPECT_EQ(hinges.hinge, 5);
    hi::Counts none;
    hi::count_feature(none, "dado", 5);
    hi::count_feature(none, "", 5);
    EXPECT_EQ(none.as_map(), hi::Counts{}.as_map());
}

}  // namespace
