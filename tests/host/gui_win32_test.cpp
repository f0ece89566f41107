// The editor in real Win32 windows as a host meets it (under Windows or
// wine): the editor hooks at each step of the window's life, keys typed into
// the text entry, the host's window destroyed under the editor, and two
// copies of the module with editors open side by side.

#ifdef _WIN32

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/plug/iplug_clap.h"
#include "host/editor_host_test.h"
#include "support/clap_test_host.h"

#include <windows.h>

namespace kest::test {
namespace {

// Keys that reached a parent window's procedure (key downs and characters).
int gParentKeys = 0;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_CHAR)
    ++gParentKeys;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A top-level window of the test's own, the editor's parent.
class Parent {
public:
  Parent() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestWin32TestParent";
    RegisterClassExW(&wc); // fails harmlessly once registered
    mHwnd = CreateWindowExW(0, L"KestWin32TestParent", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                            0, 1300, 900, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~Parent() {
    if (IsWindow(mHwnd))
      DestroyWindow(mHwnd);
  }
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;

  HWND Hwnd() const { return mHwnd; }
  clap_window Window() const {
    clap_window w;
    w.api = CLAP_WINDOW_API_WIN32;
    w.win32 = mHwnd;
    return w;
  }
  std::vector<HWND> Children() const {
    std::vector<HWND> out;
    if (IsWindow(mHwnd))
      for (HWND c = GetWindow(mHwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
  }

private:
  HWND mHwnd = nullptr;
};

// Runs the thread's messages for a while; counts the timer messages that
// reach `timerOf`.
int Pump(int rounds = 6, HWND timerOf = nullptr) {
  int timers = 0;
  for (int i = 0; i < rounds; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER && timerOf && msg.hwnd == timerOf)
        ++timers;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return timers;
}

const clap_plugin_gui* Gui(const clap_plugin* p) {
  return static_cast<const clap_plugin_gui*>(p->get_extension(p, CLAP_EXT_GUI));
}

// The window's pixels as the screen shows them, 0xRRGGBB.
std::vector<std::uint32_t> Pixels(HWND w, int width, int height) {
  std::vector<std::uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  HDC dc = GetDC(w);
  HDC mem = CreateCompatibleDC(dc);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = p[i] & 0xffffffu;
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  return out;
}

// The window class of an editor window, and whether that class is still
// registered once its windows are gone.
struct WindowClass {
  explicit WindowClass(HWND w) {
    wchar_t buffer[256] = {0};
    GetClassNameW(w, buffer, 256);
    name = buffer;
    module = reinterpret_cast<HINSTANCE>(GetClassLongPtrW(w, GCLP_HMODULE));
  }
  bool Registered() const {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    return GetClassInfoExW(module, name.c_str(), &wc) != FALSE;
  }
  std::wstring name;
  HINSTANCE module = nullptr;
};

// ---- The hooks, counted on an instance of the framework in this process ----

struct HookCounts {
  int opened = 0;
  int closed = 0;
};

const clap_plugin_descriptor* CountingDescriptor() {
  static const char* features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
  static clap_plugin_descriptor d = {
      CLAP_VERSION_INIT, "test.hooks", "Hooks", "", "", "", "", "1.0", "", features};
  return &d;
}

iplug::Config CountingConfig() {
  iplug::Config c{};
  c.nParams = 1;
  c.channelIOStr = "2-2";
  c.pluginName = "Hooks";
  c.plugHasUI = true;
  c.plugWidth = 400;
  c.plugHeight = 300;
  c.plugMinWidth = 260;
  c.plugMaxWidth = 600;
  c.plugMinHeight = 195;
  c.plugMaxHeight = 450;
  c.plugHostResize = true;
  return c;
}

class CountingPlug final : public iplug::IPlugCLAP {
public:
  CountingPlug(const clap_host* host, HookCounts& counts)
      : IPlugCLAP(CountingConfig(), CountingDescriptor(), host), mCounts(counts) {
    GetParam(0)->InitBool("Switch", false);
    mLayoutFunc = [](iplug::igraphics::IGraphics&) {};
  }
  void OnUIOpen() override {
    ++mCounts.opened;
    IPlugCLAP::OnUIOpen();
  }
  void OnUIClose() override { ++mCounts.closed; }

private:
  HookCounts& mCounts;
};

// Each step of the editor's life through the real window path, in the orders
// a host may use, with the hook counts and the windows after it.
TEST(GuiWin32, EditorHooksRunAtEachStepThroughTheRealWindow) {
  Parent parent;
  ASSERT_NE(parent.Hwnd(), nullptr);
  TestHost host;
  HookCounts counts;
  const clap_plugin* p = (new CountingPlug(host.Host(), counts))->GetClapPlugin();
  ASSERT_TRUE(p->init(p));
  const clap_plugin_gui* gui = Gui(p);
  const clap_window w = parent.Window();
  clap_window gone = w;
  {
    Parent going;
    gone.win32 = going.Hwnd();
  }

  struct Step {
    const char* what;
    std::function<bool()> call;
    bool result;
    int opened, closed;
    size_t windows;
  };
  const Step steps[] = {
      {"set_size before create", [&] { return gui->set_size(p, 520, 390); }, true, 0, 0, 0},
      {"show before create", [&] { return gui->show(p); }, false, 0, 0, 0},
      {"create", [&] { return gui->create(p, CLAP_WINDOW_API_WIN32, false); }, true, 0, 0, 0},
      {"hide, never opened", [&] { return gui->hide(p); }, true, 0, 1, 0},
      {"show before set_parent", [&] { return gui->show(p); }, false, 0, 1, 0},
      {"set_parent to a window that is gone (no window, no hooks)",
       [&] { return gui->set_parent(p, &gone); }, false, 0, 1, 0},
      {"set_parent", [&] { return gui->set_parent(p, &w); }, true, 1, 1, 1},
      {"show while open", [&] { return gui->show(p); }, true, 1, 1, 1},
      {"hide", [&] { return gui->hide(p); }, true, 1, 2, 0},
      {"hide again", [&] { return gui->hide(p); }, true, 1, 3, 0},
      {"show", [&] { return gui->show(p); }, true, 2, 3, 1},
      {"set_parent while open", [&] { return gui->set_parent(p, &w); }, true, 3, 4, 1},
      {"destroy",
       [&] {
         gui->destroy(p);
         return true;
       },
       true, 3, 5, 0},
      {"show after destroy", [&] { return gui->show(p); }, false, 3, 5, 0},
      {"create and set_parent again",
       [&] { return gui->create(p, CLAP_WINDOW_API_WIN32, false) && gui->set_parent(p, &w); }, true,
       4, 5, 1},
      {"the instance destroyed with its editor open",
       [&] {
         p->destroy(p);
         return true;
       },
       true, 4, 6, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.call(), s.result);
    Pump(2);
    EXPECT_EQ(counts.opened, s.opened);
    EXPECT_EQ(counts.closed, s.closed);
    EXPECT_EQ(parent.Children().size(), s.windows);
  }
}

// ---- The module itself ----

class GuiWin32Module : public EditorHostTest {
protected:
  void SetUp() override {
    EditorHostTest::SetUp();
    ASSERT_NE(parent.Hwnd(), nullptr);
  }
  static bool Open(const clap_plugin* p, const Parent& in) {
    const clap_window w = in.Window();
    return Gui(p)->create(p, CLAP_WINDOW_API_WIN32, false) && Gui(p)->set_parent(p, &w);
  }

  Parent parent;
};

// Keys belong to the host's window unless the editor's text entry is open. A
// click on the threshold dial's value strip opens the entry; the characters
// and the Enter key the system would send then reach the host as the
// parameter's value, inside a gesture, and the host's window sees none of
// them; after the entry closes, keys go to the host's window again.
TEST_F(GuiWin32Module, KeysTypedIntoTheTextEntryReachTheHost) {
  const clap_plugin* p = NewInstance(mModule);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Open(p, parent));
  Pump();
  ASSERT_EQ(parent.Children().size(), 1u);
  const HWND editor = parent.Children()[0];
  const auto* params = static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));

