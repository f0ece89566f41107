#pragma once

// Everything of the CLAP 1.2.10 ABI that this tree declares.

#include "entry.h"

#include "factory/plugin-factory.h"

#include "host.h"
#include "plugin-features.h"
#include "plugin.h"

#include "ext/audio-ports-config.h"
#include "ext/audio-ports.h"
#include "ext/gui.h"
#include "ext/latency.h"
#include "ext/log.h"
#include "ext/params.h"
#include "ext/posix-fd-support.h"
#include "ext/render.h"
#include "ext/state.h"
#include "ext/tail.h"
#include "ext/thread-check.h"
#include "ext/timer-support.h"
#include "ext/track-info.h"
