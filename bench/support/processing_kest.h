#pragma once

// A Kest instance made in this process as a host loads one: initialised,
// active and processing at the editor programme's rate and block, and taken
// down in the reverse order.

#include <clap/clap.h>

#include <memory>

#include "editor_programme.h"
#include "plugin/kest.h"

namespace kest::bench {

class ProcessingKest {
public:
  explicit ProcessingKest(const clap_host* host)
      : mKest(std::make_unique<kest::Kest>(nullptr, host)), mPlugin(mKest->GetClapPlugin()) {
    mPlugin->init(mPlugin);
    mPlugin->activate(mPlugin, EditorProgramme::kSampleRate, 1, EditorProgramme::kBlock);
    mPlugin->start_processing(mPlugin);
  }
  ~ProcessingKest() {
    mPlugin->stop_processing(mPlugin);
    mPlugin->deactivate(mPlugin);
    mPlugin->destroy(mPlugin);
    mKest.release(); // destroy deleted it
  }
  ProcessingKest(const ProcessingKest&) = delete;
  ProcessingKest& operator=(const ProcessingKest&) = delete;

  kest::Kest* Instance() const { return mKest.get(); }
  const clap_plugin* Plugin() const { return mPlugin; }

private:
  std::unique_ptr<kest::Kest> mKest;
  const clap_plugin* mPlugin;
};

} // namespace kest::bench
