#pragma once

// Everything of the CLAP 1.2.10 ABI that this tree declares.

#include "entry.h"

#include "factory/plugin-factory.h"

#include "plugin.h"
#include "plugin-features.h"
#include "host.h"

#include "ext/params.h"
