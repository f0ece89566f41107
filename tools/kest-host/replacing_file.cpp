/*
 * Implements the write, close, rename sequence behind ReplacingFile. The constructor creates the
 * temporary, WriteAll or another user of the descriptor fills it, and Commit puts it in place.
 * Until mCommitted is set, the destructor treats the temporary as abandoned, so an exception
 * anywhere in between cleans up by itself.
 */
#include "replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "failure.h"

namespace kest_host {

namespace {

std::string Reason() {
  return std::strerror(errno);
}

} // namespace

ReplacingFile::ReplacingFile(const std::string& target) : mTarget(target) {
  const std::filesystem::path path(target);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // A hidden name beside the target, so the rename stays on one file system.
  std::string hidden = path.filename().string();
  // For the target "out.wav" the pattern becomes ".out.wav.kest-XXXXXX".
  hidden.insert(hidden.begin(), '.');
  hidden.append(".kest-XXXXXX");
  const std::string pattern = (folder / hidden).string();
  // mkstemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  mFd = mkstemp(name.data());
  if (mFd < 0)
    throw RuntimeFailure("cannot write " + target + ": " + Reason());
  mTemporary = name.data();
  // mkstemp makes the file private; the result gets the usual permissions.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, hence the immediate restore. A mask of 022 gives 0644
  // below.
  umask(mask);
  fchmod(mFd, 0666 & ~mask);
}

ReplacingFile::~ReplacingFile() {
  if (mFd >= 0)
    close(mFd);
  if (!mCommitted)
    unlink(mTemporary.c_str());
}

void ReplacingFile::Commit() {
  if (mFd >= 0) {
    const int result = close(mFd);
    // Cleared before the result is checked, so the destructor cannot close the same descriptor
    // again when this throws.
    mFd = -1;
    if (result != 0)
      throw RuntimeFailure("cannot write " + mTarget + ": " + Reason());
  }
  if (std::rename(mTemporary.c_str(), mTarget.c_str()) != 0)
    throw RuntimeFailure("cannot write " + mTarget + ": " + Reason());
  mCommitted = true;
}

void WriteAll(ReplacingFile& file, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  // write may accept only part of the data, so the loop advances by what was taken; an interrupted
  // call is simply repeated.
  while (size > 0) {
    const ssize_t written = write(file.Descriptor(), bytes, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      throw RuntimeFailure("cannot write " + file.Target() + ": " + Reason());
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

} // namespace kest_host
