// CTest label: nesting
#include "orvane/nest_strategy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace ns = orvane::nest_strategy;
using orvane::NestStrategy;

// Every row reads back from its word and its dialog item; the command line's
// word is read exactly, the dialog's item by what it says.
TEST(NestStrategy, EveryRowReadsBackAndEachReaderByItsRule) {
    for (const auto& row : ns::ROWS) {
        SCOPED_TRACE(std::string(row.word));
        EXPECT_EQ(ns::word(row.id), row.word);
        EXPECT_EQ(ns::item(row.id), row.item);
        EXPECT_EQ(ns::of_word(row.word), row.id);
        EXPECT_EQ(ns::of_item(row.item), row.id);
        EXPECT_EQ(ns::of_word(" " + std::string(row.word)), std::nullopt);
    }
    EXPECT_EQ(ns::of_word("Guillotine"), std::nullopt);
    EXPECT_EQ(ns::of_word(""), std::nullopt);
    EXPECT_EQ(ns::of_item("GUILLOTINE saw"), NestStrategy::Guillotine);
    EXPECT_EQ(ns::of_item(""), NestStrategy::Cnc);
    EXPECT_EQ(ns::of_item("Router"), NestStrategy::Cnc);
}

}  // namespace
