/*
 * Finds a file built into the module by upper-casing its name, choosing the resource type from its
 * extension and returning a view of the resource's own bytes. Nothing is copied, and a lookup that
 * fails gives an empty span.
 */
#include "framework/platform/resources.h"

#include <windows.h>

#include <cctype>

#include "framework/platform/module_handle.h"

namespace iplug::platform {

namespace {

// Lowers only s, so suffix must be passed in lower case.
bool EndsWith(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size())
    return false;
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
      return false;
  return true;
}

} // namespace

std::span<const std::uint8_t> FindEmbeddedResource(std::string_view fileName) {
  // Resource names are stored upper-case; file names here are ASCII.
  wchar_t name[MAX_PATH];
  // The longest name taken is MAX_PATH - 1 characters, which leaves room for the terminator.
  if (fileName.empty() || fileName.size() >= MAX_PATH)
    return {};
  for (std::size_t i = 0; i < fileName.size(); ++i)
    name[i] = static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(fileName[i])));
  name[fileName.size()] = L'\0';
  const wchar_t* type = EndsWith(fileName, ".png")   ? L"PNG"
                        : EndsWith(fileName, ".ttf") ? L"TTF"
                                                     : MAKEINTRESOURCEW(10); // RT_RCDATA
  HMODULE module = static_cast<HMODULE>(ModuleHandle());
  if (!module)
    module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, type);
  if (!info)
    return {};
  HGLOBAL handle = LoadResource(module, info);
  const DWORD size = SizeofResource(module, info);
  // LockResource only yields a pointer, so there is no unlock to pair with it.
  const void* data = handle ? LockResource(handle) : nullptr;
  if (!data || size == 0)
    return {};
  return {static_cast<const std::uint8_t*>(data), size};
}

} // namespace iplug::platform
