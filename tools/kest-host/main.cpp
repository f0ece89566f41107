// kest-host: a command-line CLAP host for Kest and other CLAP effects.

#include <cstdio>
#include <exception>
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "failure.h"
#include "help_texts.h"
#include "kest_version.h"

namespace {

// Exit statuses that main sets itself; what a Run function returns is passed on unchanged.
constexpr int kSuccess = 0;
constexpr int kRuntimeFailure = 1;
constexpr int kBadUsage = 2;

// Help and Version have no case of their own and fall to the main help, as a command added without
// a case would.
const char* HelpFor(kest_host::Command command) {
  switch (command) {
  case kest_host::Command::Info:
    return kest_host::kInfoHelp;
  case kest_host::Command::Render:
    return kest_host::kRenderHelp;
  case kest_host::Command::Demo:
    return kest_host::kDemoHelp;
  case kest_host::Command::Snapshot:
    return kest_host::kSnapshotHelp;
  case kest_host::Command::View:
    return kest_host::kViewHelp;
  case kest_host::Command::Analyse:
    return kest_host::kAnalyseHelp;
  default:
    return kest_host::kMainHelp;
  }
}

// Keep the cases in step with HelpFor: this is the command line that error messages tell the user
// to type for the same text.
const char* HelpName(kest_host::Command command) {
  switch (command) {
  case kest_host::Command::Info:
    return "kest-host info --help";
  case kest_host::Command::Render:
    return "kest-host render --help";
  case kest_host::Command::Demo:
    return "kest-host demo --help";
  case kest_host::Command::Snapshot:
    return "kest-host snapshot --help";
  case kest_host::Command::View:
    return "kest-host view --help";
  case kest_host::Command::Analyse:
    return "kest-host analyse --help";
  default:
    return "kest-host --help";
  }
}

} // namespace

int main(int argc, char** argv) {
  using namespace kest_host;
  // Declared outside the try, so that the UsageError handler can still read what ParseCommandLine
  // had stored before it threw.
  CommandLine line;
  try {
    ParseCommandLine(argc, argv, line);
    switch (line.command) {
    case Command::Help:
      std::cout << HelpFor(line.helpFor);
      return kSuccess;
    case Command::Version:
      std::cout << "kest-host " KEST_VERSION_STRING "\n";
      return kSuccess;
    case Command::Info:
      return RunInfo(line);
    case Command::Render:
      return RunRender(line);
    case Command::Demo:
      return RunDemo(line);
    case Command::Snapshot:
      return RunSnapshot(line);
    case Command::View:
      return RunView(line);
    case Command::Analyse:
      return RunAnalyse(line);
    }
  } catch (const UsageError& error) {
    // Standard output is flushed first, so that text already printed comes before the message when
    // both streams go to one terminal.
    std::cout.flush();
    // Once a command was recognised, the hint names its own help, such as 'kest-host render
    // --help'; otherwise it names the main help.
    std::cerr << "kest-host: " << error.what() << "\nSee '"
              << HelpName(line.commandGiven ? line.command : Command::Help) << "'.\n";
    return kBadUsage;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "kest-host: " << error.what() << '\n';
    return kRuntimeFailure;
  }
  // Reached only when the command matches no case above.
  return kSuccess;
}
