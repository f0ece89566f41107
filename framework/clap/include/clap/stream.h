#pragma once

#include "private/macros.h"
#include "private/std.h"

#ifdef __cplusplus
extern "C" {
#endif

// Byte streams for state. A call may move fewer bytes than asked: loop.

typedef struct clap_istream {
  void* ctx; // the stream's own

  // Bytes read; 0 at the end, -1 on error.
  int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
  void* ctx; // the stream's own

  // Bytes written; -1 on error.
  int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

#ifdef __cplusplus
}
#endif
