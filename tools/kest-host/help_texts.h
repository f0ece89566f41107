#pragma once

// The --help texts, one per command.

namespace kest_host {

extern const char kMainHelp[];
extern const char kInfoHelp[];
extern const char kRenderHelp[];
extern const char kDemoHelp[];
extern const char kSnapshotHelp[];
extern const char kViewHelp[];
extern const char kAnalyseHelp[];

} // namespace kest_host
