#pragma once

// The output event list a host hands to process: the plug-in reports there
// what its editor changed (values and the gestures around them). The events
// are copied into a fixed single-producer, single-consumer ring, so that the
// list may be filled on the audio thread without allocating or locking and
// read on the main thread; when the ring is full the new event is refused.
// Events of other kinds are accepted and dropped.

#include <array>
#include <atomic>
#include <cstdint>

#include <clap/clap.h>

namespace kest_host {

struct ParamChange {
  uint16_t type = 0; // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
  clap_id paramId = 0;
  double value = 0.0; // with CLAP_EVENT_PARAM_VALUE
};

class OutputParamEvents {
public:
  OutputParamEvents();
  OutputParamEvents(const OutputParamEvents&) = delete;
  OutputParamEvents& operator=(const OutputParamEvents&) = delete;

  const clap_output_events* List() const { return &mList; }
  // [consumer] The oldest change not yet taken; false when there is none.
  bool Pop(ParamChange& change);

private:
  bool Push(const clap_event_header* header);

  static constexpr uint32_t kCapacity = 1024;
  static_assert((kCapacity & (kCapacity - 1)) == 0, "indexed with a mask");
  clap_output_events mList{};
  std::array<ParamChange, kCapacity> mChanges{};
  std::atomic<uint32_t> mWritten{0}, mRead{0};
};

} // namespace kest_host
