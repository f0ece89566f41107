#pragma once

// A file written under a temporary name in the target's folder and renamed
// over the target only on Commit, so that a failure never leaves a
// half-written target behind (the temporary is removed instead).

#include <string>

namespace kest_host {

class ReplacingFile {
public:
  // Creates the temporary file; throws RuntimeFailure when the folder is not writable.
  explicit ReplacingFile(const std::string& target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The open descriptor of the temporary file. Whoever takes it over closes it.
  int Descriptor() const { return mFd; }
  void DescriptorClosed() { mFd = -1; }
  const std::string& TemporaryPath() const { return mTemporary; }
  const std::string& Target() const { return mTarget; }

  // Closes the descriptor if still open and renames the temporary over the target.
  void Commit();

private:
  std::string mTarget;
  std::string mTemporary;
  int mFd = -1;
  bool mCommitted = false;
};

// Writes all bytes to the file's descriptor. Throws RuntimeFailure.
void WriteAll(ReplacingFile& file, const void* data, size_t size);

} // namespace kest_host
