#pragma once

namespace iplug::platform {

// The handle of the loaded plug-in module (HINSTANCE on Windows), recorded by
// the library entry point; null elsewhere and before the module is loaded.
void* ModuleHandle();
void SetModuleHandle(void* handle);

} // namespace iplug::platform
