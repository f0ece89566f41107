#pragma once

// The few lines kest-host prints after a render.

#include <ostream>

#include "render_job.h"

namespace kest_host {

void PrintRenderSummary(std::ostream& out, const RenderReport& report);

} // namespace kest_host
