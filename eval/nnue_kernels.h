// The net's two inner loops, in plain C++ and in AVX2, on raw rows: the
// accumulator sum and the output layer's sum. Only eval/nnue.cpp and the
// tests of the two paths call them. `n` is a multiple of NET_HIDDEN_STEP;
// rows and accumulators are 32-byte aligned.
#pragma once

#include <cstdint>

// out[i] = base[i] + sum of adds[k][i] - sum of removes[k][i], in int16 with
// wrap-around (so the order of the terms never matters). `out` may be `base`.
void AccumulatePortable(int16_t* out, const int16_t* base, const int16_t* const* adds, int add_count,
                        const int16_t* const* removes, int remove_count, int n);
// Sum over both halves of clamp(x, 0, QA)^2 * weight, exactly, the side to
// move's half against weights[0, n), the other against weights[n, 2n).
int64_t OutputSumPortable(const int16_t* stm, const int16_t* other, const int16_t* weights, int n);

#ifdef VARNHOLT_AVX2
void AccumulateAvx2(int16_t* out, const int16_t* base, const int16_t* const* adds, int add_count,
                    const int16_t* const* removes, int remove_count, int n);
// The output weights split as weight = 256 * high + low, both within
// [-128, 128], so that every product fits the 16-bit multiply.
int64_t OutputSumAvx2(const int16_t* stm, const int16_t* other, const int16_t* high, const int16_t* low, int n);
#endif
