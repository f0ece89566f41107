/*
 * Decides whether two paths reach one file, first by canonical path, then by device and inode.
 */
#include "file_identity.h"

#include <sys/stat.h>

#include <filesystem>

namespace kest_host {

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code errorA, errorB;
  const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(a), errorA);
  const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(b), errorB);
  if (!errorA && !errorB && canonicalA == canonicalB)
    return true;
  // Inode numbers repeat across devices, so st_dev must match too; a failed stat gives false.
  struct stat statA, statB;
  return stat(a.c_str(), &statA) == 0 && stat(b.c_str(), &statB) == 0 &&
         statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

} // namespace kest_host
