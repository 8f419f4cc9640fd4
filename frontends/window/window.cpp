#include "frontends/window/window.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "frontends/window/keys.h"
#include "frontends/window/pacing.h"
#include "frontends/window/picture.h"
#include "frontends/window/selection.h"
#include "host/base/unique_fd.h"
#include "host/cp437.h"
#include "host/utf8.h"

namespace win {
namespace {

using frontend::Clock;
using std::chrono::milliseconds;

// After the window was closed, how long the program may take to stop before we leave anyway.
constexpr milliseconds kStopWait{5000};

// The beep at a key the PC cannot take: the speaker's tone, a tenth of a second long.
constexpr int kBeepRate = 22050;
constexpr int kBeepHertz = 880;
constexpr int kBeepSamples = kBeepRate / 10;

std::string CurrentDirectory() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  return ec ? std::string() : dir.string();
}

// Whether `renderer` draws through OpenGL that the processor carries out.
bool RasterizesInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
      std::string_view(info.name).substr(0, 6) != "opengl") {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  if (name == nullptr) return false;
  const std::string_view renderer_name(reinterpret_cast<const char*>(name));
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (renderer_name.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

// Whether the machine shows programs a graphics processor. Without one every OpenGL driver
// rasterizes on the processor, and loading it to find that out costs a tenth of a second
// and a thread per core.
bool HasGraphicsDevice() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("render") || name.starts_with("card")) return true;
  }
  return std::filesystem::exists("/dev/nvidia0", ec);
}

