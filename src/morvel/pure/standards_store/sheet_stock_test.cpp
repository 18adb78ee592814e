// CTest label: standards
#include "morvel/pure/standards_store/sheet_stock.h"

#include <gtest/gtest.h>

#include <vector>

namespace ss = morvel::sheet_stock;
namespace st = morvel::standards;

namespace {

// The material list is the standard's panel stock, thinnest first, each
// once: what the shop writes there (a number or a decimal text) is stocked,
// the drawer slides' thickness and what is no thickness are not.
TEST(SheetStock, ThePanelStockOfTheStandard) {
    EXPECT_EQ(ss::stocked_thicknesses_cm(st::MORVEL_DEFAULT()), (std::vector<double>{0.6, 1.6, 1.8, 1.9, 5.0}));
    EXPECT_EQ(ss::list_text_mm(ss::stocked_thicknesses_cm(st::MORVEL_DEFAULT())), "6, 16, 18, 19, 50 mm");

    st::Record shop = st::MORVEL_DEFAULT();
    shop["thickness"]["carcass"] = "1.8";     // the door's stock: one entry
    shop["thickness"]["toekick"] = 2.2;
    shop["thickness"]["back"] = "thin";       // no number
    shop["thickness"]["fridge_leg"] = true;   // no thickness
    shop["thickness"]["slides"] = 1.25;       // hardware
    EXPECT_EQ(ss::stocked_thicknesses_cm(shop), (std::vector<double>{1.8, 2.2}));
    shop.erase("thickness");
    EXPECT_TRUE(ss::stocked_thicknesses_cm(shop).empty());
    EXPECT_EQ(ss::list_text_mm({}), "none");

    const std::vector<double> stock = {0.6, 1.6};
    EXPECT_TRUE(ss::is_stocked(1.6004, stock));
    EXPECT_FALSE(ss::is_stocked(1.61, stock));
    EXPECT_FALSE(ss::is_stocked(2.21, stock));
    EXPECT_TRUE(ss::is_stocked(0.6096, stock, 0.0127)) << "0.24 in, rounded to 0.01 in";
}

}  // namespace
