#pragma once

#include <string>

namespace kest_host {

// Whether two paths name the same file: the same canonical path (through
// symbolic links, "." and "..") or, for files that exist, the same inode
// (hard links).
bool SameFile(const std::string& a, const std::string& b);

} // namespace kest_host