  // Keys while no entry is open are the host's: the space bar starts its
  // playback, also with the pointer over the editor. (The message loop
  // makes a character of each key down, as for a real keyboard.)
  gParentKeys = 0;
  PostMessageW(editor, WM_KEYDOWN, VK_SPACE, 0);
  PostMessageW(editor, WM_CHAR, L'7', 0);
  Pump(2);
  EXPECT_EQ(gParentKeys, 3);
  PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(679, 611));
  PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(679, 611));
  Pump(2);
  EXPECT_EQ(GetFocus(), editor) << "the open entry takes the keyboard";
  for (wchar_t c : {L'-', L'1', L'0'})
    PostMessageW(editor, WM_CHAR, c, 0);
  PostMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(gParentKeys, 3) << "the entry's keys, Enter's character too, are not the host's";
  EXPECT_NE(GetFocus(), editor) << "the keyboard goes back when the entry closes";
  PostMessageW(editor, WM_KEYDOWN, VK_SPACE, 0);
  Pump(2);
  EXPECT_EQ(gParentKeys, 5);

  double expected = 0.0;
  ASSERT_TRUE(params->text_to_value(p, 4, "-10", &expected));
  OutputEvents out;
  params->flush(p, NoInputEvents(), out.List());
  // The press on the strip has a gesture of its own, which carries the value
  // the dial had; the typed value comes in one more; none is nested or left
  // open, and each holds one value.
  const auto gestures = GestureValues(out.mEvents, 4);
  ASSERT_TRUE(gestures.has_value());
  ASSERT_EQ(gestures->size(), 2u);
  ASSERT_EQ(gestures->at(0).size(), 1u);
  ASSERT_EQ(gestures->at(1).size(), 1u);
  EXPECT_NEAR(gestures->at(0)[0], 0.8125, 1e-9); // -4.5 dB, the default
  EXPECT_NEAR(gestures->at(1)[0], expected, 1e-9);
  double value = 0.0;
  ASSERT_TRUE(params->get_value(p, 4, &value));
  EXPECT_NEAR(value, expected, 1e-9);
}

