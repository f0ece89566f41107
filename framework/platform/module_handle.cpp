/*
 * Stores one module-wide pointer that reads as null until SetModuleHandle has run.
 */
#include "framework/platform/module_handle.h"

namespace iplug::platform {

namespace {
void* g_module_handle = nullptr;
}

void* ModuleHandle() {
  return g_module_handle;
}
void SetModuleHandle(void* handle) {
  g_module_handle = handle;
}

} // namespace iplug::platform
