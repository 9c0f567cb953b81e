// What a field read as stored holds that its reader may not expect: NaN,
// its declared fill or missing values (other than the tool's own marker),
// more than the block read, or longitudes stored slower than latitudes.
// Read after every field, from what the variable declares and the values
// read; field_note bits.
#pragma once

#include <cstdint>
#include <span>

#include "dataset/block_reading.hpp"

namespace sohc {

std::uint32_t notes_of(const field_variable& variable, const field_block& block, region_kind region,
                       value_decoding decoding, std::span<const float> grid);

}  // namespace sohc