// The host destroys its window before the editor's destroy: the editor's
// window and its timer go with it, nothing uses the old handle, and the
// module's window class is unregistered once the editor is destroyed.
TEST_F(GuiWin32Module, TheParentDestroyedFirstLeavesNoWindowOrTimer) {
  const clap_plugin* p = NewInstance(mModule);
  ASSERT_NE(p, nullptr);
  auto parentGoing = std::make_unique<Parent>();
  ASSERT_TRUE(Open(p, *parentGoing));
  const HWND editor = parentGoing->Children().at(0);
  const WindowClass windowClass(editor);
  EXPECT_GT(Pump(6, editor), 0) << "the editor's redraw timer runs";

  DestroyWindow(parentGoing->Hwnd());
  EXPECT_FALSE(IsWindow(editor));
  EXPECT_EQ(Pump(6, editor), 0);
  const clap_plugin_gui* gui = Gui(p);
  EXPECT_TRUE(gui->set_size(p, 1400, 887)); // a window to follow is no longer there
  EXPECT_FALSE(gui->show(p));
  EXPECT_TRUE(windowClass.Registered());
  gui->destroy(p);
  EXPECT_FALSE(windowClass.Registered());
  parentGoing.reset();

  // A new window in a new parent works as ever.
  ASSERT_TRUE(Open(p, parent));
  EXPECT_GT(Pump(6, parent.Children().at(0)), 0);
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(gui->get_size(p, &w, &h));
  EXPECT_EQ(w, 1399u);
  EXPECT_EQ(h, 887u);
}