// SIGTERM, SIGHUP and SIGINT (Ctrl+C where the window was started) close the window. A
// handler could only set a flag that SDL's wait sees when something else wakes it: they are
// blocked instead and taken by a thread of their own, which wakes the event loop with
// SDL_QUIT, the close request.
class StopSignals {
 public:
  // Blocks them in this thread and every thread made after it: made before any other. One
  // ignored from the start (nohup, a background job's SIGINT) stays ignored: blocked, it
  // would reach the descriptor.
  StopSignals() {
    sigemptyset(&set_);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
      struct sigaction now {};
      if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set_, sig);
    }
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    signals_.reset(signalfd(-1, &set_, SFD_CLOEXEC));
  }
  ~StopSignals() {
    if (thread_.joinable()) {
      stop_.poke();
      thread_.join();
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Once SDL's events work; a signal that came before waits in the descriptor until then.
  void watch() {
    if (signals_ && stop_.fd() >= 0) thread_ = std::thread([this] { run(); });
  }

 private:
  void run() {
    pollfd fds[] = {{signals_.get(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      signalfd_siginfo info{};
      if (fds[0].revents != 0 && read(signals_.get(), &info, sizeof info) == sizeof info) {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
      }
    }
  }

  sigset_t set_{};
  sigset_t old_{};
  base::UniqueFd signals_;
  frontend::Wakeup stop_;
  std::thread thread_;
};

class WindowFrontEnd {
 public:
  WindowFrontEnd(host::Video& video, host::Keyboard& keyboard, const WindowOptions& options)
      : video_(video), keyboard_(keyboard), options_(options) {}
  ~WindowFrontEnd();
  int run(const std::function<frontend::ProgramOutcome()>& program);

 private:
  bool open();
  void fitToScreen();
  void handle(const SDL_Event& event);
  void act(const KeyAction& action);
  void typeKeys(const std::vector<host::Key>& keys);
  void typeText(std::string_view utf8, bool pasted);
  void beep();
  void paste(bool primary);
  void copy();
  void mouseDown(const SDL_MouseButtonEvent& button);
  void mouseMoved(const SDL_MouseMotionEvent& motion);
  void mouseUp(const SDL_MouseButtonEvent& button);
  std::optional<CellPos> cellAt(int windowX, int windowY) const;
  void upload();
  void requestClose();
  void draw(Clock::time_point now);
  bool ensureTexture();
  void present();
  void updateTitle();
  int waitTimeout(Clock::time_point now) const;
  // The window was closed: the program is on its way to stop.
  bool closing() const { return stopDeadline_.started(); }

  host::Video& video_;
  host::Keyboard& keyboard_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the picture, one texel per pixel
  SDL_Texture* sharp_ = nullptr;    // the picture at whole multiples, filtered to the last bit
  SDL_AudioDeviceID speaker_ = 0;   // opened at the first beep
  bool speakerTried_ = false;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  int sizedWidth_ = 0;  // the picture size the window was last made to fit
  int sizedHeight_ = 0;
  int sharpWidth_ = 0;
  int sharpHeight_ = 0;
  Uint32 changedEvent_ = 0;  // the video model changed
  Uint32 endedEvent_ = 0;    // the program has ended
  Picture picture_;
  host::Frame frame_;
  bool changed_ = true;
  bool uploadAll_ = true;
  bool presentNow_ = true;
  bool swallowText_ = false;        // the text input of a key press already taken as a PC code
  bool leaveWindowToExit_ = false;  // the program's thread has talked to SDL
  std::string title_;
  Clock::time_point started_ = Clock::now();
  FramePacer pacer_;
  // Screen text selected with the mouse: shown reversed, on the primary selection when the
  // drag ends, to the clipboard by the copy keys.
  Selection selection_;
  std::optional<CellPos> pressedAt_;  // the left button is down on this cell
  bool selectionShown_ = false;       // the texture shows a selection (to be taken off)
  std::vector<uint32_t> reversed_;    // the picture with the selection reversed
  // Started when the window is closed.
  frontend::StopDeadline stopDeadline_{kStopWait};
};

WindowFrontEnd::~WindowFrontEnd() {
  if (leaveWindowToExit_) {
    // The program's thread woke the event loop through SDL, which sends that wakeup to the
    // window over a second connection to the X server: destroying the window now could reach
    // the server first and make the wakeup an X error that Xlib ends the process for. The
    // window goes with the process instead; nothing else is left to give back.
    SDL_HideWindow(window_);
    return;
  }
  if (speaker_ != 0) SDL_CloseAudioDevice(speaker_);
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool WindowFrontEnd::open() {
  // A file manager left open at its menu must not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // StopSignals takes them
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  // SDL falls back to drivers that show nothing; only asked for by name are they wanted.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (asked == nullptr || *asked == '\0') &&
      (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy" ||
       std::string_view(driver) == "evdev")) {
    SDL_SetError("no display (DISPLAY or WAYLAND_DISPLAY names none)");
    return false;
  }
  changedEvent_ = SDL_RegisterEvents(2);
  if (changedEvent_ == static_cast<Uint32>(-1)) return false;
  endedEvent_ = changedEvent_ + 1;

  frame_ = video_.frame(true);
  picture_.paint(frame_, PhaseAt(Clock::duration::zero()));
  const int scale = std::max(options_.scale, 1);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(WindowTitle(CurrentDirectory()).c_str(), SDL_WINDOWPOS_UNDEFINED,
                             SDL_WINDOWPOS_UNDEFINED, picture_.width() * scale,
                             picture_.height() * scale, flags);
  if (window_ == nullptr) return false;
  sizedWidth_ = picture_.width();
  sizedHeight_ = picture_.height();
  if (options_.icon.size > 0) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(options_.icon.pixels), options_.icon.size, options_.icon.size, 32,
        options_.icon.size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
      SDL_SetWindowIcon(window_, icon);
      SDL_FreeSurface(icon);
    }
  }
  // A GPU where there is one; the software renderer everywhere else. OpenGL carried out by
  // the processor (llvmpipe, as under Xvfb) costs far more per frame than SDL's own software
  // renderer, and would keep the blinking cursor from being nearly free.
  const char* askedRenderer = SDL_getenv("SDL_RENDER_DRIVER");
  if (HasGraphicsDevice() || (askedRenderer != nullptr && *askedRenderer != '\0')) {
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  }
  if (renderer_ != nullptr && RasterizesInSoftware(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (renderer_ == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  // SDL's software renderer needs a window surface, which its Wayland driver does not give:
  // there, OpenGL it is, on the processor where it must.
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) return false;
  if (options_.scale == 0) fitToScreen();
  SDL_ShowWindow(window_);
  SDL_StartTextInput();
  return true;
}

void WindowFrontEnd::fitToScreen() {
  // The largest 4:3 window that fits the screen's usable part, frame included.
  SDL_Rect usable{};
  const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  const Area area = PictureArea(usable.w - left - right, usable.h - top - bottom, 4, 3, 0);
  if (area.width > 0 && area.height > 0) {
    SDL_SetWindowSize(window_, area.width, area.height);
    SDL_SetWindowPosition(window_, usable.x + left + area.x, usable.y + top + area.y);
  }
}

void WindowFrontEnd::typeKeys(const std::vector<host::Key>& keys) {
  for (host::Key key : keys) keyboard_.type(key);
}

void WindowFrontEnd::typeText(std::string_view utf8, bool pasted) {
  bool refused = false;
  typeKeys(pasted ? KeysForPaste(utf8, &refused) : KeysForText(utf8, &refused));
  if (refused) beep();
}

void WindowFrontEnd::beep() {
  if (!speakerTried_) {
    speakerTried_ = true;
    SDL_AudioSpec want{};
    want.freq = kBeepRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      speaker_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
  }
  if (speaker_ == 0) {
    // No sound here: the window asks for attention instead.
    SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
    return;
  }
  if (SDL_GetQueuedAudioSize(speaker_) > 0) return;  // still beeping
  std::vector<Sint16> tone(kBeepSamples);
  for (int i = 0; i < kBeepSamples; ++i) {
    tone[i] = (i * 2 * kBeepHertz / kBeepRate) % 2 == 0 ? 6000 : -6000;
  }
  SDL_QueueAudio(speaker_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(Sint16)));
  SDL_PauseAudioDevice(speaker_, 0);
}

void WindowFrontEnd::paste(bool primary) {
  char* text = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
  if (primary && (text == nullptr || *text == '\0')) {
    SDL_free(text);
    text = SDL_GetClipboardText();
  }
  if (text != nullptr) typeText(text, true);
  SDL_free(text);
}

void WindowFrontEnd::copy() {
  if (selection_.empty()) return;
  SDL_SetClipboardText(selection_.text(frame_).c_str());
}

std::optional<CellPos> WindowFrontEnd::cellAt(int windowX, int windowY) const {
  // Mouse positions are in window coordinates, the picture's area in output pixels.
  int windowWidth = 0, windowHeight = 0, outWidth = 0, outHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  if (windowWidth <= 0 || windowHeight <= 0 || textureWidth_ <= 0) return std::nullopt;
  const Area area = PictureArea(outWidth, outHeight, textureWidth_, textureHeight_, options_.scale);
  return CellAtPoint(static_cast<int>(static_cast<long>(windowX) * outWidth / windowWidth),
                     static_cast<int>(static_cast<long>(windowY) * outHeight / windowHeight), area);
}

void WindowFrontEnd::mouseDown(const SDL_MouseButtonEvent& button) {
  if (button.button == SDL_BUTTON_MIDDLE) {
    paste(true);
    return;
  }
  if (button.button != SDL_BUTTON_LEFT) return;
  // A click takes the last selection away; a drag from here makes the next.
  pressedAt_ = cellAt(button.x, button.y);
  if (!selection_.empty()) {
    selection_.clear();
    presentNow_ = true;
  }
}

void WindowFrontEnd::mouseMoved(const SDL_MouseMotionEvent& motion) {
  SDL_ShowCursor(SDL_ENABLE);
  if (!pressedAt_ || (motion.state & SDL_BUTTON_LMASK) == 0) return;
  const std::optional<CellPos> at = cellAt(motion.x, motion.y);
  if (!at) return;
  if (selection_.empty()) {
    if (*at == *pressedAt_) return;  // not yet a drag
    selection_.start(*pressedAt_);
  }
  if (selection_.extend(*at)) presentNow_ = true;
}

void WindowFrontEnd::mouseUp(const SDL_MouseButtonEvent& button) {
  if (button.button != SDL_BUTTON_LEFT) return;
  pressedAt_.reset();
  if (!selection_.empty()) SDL_SetPrimarySelectionText(selection_.text(frame_).c_str());
}

void WindowFrontEnd::act(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Kind::Key:
      keyboard_.type(action.key);
      break;
    case KeyAction::Kind::Break:
      keyboard_.requestBreak();
      break;
    case KeyAction::Kind::ToggleFullscreen: {
      const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      presentNow_ = true;
      break;
    }
    case KeyAction::Kind::Paste:
      paste(false);
      break;
    case KeyAction::Kind::Copy:
      copy();
      break;
    case KeyAction::Kind::None:
      break;
  }
}

void WindowFrontEnd::requestClose() {
  if (closing()) return;
  // As on a hang-up: no key will come again, so a running command is ended and the
  // program stops at its next wait. The window goes at once; the program may take a moment.
  stopDeadline_.start(Clock::now());
  SDL_HideWindow(window_);
  keyboard_.close();
}

void WindowFrontEnd::handle(const SDL_Event& event) {
  if (event.type == changedEvent_) {
    changed_ = true;
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      requestClose();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) requestClose();
      presentNow_ = true;  // resized, shown, exposed: draw it all again
      break;
    case SDL_KEYDOWN: {
      // The pointer stays out of the way of the text while keys are typed.
      SDL_ShowCursor(SDL_DISABLE);
      const KeyAction action = ActionForKey(event.key.keysym.sym, event.key.keysym.mod);
      swallowText_ = action.kind != KeyAction::Kind::None;
      // A held key repeats as on the PC; the window's own keys act once per press.
      const bool windowKey = action.kind == KeyAction::Kind::ToggleFullscreen ||
                             action.kind == KeyAction::Kind::Paste ||
                             action.kind == KeyAction::Kind::Copy;
      if (!(windowKey && event.key.repeat)) act(action);
      break;
    }
    case SDL_TEXTINPUT:
      if (!swallowText_) typeText(event.text.text, false);
      swallowText_ = false;
      break;
    case SDL_MOUSEBUTTONDOWN:
      SDL_ShowCursor(SDL_ENABLE);
      mouseDown(event.button);
      break;
    case SDL_MOUSEMOTION:
      mouseMoved(event.motion);
      break;
    case SDL_MOUSEBUTTONUP:
      mouseUp(event.button);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      uploadAll_ = true;
      presentNow_ = true;
      break;
    default:
      break;
  }
}

