// The AVX2 loops of the net; this file alone is compiled with -mavx2, and
// only on a machine that runs it.
#include "eval/nnue_kernels.h"

#ifdef VARNHOLT_AVX2
#include <immintrin.h>

#include "eval/nnue_file.h"

static_assert(NET_HIDDEN_STEP == 16, "one AVX2 register holds 16 values");

static inline __m256i Load(const int16_t* at) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(at)); }

// The counts a move has (a quiet move 1 and 1, a capture 1 and 2, a castle
// 2 and 2) as fixed loops, which the compiler unrolls; a refresh takes
// the general one.
template <int ADDS, int REMOVES>
static void AccumulateFixed(int16_t* out, const int16_t* base, const int16_t* const* adds,
                            const int16_t* const* removes, int n) {
  for (int i = 0; i < n; i += NET_HIDDEN_STEP) {
    __m256i sum = Load(base + i);
    for (int k = 0; k < ADDS; ++k) sum = _mm256_add_epi16(sum, Load(adds[k] + i));
    for (int k = 0; k < REMOVES; ++k) sum = _mm256_sub_epi16(sum, Load(removes[k] + i));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), sum);
  }
}

void AccumulateAvx2(int16_t* out, const int16_t* base, const int16_t* const* adds, int add_count,
                    const int16_t* const* removes, int remove_count, int n) {
  if (add_count == 1 && remove_count == 1) return AccumulateFixed<1, 1>(out, base, adds, removes, n);
  if (add_count == 1 && remove_count == 2) return AccumulateFixed<1, 2>(out, base, adds, removes, n);
  if (add_count == 2 && remove_count == 2) return AccumulateFixed<2, 2>(out, base, adds, removes, n);
  for (int i = 0; i < n; i += NET_HIDDEN_STEP) {
    __m256i sum = Load(base + i);
    for (int k = 0; k < add_count; ++k) sum = _mm256_add_epi16(sum, Load(adds[k] + i));
    for (int k = 0; k < remove_count; ++k) sum = _mm256_sub_epi16(sum, Load(removes[k] + i));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), sum);
  }
}

static int64_t LaneTotal(__m256i lanes) {
  alignas(32) int32_t values[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), lanes);
  int64_t total = 0;
  for (int32_t v : values) total += v;
  return total;
}

// v * (v * high) and v * (v * low) are at most 255 * 255 * 128 each; a lane
// takes two of each per step, at most 64 steps (1024 values), so the int32
// lanes hold 64 * 2 * 8,323,200 < 2^31 and the half's sum is exact.
static int64_t HalfSum(const int16_t* acc, const int16_t* high, const int16_t* low, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ceiling = _mm256_set1_epi16(NET_QA);
  __m256i high_sum = zero;
  __m256i low_sum = zero;
  for (int i = 0; i < n; i += NET_HIDDEN_STEP) {
    __m256i x = Load(acc + i);
    __m256i v = _mm256_min_epi16(_mm256_max_epi16(x, zero), ceiling);
    __m256i h = _mm256_mullo_epi16(v, Load(high + i));
    __m256i l = _mm256_mullo_epi16(v, Load(low + i));
    high_sum = _mm256_add_epi32(high_sum, _mm256_madd_epi16(v, h));
    low_sum = _mm256_add_epi32(low_sum, _mm256_madd_epi16(v, l));
  }
  return 256 * LaneTotal(high_sum) + LaneTotal(low_sum);
}

int64_t OutputSumAvx2(const int16_t* stm, const int16_t* other, const int16_t* high, const int16_t* low, int n) {
  return HalfSum(stm, high, low, n) + HalfSum(other, high + n, low + n, n);
}
#endif
