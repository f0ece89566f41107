/*
 * Copies parameter events from the CLAP push callback into a ring, from which Pop takes them in
 * order. Two counters run freely and are masked only to find a slot, so equal counters mean empty
 * and a difference of kCapacity means full.
 */
#include "output_param_events.h"

namespace kest_host {

OutputParamEvents::OutputParamEvents() {
  mList.ctx = this;
  mList.try_push = [](const clap_output_events* list, const clap_event_header* header) noexcept {
    return static_cast<OutputParamEvents*>(list->ctx)->Push(header);
  };
}

bool OutputParamEvents::Push(const clap_event_header* header) {
  if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
    return true;
  ParamChange change;
  change.type = header->type;
  // The size is checked before the cast, so a truncated event is never read past its end.
  if (header->type == CLAP_EVENT_PARAM_VALUE && header->size >= sizeof(clap_event_param_value)) {
    const auto* event = reinterpret_cast<const clap_event_param_value*>(header);
    change.paramId = event->param_id;
    change.value = event->value;
  } else if ((header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
              header->type == CLAP_EVENT_PARAM_GESTURE_END) &&
             header->size >= sizeof(clap_event_param_gesture)) {
    change.paramId = reinterpret_cast<const clap_event_param_gesture*>(header)->param_id;
  } else {
    return true;
  }
  const uint32_t written = mWritten.load(std::memory_order_relaxed);
  // Unsigned subtraction survives counter wrap: written 5 and read 4294967295 give 6 queued.
  if (written - mRead.load(std::memory_order_acquire) >= kCapacity)
    return false;
  mChanges[written & (kCapacity - 1)] = change;
  // Published after the slot is filled, so Pop cannot see a half-written change.
  mWritten.store(written + 1, std::memory_order_release);
  return true;
}

bool OutputParamEvents::Pop(ParamChange& change) {
  const uint32_t read = mRead.load(std::memory_order_relaxed);
  if (read == mWritten.load(std::memory_order_acquire))
    return false;
  change = mChanges[read & (kCapacity - 1)];
  mRead.store(read + 1, std::memory_order_release);
  return true;
}

} // namespace kest_host
