// Micro-benchmarks on the realistic sample fields.
//   Dump formatting: the tool's formatter against snprintf("%10.2f") and
//   against the exact general formatter, per value.
//   Statistics: sub_stat on one field against one plain pass that sums the
//   same buffer in double precision.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "common/grid.hpp"
#include "output/dump_value_format.hpp"
#include "output/format_fixed.hpp"
#include "sample_fields.hpp"
#include "stats/sub_stat.hpp"

namespace {

// The fields are made on the first call and kept for the whole process. Each benchmark calls this
// before its timed loop, so making them is not measured.
const std::vector<float>& sample_ohc() {
  static const std::vector<float> ohc = sohc::sample::make_sample_fields().ohc;
  return ohc;
}

// Each value overwrites the same text. DoNotOptimize makes the compiler treat it as used;
// otherwise the formatting could be dropped as dead work.
void dump_with_snprintf(benchmark::State& state) {
  const std::vector<float>& values = sample_ohc();
  char text[16];
  for (auto _ : state) {
    for (const float value : values) {
      std::snprintf(text, sizeof text, "%10.2f", static_cast<double>(value));
      benchmark::DoNotOptimize(text);
    }
  }
  // Counting values rather than passes gives a rate per value, comparable between the benchmarks.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void dump_with_general_formatter(benchmark::State& state) {
  const std::vector<float>& values = sample_ohc();
  char text[sohc::dump_field_width];
  for (auto _ : state) {
    for (const float value : values) {
      sohc::format_fixed_to(text, static_cast<double>(value), sohc::dump_field_width,
                            sohc::dump_field_decimals);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// Lays the fields end to end as in a dump, so unlike the two benchmarks above it also pays for
// writing through a large buffer. The buffer is allocated before timing starts.
void dump_with_tool_formatter(benchmark::State& state) {
  const std::vector<float>& values = sample_ohc();
  std::vector<char> text(values.size() * sohc::dump_field_width);
  for (auto _ : state) {
    char* out = text.data();
    for (const float value : values) {
      sohc::put_dump_value(out, value);
      out += sohc::dump_field_width;
    }
    benchmark::DoNotOptimize(text.data());
    // Makes the stores behind the pointer count as observed, so no pass can be skipped as
    // overwritten by the next.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// The baseline for field_statistics: one addition per value, with no test for missing_value.
void plain_double_sum(benchmark::State& state) {
  const std::vector<float>& values = sample_ohc();
  for (auto _ : state) {
    double sum = 0.0;
    for (const float value : values) sum += static_cast<double>(value);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// The sample must hold nx * ny values, since sub_stat gets only a pointer and the two sizes.
void field_statistics(benchmark::State& state) {
  const std::vector<float>& values = sample_ohc();
  sohc::field_stats stats{};
  for (auto _ : state) {
    sohc::sub_stat(sohc::nx, sohc::ny, values.data(), stats.valid_count, stats.outlier_count,
                   stats.std_dev, stats.mean, stats.min_value, stats.max_value,
                   sohc::missing_value);
    benchmark::DoNotOptimize(stats);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

BENCHMARK(dump_with_snprintf);
BENCHMARK(dump_with_general_formatter);
BENCHMARK(dump_with_tool_formatter);
BENCHMARK(plain_double_sum);
BENCHMARK(field_statistics);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
