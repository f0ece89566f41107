/*
 * Holds the help pages as raw string literals: one for the program and one each for info, render,
 * demo, snapshot, view and analyse. Line breaks and quotes stay as written, the text starts right
 * after the opening parenthesis so that no blank line comes first, and each page ends in a
 * newline. A closing parenthesis directly followed by a double quote would end a literal early, so
 * no page may contain that pair. Const arrays at namespace scope are private to their file unless
 * an earlier declaration says extern, so the header must be included before them.
 */
#include "help_texts.h"

namespace kest_host {

// The exit codes follow the two exception types in failure.h: UsageError maps to 2 and
// RuntimeFailure to 1. The module search is given in full only here; the pages that offer --plugin
// shorten it to the folder beside kest-host, so a change to the search starts with this text. A
// new command needs a line in this list as well as a page of its own.
const char kMainHelp[] = R"(Usage: kest-host [--plugin PATH] [COMMAND] [ARGUMENTS]

A command-line CLAP host. It loads a .clap module (Kest.clap beside
kest-host, or in ../lib/clap/ from kest-host's folder as the package installs
it, unless --plugin names another) and hosts the module's first plug-in.

Commands:
  demo      synthesise a 10 s drum-and-bass programme, render it with the
            default settings, write kest-demo-in.wav and kest-demo-out.wav
            (what kest-host does without a command)
  render    render an audio file through the plug-in, or master it to a
            loudness target (--target-lufs)
  snapshot  play an audio file through the plug-in with its editor open and
            write a picture of the editor to a PNG file (needs an X display)
  view      play an audio file through the plug-in in real time with its
            editor open in a window, where its dials can be turned (needs an
            X display)
  analyse   measure audio files as a delivery check does: loudness,
            loudness range, sample and true peak (no plug-in involved)
  info      describe the plug-in: descriptor, ports, configurations, parameters
  help      this text, or "kest-host help COMMAND"

Options:
  --plugin PATH   the .clap module to load
  -h, --help      this text; "kest-host COMMAND --help" describes a command
  --version       kest-host's version

Exit codes: 0 success, 1 failure while running, 2 bad usage.
)";

// A CLAP parameter has two forms, the number a host passes in events and the text the plug-in
// makes of it, so the page promises both. ParamValueEvents::Add takes the number, while --set on
// the other pages takes the text, such as "-6 dB". The names info prints are the ones --set
// expects.
const char kInfoHelp[] = R"(Usage: kest-host info [--json] [--plugin PATH]

Describes the plug-in as it presents itself through CLAP: its descriptor and
features, the extensions it offers, latency and tail, its audio ports and port
configurations, and every parameter with its range, default and current value,
both as the plug-in prints them and as the host sees them.

Options:
  --json          one JSON object instead of tables
  --plugin PATH   the .clap module to load (default: Kest.clap beside kest-host)
  -h, --help      this text
)";

// The order of steps is part of what this page promises. State is loaded before --set, so a state
// holding In Gain 0 with --set "In Gain=-6" renders at -6. OUT gets its name only in the final
// rename, so a render that fails earlier leaves no partial OUT. Giving IN as OUT is bad usage,
// code 2, not a failure while running; SameFile also recognises a hard link to IN. With
// --target-lufs -14 and the 0.1 LU tolerance, a pass from -14.1 to -13.9 meets the loudness.
const char kRenderHelp[] = R"(Usage: kest-host render IN OUT [OPTIONS]

Renders the audio file IN through the plug-in into OUT, at IN's sample rate,
with the transport playing, in blocks of a fixed size. IN may be any file
libsndfile reads (WAV, FLAC, AIFF, Ogg, ...), mono or stereo.

OUT's extension chooses its format: .wav, .flac, .aiff or .aif, .ogg (Vorbis),
.caf and .w64 write that kind of file, with IN's sample format where it holds
it and the nearest it holds otherwise (24-bit in FLAC for floating-point IN);
the summary says when OUT's format differs from IN's. With any other extension
OUT is written in IN's format. OUT is written under a temporary name that is
renamed to OUT at the end, so a failed render leaves no partial OUT; OUT may
never be IN.

Options:
  --set NAME=VALUE   set a parameter before rendering; NAME as the plug-in
                     names it ("In Gain"), VALUE as the plug-in reads it
                     ("-6", "-6 dB", "on"); may be repeated
  --state FILE       load the plug-in's saved state from FILE first
                     (--set applies after it)
  --save-state FILE  write the plug-in's state to FILE after the render
  --block N          frames per process call (default 512)
  --float32          process 32-bit samples (default 64-bit)
  --no-progress      no progress bar
  --plugin PATH      the .clap module to load (default: Kest.clap beside kest-host)
  -h, --help         this text