bool WindowFrontEnd::ensureTexture() {
  if (texture_ && textureWidth_ == picture_.width() && textureHeight_ == picture_.height()) {
    return true;
  }
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               picture_.width(), picture_.height());
  if (texture_ == nullptr) return false;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  textureWidth_ = picture_.width();
  textureHeight_ = picture_.height();
  uploadAll_ = true;
  // With square pixels the window follows the picture's size (640x350 or 640x200).
  if (options_.scale > 0 && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 &&
      (textureWidth_ != sizedWidth_ || textureHeight_ != sizedHeight_)) {
    SDL_SetWindowSize(window_, textureWidth_ * options_.scale, textureHeight_ * options_.scale);
    sizedWidth_ = textureWidth_;
    sizedHeight_ = textureHeight_;
  }
  return true;
}

void WindowFrontEnd::present() {
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  const uint32_t border = picture_.border();
  SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(border >> 16),
                         static_cast<Uint8>(border >> 8), static_cast<Uint8>(border), 0xFF);
  SDL_RenderClear(renderer_);
  const Area area = PictureArea(outWidth, outHeight, textureWidth_, textureHeight_, options_.scale);
  const SDL_Rect dest{area.x, area.y, area.width, area.height};
  // Sharp scaling: whole multiples of each pixel, nearest; a light filter only for what
  // remains up to the window's size.
  const int kx = std::max(area.width / textureWidth_, 1);
  const int ky = std::max(area.height / textureHeight_, 1);
  bool filtered = false;
  if (area.width != kx * textureWidth_ || area.height != ky * textureHeight_) {
    if (sharp_ == nullptr || sharpWidth_ != kx * textureWidth_ ||
        sharpHeight_ != ky * textureHeight_) {
      if (sharp_) SDL_DestroyTexture(sharp_);
      sharpWidth_ = kx * textureWidth_;
      sharpHeight_ = ky * textureHeight_;
      sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 sharpWidth_, sharpHeight_);
      if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    }
    if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp_, nullptr, &dest);
      filtered = true;
    }
  }
  if (!filtered) SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

