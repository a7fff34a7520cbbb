// The figure every benchmark reports from its rounds.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The middle value (the upper of the two middle ones); 0 for no values.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