A progress bar is shown on standard error when it is a terminal and the file
is longer than a few seconds. At the end kest-host prints the input and output
sample peaks, the output's true peak and integrated loudness (measured by
kest-host, BS.1770; the true peak 8x oversampled below 96 kHz, 4x below
192 kHz, 2x above), the duration and the speed as a multiple of real time. The
true peak shows what lies between the samples: a limiter that holds the sample
peak to -1 dBFS may leave true peaks above 0 dBTP. It is read within a few
hundredths of a dB of an ideal reconstruction, hard-clipped material included,
erring high rather than low.

Mastering to a loudness target:
  --target-lufs L    find the In Gain that makes OUT's integrated loudness L
                     (within 0.1 LU), with the other settings as given
  --max-true-peak T  also keep OUT's true peak at or below T dBTP, lowering
                     the Ceiling as far as needed and finding the In Gain again

With --target-lufs, kest-host reads IN once and renders it in memory as often
as the search needs (a few passes: the loudness rises with the In Gain, so
each pass narrows the range that holds the target; the Ceiling scales what the
limiter lets through, so with --max-true-peak each pass also tells what its In
Gain would give at the Ceiling that meets the loudness). It prints every pass
(In Gain, Ceiling, loudness, and the true peak where it was measured: under a
limit, on a first pass louder than the target, on each pass that meets the
loudness and on each pass while the Ceiling moves) and the settings chosen,
writes OUT once at the end, and with --save-state stores those settings for a
DAW. A target the parameters' ranges cannot reach (louder or quieter than the
In Gain's range allows, a true-peak limit under what the Ceiling's range
allows, or IN silent) ends with the closest pass (under a limit, one whose
true peak was measured), exit code 1 and no OUT. Loudness and true peak are
measured as analyse measures them; the true peak of each channel on a thread
of its own.

Exit codes: 0 success; 1 a file that cannot be read or written, more than two
channels, a plug-in failure, or a target out of reach; 2 bad usage (unknown
option or parameter, an unreadable value, OUT the same file as IN).
)";

// The figures repeat demo_programme.h as plain text: ten seconds at 48000 Hz in 2 channels, which
// is 480000 frames or 960000 interleaved samples. A change to the programme needs the same change
// here, and its length also stands in the main page. The page offers no option for the two file
// names, so a second run in the same folder writes to the same names.
const char kDemoHelp[] = R"(Usage: kest-host demo [--plugin PATH]

Synthesises a 10 s stereo programme of drums and bass at 48 kHz, with kicks
and snares peaking just under full scale, and renders it through the plug-in
with its default settings. Writes kest-demo-in.wav (the programme) and
kest-demo-out.wav (the result) to the current folder and prints the summary.

Options:
  --plugin PATH   the .clap module to load (default: Kest.clap beside kest-host)
  -h, --help      this text
)";

// The note on --scale reflects how EditorSession sizes an editor: it multiplies the natural size,
// lets the plug-in adjust the result and then sets it. An 800 by 600 editor at 1.5 asks for 1200
// by 900 and may settle on another size. The 20 ms between timer runs is audio time, 960 frames at
// 48 kHz, not time on the clock. --hold differs from the other button options: it is pressed at
// the stop time, not before playing.
const char kSnapshotHelp[] = R"(Usage: kest-host snapshot IN OUT.png [OPTIONS]

Plays the audio file IN through the plug-in with its editor open, as a DAW
shows it on Linux: the editor in a window of kest-host's own, its timers run
every 20 ms of audio, so that the display shows what it would show live.
Before playing, kest-host presses the editor's own buttons, as a user would,
to choose the view and its options. At the end of IN (or at --at) it writes
what the editor's window shows to OUT.png. The audio output is not kept.

snapshot needs an X display. Without one, run it under xvfb-run:
  xvfb-run -s "-screen 0 1920x1200x24" kest-host snapshot in.wav out.png

Options:
  --view V           the analysis view: levels, reduction or spectrum
  --pair P           the stage pair shown: clipper or limiter
  --at-peak          press "At peak"
  --hold             press "Hold" at the stop time, freezing the display there
  --scale S          the editor at S times its size (above 0, up to 4; the
                     plug-in may round it to a size it can draw)
  --at SECONDS       stop playing at this time (default: the end of IN)
  --set NAME=VALUE   set a parameter before playing, as in render; may be
                     repeated
  --state FILE       load the plug-in's saved state from FILE first
                     (--set applies after it)
  --plugin PATH      the .clap module to load (default: Kest.clap beside kest-host)
  -h, --help         this text

