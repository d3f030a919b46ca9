// A benchmark's time beside its floor: the plain memory traffic that its work can never go
// below, timed in the same run on the same core, and the ratio of the two. The ratio is
// what to watch: it cancels most of the machine's speed and of the noise of a shared one.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bench {

// Runs the benchmark's loop over `work`, then `floor` as many times, and reports both per
// iteration (own_ns, floor_ns) and own / floor (ratio).
template <class Work, class Floor>
void run_against_floor(benchmark::State& state, Work work, Floor floor) {
  using Clock = std::chrono::steady_clock;
  const auto own_start = Clock::now();
  for (auto _ : state) work();
  const auto own = Clock::now() - own_start;
  const auto iterations = state.iterations();
  const auto floor_start = Clock::now();
  for (benchmark::IterationCount i = 0; i < iterations; ++i) floor();
  const auto floor_time = Clock::now() - floor_start;

  const double own_ns =
      std::chrono::duration<double, std::nano>(own).count() / static_cast<double>(iterations);
  const double floor_ns = std::chrono::duration<double, std::nano>(floor_time).count() /
                          static_cast<double>(iterations);
  state.counters["own_ns"] = own_ns;
  state.counters["floor_ns"] = floor_ns;
  state.counters["ratio"] = floor_ns > 0 ? own_ns / floor_ns : 0.0;
}

// Writes `size` bytes at `target` once, as plainly as the machine can.
inline void write_bytes(std::uint8_t* target, std::size_t size, std::uint8_t value) {
  benchmark::DoNotOptimize(target);
  std::memset(target, value, size);
  benchmark::ClobberMemory();
}

// Reads `size` bytes at `source` once.
inline void read_bytes(const std::uint8_t* source, std::size_t size) {
  benchmark::DoNotOptimize(source);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += source[i];
  benchmark::DoNotOptimize(sum);
}

}  // namespace bench
