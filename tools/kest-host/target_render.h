#pragma once

// kest-host render --target-lufs: IN decoded once, rendered in memory as
// often as the target search asks, and the render that meets the target
// written to OUT at the end.

#include <ostream>

#include "render_job.h"

namespace kest_host {

// Prints each pass and the settings chosen to out. Throws UsageError,
// RuntimeFailure, and RuntimeFailure when the target is out of reach (after
// printing the closest pass); OUT is then not written.
RenderReport RunTargetRender(const RenderRequest& request, std::ostream& out);

} // namespace kest_host
