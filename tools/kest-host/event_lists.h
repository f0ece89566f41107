#pragma once

// The event lists kest-host hands to process and flush: parameter values in,
// and an output list that takes whatever the plug-in sends and drops it
// (kest-host reads values back with get_value when it needs them).

#include <vector>

#include <clap/clap.h>

namespace kest_host {

class ParamValueEvents {
public:
  ParamValueEvents();
  ParamValueEvents(const ParamValueEvents&) = delete;
  ParamValueEvents& operator=(const ParamValueEvents&) = delete;

  // value in the host's domain of the parameter, as get_value reports it;
  // cookie as get_info gave it.
  void Add(clap_id id, double value, void* cookie = nullptr);
  void Clear() { mEvents.clear(); }
  const clap_input_events* List() const { return &mList; }

private:
  std::vector<clap_event_param_value> mEvents;
  clap_input_events mList{};
};

class DiscardedOutputEvents {
public:
  DiscardedOutputEvents();
  const clap_output_events* List() const { return &mList; }

private:
  clap_output_events mList{};
};

} // namespace kest_host
