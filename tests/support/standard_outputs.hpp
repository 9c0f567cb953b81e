// What the tool must write for the standard fixture dataset
// (standard_variables()), derived independently through the reference
// formatter and the long-hand statistics.
#pragma once

#include <string>
#include <vector>

namespace sohc::testing {

// The values of standard field `field` (0 to 3) in storage order.
std::vector<float> pattern_field(int field);

// The dump file of standard field `field`.
std::string standard_dump(int field);

// The statistics file of the four standard fields.
std::string standard_statistics();

}  // namespace sohc::testing