Exit codes: 0 success; 1 no X display, a file that cannot be read or written,
or a plug-in failure (OUT.png is then left untouched); 2 bad usage.
)";

// A block of 512 frames lasts about 10.7 ms at 48 kHz, which is the scale of the delay before an
// edit is heard. The list of changed parameters fits EditedParameters, which keeps the last value
// of each: a dial moved to -3 and then to -6 gives one line, with -6. Under --loop the end of IN
// does not stop playing, so closing the window or Ctrl-C is the normal way out and still counts as
// success, code 0.
const char kViewHelp[] = R"(Usage: kest-host view IN [OPTIONS]

Plays the audio file IN through the plug-in in real time with its editor
open in a window of kest-host's own (titled with the plug-in's name and IN),
as a DAW does on Linux: the audio in blocks of 512 frames on an audio thread
paced by the clock (no sound card is used or needed; the output is kept with
--out), the editor's timers and input on the main thread. What you change in
the editor (dials, switches, buttons) is heard from the next block on; the
plug-in tells kest-host of it in its output events. kest-host stops at the end of IN, or with
--loop when the window is closed; closing the window (or Ctrl-C) stops it at
any time. The summary at the end lists the parameters changed in the editor.

view needs an X display. Without one, run it under xvfb-run:
  xvfb-run -s "-screen 0 1920x1200x24" kest-host view in.wav --out out.wav

Options:
  --out FILE         write what was played to FILE, its format chosen by the
                     extension as in render; after an early close FILE holds
                     what had been played. Untouched, it equals what render
                     writes for the same IN and settings.
  --loop             play IN over and over until the window is closed; the
                     transport loops, the plug-in's meters run on
  --scale S          the editor at S times its size (above 0, up to 4; the
                     plug-in may round it to a size it can draw)
  --set NAME=VALUE   set a parameter before playing, as in render; may be
                     repeated
  --state FILE       load the plug-in's saved state from FILE first
                     (--set applies after it)
  --plugin PATH      the .clap module to load (default: Kest.clap beside kest-host)
  -h, --help         this text

Exit codes: 0 played to the end or until stopped; 1 no X
display, a file that cannot be read or written, or a plug-in failure (no
--out file is then written); 2 bad usage.
)";

// The windows and layouts here must agree with Measure in file_analysis.cpp. It reads momentary
// loudness after 4 steps of 100 ms and short-term after 30, so a 2 s file can have an M max while
// its S max is -inf. It accepts 1, 2, 5 or 6 channels and gives a quad file an error text. JSON
// has no infinity, hence null. Each file carries its own error, so exit code 1 can come with
// figures for all the others.
const char kAnalyseHelp[] = R"(Usage: kest-host analyse FILE... [--json]

Measures each audio file as a delivery check does, without the plug-in:
  LUFS-I     integrated loudness (ITU-R BS.1770, gated)
  LRA        loudness range (EBU Tech 3342)
  M max      the highest momentary loudness (400 ms windows)
  S max      the highest short-term loudness (3 s windows)
  peak       sample peak, dBFS
  true peak  dBTP, oversampled 8x below 96 kHz, 4x below 192 kHz, 2x above
             (the factor is shown beside it)
  PLR        peak-to-loudness ratio: true peak minus integrated loudness
  at 0 dBFS  samples at or above full scale
and the duration, channels, sample rate and format, independently of any
plug-in: loudness by libebur128, peaks by kest-host. Mono files count their
one channel once; 5.0 and 5.1 files are weighted by position in the WAV order
(L R C Ls Rs, L R C LFE Ls Rs; the surrounds +1.5 dB, LFE left out). Other
channel counts are not measured.

The true peak is the same measurement as render's: within a few hundredths
of a dB of an ideal reconstruction of the samples, bright and hard-clipped
material included, erring high rather than low. It counts the ringing before
the first and after the last sample.

The files are measured in parallel, one per processor core, and reported in
the order given. "-inf" (null in JSON) means nothing to measure: silence, or
audio too short for the window (400 ms, 3 s) or below the gates.

Options:
  --json          one JSON document instead of the table: numbers as numbers,
                  a file that cannot be measured with an "error" text
  -h, --help      this text

Exit codes: 0 every file measured; 1 a file that cannot be read or measured
(reported on its line; the others are still measured); 2 bad usage.
)";

} // namespace kest_host
