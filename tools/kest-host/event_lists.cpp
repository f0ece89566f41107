/*
 * Builds CLAP event lists as C structs whose captureless callbacks find their object through ctx:
 * one stores parameter values, the other accepts and drops events.
 */
#include "event_lists.h"

namespace kest_host {

ParamValueEvents::ParamValueEvents() {
  mList.ctx = this;
  mList.size = [](const clap_input_events* list) noexcept {
    return static_cast<uint32_t>(static_cast<const ParamValueEvents*>(list->ctx)->mEvents.size());
  };
  mList.get = [](const clap_input_events* list,
                 uint32_t index) noexcept -> const clap_event_header* {
    const auto& events = static_cast<const ParamValueEvents*>(list->ctx)->mEvents;
    return index < events.size() ? &events[index].header : nullptr;
  };
}

void ParamValueEvents::Add(clap_id id, double value, void* cookie) {
  clap_event_param_value event{};
  event.header.size = sizeof event;
  // Time 0 is the block's first frame; with equal times, insertion order satisfies CLAP's sorting
  // rule.
  event.header.time = 0;
  event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  event.header.type = CLAP_EVENT_PARAM_VALUE;
  event.header.flags = 0;
  event.param_id = id;
  event.cookie = cookie;
  // The -1 wildcards address the whole parameter, not one note or channel.
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  // May reallocate, so headers got earlier become invalid.
  mEvents.push_back(event);
}

DiscardedOutputEvents::DiscardedOutputEvents() {
  mList.ctx = this;
  mList.try_push = [](const clap_output_events*, const clap_event_header*) noexcept {
    return true;
  };
}

} // namespace kest_host