void WindowFrontEnd::updateTitle() {
  std::string title = WindowTitle(CurrentDirectory());
  if (title == title_) return;
  title_ = std::move(title);
  SDL_SetWindowTitle(window_, title_.c_str());
}

void WindowFrontEnd::upload() {
  const uint32_t* pixels = picture_.pixels();
  if (!selection_.empty()) {
    reversed_.assign(pixels,
                     pixels + static_cast<std::size_t>(picture_.width()) * picture_.height());
    ShowSelection(selection_, picture_.width(), picture_.rowHeight(), reversed_.data());
    pixels = reversed_.data();
  }
  SDL_UpdateTexture(texture_, nullptr, pixels, picture_.width() * 4);
  selectionShown_ = !selection_.empty();
  uploadAll_ = false;
}

void WindowFrontEnd::draw(Clock::time_point now) {
  if (changed_) {
    frame_ = video_.frame(true);
    changed_ = false;
    pacer_.taken(now, frame_.generation, FramePacer::Floods(frame_));
  }
  const std::optional<RowSpan> rows = picture_.paint(frame_, PhaseAt(now - started_));
  // Painted; the marks are spent, a later paint for the blink phase needs none of them.
  frame_.dirtyRows.reset();
  frame_.full = false;
  if (!ensureTexture()) return;
  if (uploadAll_ || selectionShown_ || !selection_.empty()) {
    upload();
  } else if (rows) {
    const int top = rows->first * picture_.rowHeight();
    const SDL_Rect rect{0, top, picture_.width(),
                        (rows->last - rows->first + 1) * picture_.rowHeight()};
    SDL_UpdateTexture(texture_, &rect,
                      picture_.pixels() + static_cast<std::size_t>(top) * picture_.width(),
                      picture_.width() * 4);
  } else if (!presentNow_) {
    return;
  }
  present();
  presentNow_ = false;
  updateTitle();
}

