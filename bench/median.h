/* The figure the benchmarks print for a set of runs. */
#ifndef HINTOR_BENCH_MEDIAN_H
#define HINTOR_BENCH_MEDIAN_H

#include <algorithm>
#include <vector>

/* The median of the runs that have the figure (negative means none); -1 when none has it. */
inline double bench_median(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }),
               values.end());
  if (values.empty())
    return -1;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

#endif
