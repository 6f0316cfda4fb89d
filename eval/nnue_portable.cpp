// The net's loops in plain C++: the reference the vector code is held to,
// and the code of machines without AVX2.
#include <algorithm>

#include "eval/nnue_file.h"
#include "eval/nnue_kernels.h"

void AccumulatePortable(int16_t* out, const int16_t* base, const int16_t* const* adds, int add_count,
                        const int16_t* const* removes, int remove_count, int n) {
  for (int i = 0; i < n; ++i) {
    int sum = base[i];
    for (int k = 0; k < add_count; ++k) sum += adds[k][i];
    for (int k = 0; k < remove_count; ++k) sum -= removes[k][i];
    // The conversion wraps (C++20), as the vector adds do.
    out[i] = static_cast<int16_t>(sum);
  }
}

int64_t OutputSumPortable(const int16_t* stm, const int16_t* other, const int16_t* weights, int n) {
  const int16_t* halves[2] = {stm, other};
  int64_t sum = 0;
  for (int h = 0; h < 2; ++h)
    for (int i = 0; i < n; ++i) {
      int v = std::clamp(static_cast<int>(halves[h][i]), 0, NET_QA);
      sum += static_cast<int64_t>(v * v) * weights[h * n + i];
    }
  return sum;
}
