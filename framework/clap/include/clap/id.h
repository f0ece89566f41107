#pragma once

#include "private/macros.h"
#include "private/std.h"

// Identifier of a parameter, port, timer, configuration, ...
typedef uint32_t clap_id;

static const CLAP_CONSTEXPR clap_id CLAP_INVALID_ID = UINT32_MAX;
