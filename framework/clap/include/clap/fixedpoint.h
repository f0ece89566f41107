#pragma once

#include "private/macros.h"
#include "private/std.h"

// Musical and wall-clock positions travel as 64-bit fixed point with 31
// fractional bits: fixed = round(FACTOR * value).
static const CLAP_CONSTEXPR int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static const CLAP_CONSTEXPR int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
