#pragma once

// Fixed-width integers, size_t and bool for both C and C++ users.

#include "macros.h"

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#endif
