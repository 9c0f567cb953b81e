// Units as figures print them: the CF and UDUNITS forms typeset, anything
// else left exactly as the dataset wrote it.
#include "quicklook/unit_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sohc::quicklook {
namespace {

TEST(UnitText, TypesetsTheFormsOfUdunits) {
  const std::pair<std::string, std::string> cases[] = {
      {"degC", "\u00b0C"},
      {"degrees_Celsius", "\u00b0C"},
      {"K", "K"},
      {"m", "m"},
      {"m-2", "m\u207b\u00b2"},
      {"J m-2", "J m\u207b\u00b2"},
      {"J m**-2", "J m\u207b\u00b2"},
      {"J m^-2", "J m\u207b\u00b2"},
      {"W/m^2", "W/m\u00b2"},
      {"W / m2", "W/m\u00b2"},
      {"m2.s-1", "m\u00b2 s\u207b\u00b9"},
      {"kg*m-3", "kg m\u207b\u00b3"},
      {"kg  kg-1", "kg kg\u207b\u00b9"},
      {"10^9 J m-2", "10\u2079 J m\u207b\u00b2"},
      {"1e-3", "1e-3"},
      {"1", "1"},
      {"m1", "m"},
      {"degrees_north", "\u00b0N"},
      {"\u00b5mol m-3", "\u00b5mol m\u207b\u00b3"},
      {"m+10", "m\u00b9\u2070"},
  };
  for (const auto& [units, typeset] : cases) {
    EXPECT_EQ(typeset_units(units), typeset) << units;
  }
}

// Not a product of symbols and powers: as it is, to the byte.
TEST(UnitText, LeavesEverythingElseAlone) {
  for (const std::string units :
       {"", " ", "days since 1950-01-01", "sea_water_temperature", "(kg m-2)", "m^", "m**x", "2m",
        "m/", "m-", "W m-2 ?", "J m-2,", "m.", "kg/"}) {
    EXPECT_EQ(typeset_units(units), units) << units;
  }
}

}  // namespace
}  // namespace sohc::quicklook
