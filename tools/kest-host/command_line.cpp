/*
 * Turns the argument list into a filled CommandLine in a single pass, followed by a check of the
 * operands. The first word that is not an option names the command, and from then on that command
 * decides which options are accepted. Values are converted and checked for range as they are read.
 * Errors leave as UsageError, with the fields set so far kept in the caller's object.
 */
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "failure.h"

namespace kest_host {

namespace {

// 1048576 frames.
constexpr uint32_t kLargestBlock = 1u << 20;

std::optional<Command> CommandNamed(const std::string& name) {
  if (name == "demo")
    return Command::Demo;
  if (name == "info")
    return Command::Info;
  if (name == "render")
    return Command::Render;
  if (name == "snapshot")
    return Command::Snapshot;
  if (name == "view")
    return Command::View;
  if (name == "analyse")
    return Command::Analyse;
  if (name == "help")
    return Command::Help;
  return std::nullopt;
}

const char* CommandName(Command command) {
  switch (command) {
  case Command::Demo:
    return "demo";
  case Command::Info:
    return "info";
  case Command::Render:
    return "render";
  case Command::Snapshot:
    return "snapshot";
  case Command::View:
    return "view";
  case Command::Analyse:
    return "analyse";
  default:
    return "";
  }
}

// Walks the arguments after the program's name, from left to right. Next does not check for the
// end, so Done has to be tested first, as Value does.
class Arguments {
public:
  Arguments(int argc, const char* const* argv) : mArgs(argv + 1, argv + argc) {}

  bool Done() const { return mIndex >= mArgs.size(); }
  std::string Next() { return mArgs[mIndex++]; }

  // The value of option name, given as "name=value" in arg or as the next argument.
  std::string Value(const std::string& arg, const std::string& name) {
    // Looks only at the character behind the name, so arg must already have matched name through
    // Is. "--block=256" gives "256", and "--block=" gives an empty string. The following argument
    // is taken as it stands, even with a leading dash, which lets "--target-lufs -14" work.
    if (arg.size() > name.size() && arg[name.size()] == '=')
      return arg.substr(name.size() + 1);
    if (Done())
      throw UsageError(name + " needs a value");
    return Next();
  }

private:
  std::vector<std::string> mArgs;
  size_t mIndex = 0;
};

// Matches the bare name or the name followed by "=". A longer option sharing the prefix does not
// match: "--at-peak" has "-" where "--at" would need "=".
bool Is(const std::string& arg, const char* name) {
  const std::string n = name;
  return arg == n ||
         (arg.size() > n.size() && arg.compare(0, n.size(), n) == 0 && arg[n.size()] == '=');
}

uint32_t BlockSize(const std::string& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end pointer must reach the end of the text, otherwise "256k" would pass as 256. A minus
  // sign or a number too large for 32 bits already sets error.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > kLargestBlock)
    throw UsageError("--block expects a whole number of frames from 1 to " +
                     std::to_string(kLargestBlock) + ", got \"" + text + "\"");
  return value;
}

// A decimal number in (low, high], or [low, high] with lowIncluded.
double Number(const std::string& text, const std::string& option, double low, double high,
              bool lowIncluded, const std::string& expected) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", so finiteness is tested separately; a NaN would slip
  // through the range comparisons, which are all false for it. With low 0 and lowIncluded false,
  // as for --scale, 0 is refused and 4 is accepted.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value < low || (value == low && !lowIncluded) || value > high)
    throw UsageError(option + " expects " + expected + ", got \"" + text + "\"");
  return value;
}

AnalysisView ViewNamed(const std::string& text) {
  if (text == "levels")
    return AnalysisView::Levels;
  if (text == "reduction")
    return AnalysisView::Reduction;
  if (text == "spectrum")
    return AnalysisView::Spectrum;
  throw UsageError("--view expects levels, reduction or spectrum, got \"" + text + "\"");
}

StagePair PairNamed(const std::string& text) {
  if (text == "clipper")
    return StagePair::Clipper;
  if (text == "limiter")
    return StagePair::Limiter;
  throw UsageError("--pair expects clipper or limiter, got \"" + text + "\"");
}

} // namespace

