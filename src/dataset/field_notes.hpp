// What a field holds that its reader may not expect: more than the block
// read, or longitudes stored slower than latitudes in a block read in
// storage order; read as stored, also NaN and its declared fill or missing
// values (other than the tool's own marker). Read after every field, from
// what the variable declares and the values read; field_note bits. (What
// decoding alone sees, a valid value decoded to the marker, the read
// itself notes: block_reading.hpp.)
#pragma once

#include <cstdint>
#include <span>

#include "dataset/block_reading.hpp"

namespace sohc {

std::uint32_t notes_of(const field_variable& variable, const field_block& block, region_kind region,
                       value_decoding decoding, std::span<const float> grid);

}  // namespace sohc
