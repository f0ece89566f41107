// The bridge from a host's process call to the block callback: transport,
// the events in and out through the rings, and 32-bit buffers converted to
// and from the doubles the block callback takes.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/plug/iplug_clap.h"
#include "framework/plug/scoped_denormals.h"

namespace iplug {

void IPlugCLAP::ProcessBlock(sample** inputs, sample** outputs, int nFrames) {
  for (int c = 0; c < 2; ++c)
    if (outputs[c] != inputs[c])
      std::memcpy(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
}

void IPlugCLAP::ProcessInputEvents(const clap_input_events* in) {
  if (!in || !in->size || !in->get)
    return;
  const uint32_t count = in->size(in);
  for (uint32_t i = 0; i < count; ++i) {
    const clap_event_header* header = in->get(in, i);
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
      continue;
    if (header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value))
      continue; // notes and MIDI would go to MIDI handling, which nothing here uses
    const auto* event = reinterpret_cast<const clap_event_param_value*>(header);
    if (event->param_id >= static_cast<uint32_t>(NParams()) || std::isnan(event->value))
      continue;
    IParam* param = GetParam(static_cast<int>(event->param_id));
    const bool normalized = param->Type() != IParam::kTypeBool;
    const double real = normalized ? param->FromNormalized(event->value) : event->value;
    param->Set(param->Constrain(real));
    mParamsFromHost.Push({static_cast<int>(event->param_id), event->value, normalized});
  }
}

void IPlugCLAP::ProcessOutputEvents(const clap_output_events* out) {
  ParamToHost entry;
  while (mParamsToHost.Pop(entry)) {
    if (!out || !out->try_push)
      continue;
    if (entry.kind == ParamToHost::Kind::kValue) {
      const IParam* param = GetParam(entry.idx);
      clap_event_param_value event;
      std::memset(&event, 0, sizeof event);
      event.header.size = sizeof event;
      event.header.time = 0;
      event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
      event.header.type = CLAP_EVENT_PARAM_VALUE;
      event.header.flags = 0;
      event.param_id = static_cast<clap_id>(entry.idx);
      event.cookie = nullptr;
      event.note_id = -1;
      event.port_index = -1;
      event.channel = -1;
      event.key = -1;
      event.value =
          param->Type() == IParam::kTypeBool ? entry.value : param->ToNormalized(entry.value);
      out->try_push(out, &event.header);
    } else {
      clap_event_param_gesture event;
      std::memset(&event, 0, sizeof event);
      event.header.size = sizeof event;
      event.header.time = 0;
      event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
      event.header.type = entry.kind == ParamToHost::Kind::kBeginGesture
                              ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                              : CLAP_EVENT_PARAM_GESTURE_END;
      event.header.flags = 0;
      event.param_id = static_cast<clap_id>(entry.idx);
      out->try_push(out, &event.header);
    }
  }
}

clap_process_status IPlugCLAP::Process(const clap_process* process) noexcept {
  if (!process || !mActive || mBlockSize <= 0)
    return CLAP_PROCESS_ERROR;
  const ScopedDenormals denormals;

  if (const clap_event_transport* transport = process->transport) {
    // The playing bit is all that anything here reads of the transport.
    mTransportPlaying = (transport->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
  }

  ProcessInputEvents(process->in_events);

  auto countChannels = [](const clap_audio_buffer* buffers, uint32_t count) {
    uint32_t channels = 0;
    for (uint32_t i = 0; buffers && i < count; ++i)
      if (buffers[i].data32 || buffers[i].data64)
        channels += buffers[i].channel_count;
    return static_cast<int>(std::min<uint32_t>(channels, 2));
  };
  mInChansConnected = countChannels(process->audio_inputs, process->audio_inputs_count);
  mOutChansConnected = countChannels(process->audio_outputs, process->audio_outputs_count);

  const clap_audio_buffer* first = nullptr;
  if (process->audio_inputs_count > 0 && process->audio_inputs)
    first = &process->audio_inputs[0];
  else if (process->audio_outputs_count > 0 && process->audio_outputs)
    first = &process->audio_outputs[0];
  const bool use64 = first && first->data64;

  // A host that passes more frames than it promised at activate still gets
  // its audio processed, in pieces that fit the scratch buffers. A call of
  // 0 frames still makes one block call: the block's parameter and reset
  // work does not depend on frames.
  const uint32_t frames = process->frames_count;
  uint32_t offset = 0;
  do {
    const uint32_t chunk = std::min<uint32_t>(frames - offset, static_cast<uint32_t>(mBlockSize));
    ProcessChunk(process, offset, chunk, use64);
    offset += chunk;
  } while (offset < frames);

  ProcessOutputEvents(process->out_events);

  return mHostHasTail ? CLAP_PROCESS_TAIL : CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
}

void IPlugCLAP::ProcessChunk(const clap_process* process, uint32_t offset, uint32_t frames,
                             bool use64) {
  // An unconnected input reads zeros, even after it carried converted samples.
  for (int c = mInChansConnected; c < 2; ++c) {
    if (mScratchInDirty[c]) {
      std::fill(mScratch[c].begin(), mScratch[c].end(), 0.0);
      mScratchInDirty[c] = false;
    }
  }
  sample* inputs[2] = {mScratch[0].data(), mScratch[1].data()};
  sample* outputs[2] = {mScratch[2].data(), mScratch[3].data()};
  float* outputs32[2] = {nullptr, nullptr};

  // Walk the ports' channels in order, the first two of each direction.
  auto forEachChannel = [](const clap_audio_buffer* buffers, uint32_t count, int limit, auto&& fn) {
    int c = 0;
    for (uint32_t b = 0; buffers && b < count && c < limit; ++b) {
      const clap_audio_buffer& buffer = buffers[b];
      if (!buffer.data32 && !buffer.data64)
        continue;
      for (uint32_t i = 0; i < buffer.channel_count && c < limit; ++i, ++c)
        fn(c, buffer.data32 ? buffer.data32[i] : nullptr,
           buffer.data64 ? buffer.data64[i] : nullptr);
    }
  };

  forEachChannel(process->audio_inputs, process->audio_inputs_count, mInChansConnected,
                 [&](int c, float* d32, double* d64) {
                   if (use64 && d64) {
                     inputs[c] = d64 + offset;
                   } else if (d32) {
                     // Through plain pointers: indexed as d32[offset + s],
                     // the 32-bit index may wrap, and the loop is not
                     // turned into vector conversions.
                     const float* source = d32 + offset;
                     double* scratch = mScratch[c].data();
                     for (uint32_t s = 0; s < frames; ++s)
                       scratch[s] = static_cast<double>(source[s]);
                     mScratchInDirty[c] = true;
                   } else {
                     std::fill_n(mScratch[c].begin(), frames, 0.0);
                   }
                 });
  forEachChannel(process->audio_outputs, process->audio_outputs_count, mOutChansConnected,
                 [&](int c, float* d32, double* d64) {
                   if (use64 && d64)
                     outputs[c] = d64 + offset;
                   else if (d32)
                     outputs32[c] = d32 + offset;
                 });

  ProcessBlock(inputs, outputs, static_cast<int>(frames));

  for (int c = 0; c < 2; ++c)
    if (outputs32[c])
      for (uint32_t s = 0; s < frames; ++s)
        outputs32[c][s] = static_cast<float>(outputs[c][s]);
}

} // namespace iplug