int WindowFrontEnd::waitTimeout(Clock::time_point now) const {
  frontend::WaitTimeout timeout(now);
  if (changed_) timeout.until(pacer_.next());
  if (presentNow_) timeout.until(pacer_.refreshAt());
  if (picture_.blinks()) timeout.until(now + UntilNextPhase(now - started_));
  if (closing()) timeout.until(*stopDeadline_.at());
  return timeout.milliseconds();
}

int WindowFrontEnd::run(const std::function<frontend::ProgramOutcome()>& program) {
  StopSignals stopSignals;
  if (!open()) {
    std::fprintf(stderr, "dirmgr-window: cannot open a window: %s\n", SDL_GetError());
    return 1;
  }
  stopSignals.watch();
  const Uint32 changed = changedEvent_;
  video_.setChangeHook([changed] {
    SDL_Event event{};
    event.type = changed;
    SDL_PushEvent(&event);
  });
  leaveWindowToExit_ = true;
  const Uint32 ended = endedEvent_;
  frontend::ProgramThread thread(program, [ended] {
    SDL_Event event{};
    event.type = ended;
    SDL_PushEvent(&event);
  });

  while (!thread.done()) {
    const auto now = Clock::now();
    if (stopDeadline_.passed(now)) break;
    const int timeout = waitTimeout(now);
    SDL_Event event;
    const bool got =
        timeout < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout) != 0;
    if (got) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
    if (closing()) continue;
    const auto later = Clock::now();
    const bool phaseChanged = picture_.blinks() && PhaseAt(later - started_) != picture_.phase();
    const bool changeDue = changed_ && pacer_.due(later, [this] { return video_.generation(); });
    const bool presentDue = presentNow_ && later >= pacer_.refreshAt();
    if (changeDue || presentDue || phaseChanged || uploadAll_) draw(later);
  }
  video_.setChangeHook(nullptr);

  if (!thread.done()) {
    // The program did not stop in time after the window closed.
    std::fprintf(stderr, "dirmgr-window: the program did not stop; leaving without it\n");
    thread.leave();
    _exit(1);
  }
  const frontend::ProgramOutcome outcome = thread.join();
  if (!outcome.errorReport.empty()) {
    // The screen that showed it is gone with the window.
    std::fprintf(stderr, "%s\n", host::Cp437ToUtf8(outcome.errorReport).c_str());
  }
  if (outcome.halted && closing()) return outcome.commandInterrupted ? kHangUpStatus : 0;
  return outcome.exitCode;
}

// Characters a name may hold that would act on the title bar rather than show: the C0 and
// C1 controls, and the bidirectional marks, embeddings, overrides and isolates that could
// make the directory read backwards.
bool Unshown(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string WindowTitle(std::string_view directory) {
  std::string title = "dirmgr - ";
  for (std::size_t i = 0; i < directory.size();) {
    const std::size_t start = i;
    const std::optional<char32_t> code = host::utf8::Next(directory, i);
    if (!code) {
      title += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no character
      ++i;
    } else if (Unshown(*code)) {
      title += '?';
    } else {
      title.append(directory.substr(start, i - start));
    }
  }
  return title;
}

int RunInWindow(host::Video& video, host::Keyboard& keyboard, const WindowOptions& options,
                const std::function<frontend::ProgramOutcome()>& program) {
  WindowFrontEnd frontEnd(video, keyboard, options);
  return frontEnd.run(program);
}

}  // namespace win