void ParseCommandLine(int argc, const char* const* argv, CommandLine& line) {
  Arguments args(argc, argv);
  bool optionsEnded = false;
  std::vector<std::string> operands;

  while (!args.Done()) {
    const std::string arg = args.Next();
    // A lone "-" counts as a word, not as an option. After "--" a name such as "-x.wav" can be
    // given as an operand.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      // Worked out anew for each option, because the command may have been set by the word before.
      // Until one is given the command is Demo, so "--block 256 render" is refused while "render
      // --block 256" is accepted.
      const bool render = line.command == Command::Render;
      const bool snapshot = line.command == Command::Snapshot;
      const bool view = line.command == Command::View;
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "-h" || arg == "--help") {
        // The old command has to be copied before it is overwritten on the next line. Returning
        // here skips the operand checks, so "render --help" works without IN and OUT, and later
        // arguments are not looked at.
        line.helpFor = line.commandGiven ? line.command : Command::Help;
        line.command = Command::Help;
        return;
      } else if (arg == "--version") {
        line.command = Command::Version;
        return;
      } else if (Is(arg, "--plugin")) {
        // Accepted with or without a command, unlike the options below.
        line.modulePath = args.Value(arg, "--plugin");
      } else if ((line.command == Command::Info || line.command == Command::Analyse) &&
                 arg == "--json") {
        line.json = true;
      } else if (render && Is(arg, "--set")) {
        // Repeated --set options add up in the order given, whereas for single values such as
        // --state or --block the last one wins.
        line.render.settings.push_back(args.Value(arg, "--set"));
      } else if (render && Is(arg, "--state")) {
        line.render.loadState = args.Value(arg, "--state");
      } else if (snapshot && Is(arg, "--set")) {
        line.snapshot.settings.push_back(args.Value(arg, "--set"));
      } else if (snapshot && Is(arg, "--state")) {
        line.snapshot.loadState = args.Value(arg, "--state");
      } else if (snapshot && Is(arg, "--view")) {
        line.snapshot.view = ViewNamed(args.Value(arg, "--view"));
      } else if (snapshot && Is(arg, "--pair")) {
        line.snapshot.pair = PairNamed(args.Value(arg, "--pair"));
      } else if (snapshot && arg == "--at-peak") {
        line.snapshot.atPeak = true;
      } else if (snapshot && arg == "--hold") {
        line.snapshot.hold = true;
      } else if (snapshot && Is(arg, "--scale")) {
        line.snapshot.scale = Number(args.Value(arg, "--scale"), "--scale", 0.0, 4.0, false,
                                     "a scale above 0, up to 4");
      } else if (snapshot && Is(arg, "--at")) {
        line.snapshot.atSeconds =
            Number(args.Value(arg, "--at"), "--at", 0.0, 1e9, true, "a time in seconds, 0 or more");
      } else if (view && Is(arg, "--set")) {
        line.view.settings.push_back(args.Value(arg, "--set"));
      } else if (view && Is(arg, "--state")) {
        line.view.loadState = args.Value(arg, "--state");
      } else if (view && Is(arg, "--scale")) {
        line.view.scale = Number(args.Value(arg, "--scale"), "--scale", 0.0, 4.0, false,
                                 "a scale above 0, up to 4");
      } else if (view && Is(arg, "--out")) {
        line.view.output = args.Value(arg, "--out");
      } else if (view && arg == "--loop") {
        line.view.loop = true;
      } else if (render && Is(arg, "--save-state")) {
        line.render.saveState = args.Value(arg, "--save-state");
      } else if (render && Is(arg, "--target-lufs")) {
        line.render.targetLufs = Number(args.Value(arg, "--target-lufs"), "--target-lufs", -70.0,
                                        0.0, true, "a loudness in LUFS from -70 to 0");
      } else if (render && Is(arg, "--max-true-peak")) {
        line.render.maxTruePeakDbtp = Number(args.Value(arg, "--max-true-peak"), "--max-true-peak",
                                             -40.0, 0.0, true, "a level in dBTP from -40 to 0");
      } else if (render && Is(arg, "--block")) {
        line.render.blockSize = BlockSize(args.Value(arg, "--block"));
      } else if (render && arg == "--float32") {
        line.render.float32 = true;
      } else if (render && arg == "--no-progress") {
        line.render.progress = false;
      } else {
        throw UsageError(
            "unknown option " + arg +
            (line.commandGiven ? std::string(" for ") + CommandName(line.command) : std::string()));
      }
      continue;
    }
    // Only the first word is looked up as a command; later ones are operands, even if they spell a
    // command's name. On an unknown word line.command stays Demo and commandGiven stays false.
    if (!line.commandGiven) {
      const std::optional<Command> command = CommandNamed(arg);
      if (!command)
        throw UsageError("unknown command \"" + arg + "\"");
      line.command = *command;
      line.commandGiven = true;
      continue;
    }
    operands.push_back(arg);
  }

  // Operand counts can be judged only now, since options and operands may be mixed in any order.
  // The help case is reached by the word "help", as the --help option has already returned.
  switch (line.command) {
  case Command::Help:
    if (operands.size() > 1)
      throw UsageError("help takes one command name");
    if (operands.empty()) {
      line.helpFor = Command::Help;
    } else {
      const std::optional<Command> topic = CommandNamed(operands[0]);
      if (!topic)
        throw UsageError("unknown command \"" + operands[0] + "\"");
      line.helpFor = *topic;
    }
    break;
  case Command::Render:
    if (operands.size() != 2)
      throw UsageError("render needs IN and OUT");
    line.render.input = operands[0];
    line.render.output = operands[1];
    // Tested after the loop so that the two options may come in either order.
    if (line.render.maxTruePeakDbtp && !line.render.targetLufs)
      throw UsageError("--max-true-peak needs --target-lufs");
    break;
  case Command::Analyse:
    if (operands.empty())
      throw UsageError("analyse needs at least one FILE");
    line.files = operands;
    break;
  case Command::Snapshot:
    if (operands.size() != 2)
      throw UsageError("snapshot needs IN and OUT.png");
    line.snapshot.input = operands[0];
    line.snapshot.output = operands[1];
    break;
  case Command::View:
    if (operands.size() != 1)
      throw UsageError("view needs IN, and only IN");
    line.view.input = operands[0];
    break;
  // Demo and Info arrive here; --version returned from within the loop.
  default:
    if (!operands.empty())
      throw UsageError(std::string(CommandName(line.command)) + " takes no file, got \"" +
                       operands[0] + "\"");
  }
}

} // namespace kest_host