// The Levels view slides its history by whole pixels and draws only the new
// columns; the Spectrum view draws its curves over the kept picture of its
// plots; the window blits the slid and redrawn rectangles. After three
// seconds of audio with frames between the ticks, the screen shows what a
// full redraw of the same state shows.
TEST_F(GuiWin32Module, SlidHistoryAndSpectrumOnScreenEqualAFullRedraw) {
  const clap_plugin* p = NewInstance(mModule);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->activate(p, 48000.0, 1, 240));
  ASSERT_TRUE(p->start_processing(p));
  SetCursorPos(1900, 1150); // no control hovered
  ASSERT_TRUE(Open(p, parent));
  const HWND editor = parent.Children().at(0);
  struct Case {
    const char* name;
    int buttonX;    // the view's button, at y 93
    int plotBottom; // of the plot's rows that show curves
  };
  const Case cases[] = {{"Levels", 815, 302}, {"Spectrum", 1015, 238}};
  AudioBuffers buffers(2, 2, 240, true);
  constexpr double kTwoPi = 6.283185307179586;
  uint64_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.buttonX, 93));
    SendMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(c.buttonX, 93));
    for (int tick = 0; tick < 150; ++tick) {
      for (int block = 0; block < 4; ++block) {
        for (uint32_t i = 0; i < 240; ++i, ++n) {
          const double t = static_cast<double>(n) / 48000.0;
          const double burst = std::fmod(t, 0.25) < 0.03 ? 1.6 : 0.0;
          const double x =
              0.35 * std::sin(kTwoPi * 110.0 * t) + burst * std::sin(kTwoPi * 220.0 * t);
          buffers.SetInput(0, i, x);
          buffers.SetInput(1, i, 0.9 * x);
        }
        ASSERT_NE(buffers.Process(p, 240), CLAP_PROCESS_ERROR);
      }
      mHost.FireTimers(p);
      Pump(1);
    }
    Pump(2); // the last tick's frame
    const auto shown = Pixels(editor, 1120, 710);
    // Another size and back: a full redraw of the same state.
    ASSERT_TRUE(Gui(p)->set_size(p, 1008, 639));
    Pump(2);
    ASSERT_TRUE(Gui(p)->set_size(p, 1120, 710));
    Pump(2);
    const auto full = Pixels(editor, 1120, 710);
    size_t differing = 0, curve = 0;
    // Anti-aliased pixels of a slid curve may differ from a full redraw's by
    // rounding: a level or two.
    for (size_t i = 0; i < shown.size(); ++i)
      for (int shift = 0; shift < 24; shift += 8)
        differing += std::abs(static_cast<int>((shown[i] >> shift) & 255) -
                              static_cast<int>((full[i] >> shift) & 255)) > 2;
    // The plot shows curves (and grid), not only the panel.
    for (int y = 131; y < c.plotBottom; ++y)
      for (int x = 90; x < 888; ++x)
        curve +=
            full[static_cast<size_t>(y) * 1120 + static_cast<size_t>(x)] != full[131 * 1120 + 500];
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(curve, 5000u);
  }
  Gui(p)->destroy(p);
  p->stop_processing(p);
  p->deactivate(p);
}

// A second copy of the module, from another file in another folder: both
// editors open at once, each with its own window class, and both paint;
// closing one leaves the other's class and window working.
TEST_F(GuiWin32Module, TwoCopiesOfTheModuleShowEditorsSideBySide) {
  namespace fs = std::filesystem;
  const fs::path copyDir = fs::path(ExecutableDir()) / "second-copy";
  fs::create_directories(copyDir);
  const fs::path copyPath = copyDir / "KestCopy.clap";
  std::error_code error;
  fs::copy_file(KestModulePath(), copyPath, fs::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << error.message();
  {
    PluginModule second(copyPath.string());
    ASSERT_TRUE(second.Loaded()) << second.Error();
    ASSERT_NE(second.Handle(), mModule.Handle());
    const clap_plugin* a = NewInstance(mModule);
    const clap_plugin* b = second.Create(mHost);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Parent otherParent;
    SetCursorPos(1900, 1150); // away from both: no control is hovered in either
    ASSERT_TRUE(Open(a, parent));
    ASSERT_TRUE(Open(b, otherParent));
    const HWND windowA = parent.Children().at(0);
    const HWND windowB = otherParent.Children().at(0);
    const WindowClass classA(windowA), classB(windowB);
    EXPECT_NE(classA.name, classB.name);
    EXPECT_NE(classA.module, classB.module);

    // Each window shown on top in turn: the same editor in the same state,
    // drawn by each copy.
    const auto shown = [](const Parent& top, HWND editor) {
      SetWindowPos(top.Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      InvalidateRect(editor, nullptr, FALSE);
      Pump();
      return Pixels(editor, 1120, 710);
    };
    const auto pixelsA = shown(parent, windowA);
    const auto pixelsB = shown(otherParent, windowB);
    size_t differing = 0, unlikeFirst = 0;
    for (size_t i = 0; i < pixelsA.size(); ++i) {
      differing += pixelsA[i] != pixelsB[i];
      unlikeFirst += pixelsA[i] != pixelsA[0];
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(unlikeFirst, pixelsA.size() / 10) << "the editor drew nothing";

    // The first copy's editor closes; the second's class and window stay.
    Gui(a)->destroy(a);
    EXPECT_FALSE(classA.Registered());
    EXPECT_TRUE(classB.Registered());
    EXPECT_TRUE(shown(otherParent, windowB) == pixelsB);
    b->destroy(b);
    EXPECT_FALSE(classB.Registered());
  }
  fs::remove_all(copyDir, error);
}

} // namespace
} // namespace kest::test

#endif
