// The Win32 host of the user interface: the window, OpenGL through WGL, Dear
// ImGui's Win32 and OpenGL3 backends, and a loop that sleeps until a window
// message or an application message arrives and draws only when something
// changed.
#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_win32.h>

#include "logging.hpp"
#include "system/win32/text.hpp"
#include "system/window_system.hpp"
#include "views/app.hpp"
#include "views/fonts.hpp"
#include "views/main_window.hpp"
#include "views/settings/placement.hpp"
#include "views/subscription.hpp"
#include "views/tab_bar.hpp"
#include "views/window_position.hpp"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace tarvo {

namespace {

constexpr wchar_t kClassName[] = L"TarvoRozuWindow";
constexpr wchar_t kTitle[] = L"Tarvo Zozu";
constexpr float kMinSize = 35.0f;
// Frames drawn after anything happened, so hover and press states settle.
constexpr int kSettleFrames = 3;

#ifndef DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD DWMWA_WINDOW_CORNER_PREFERENCE = 33;
#endif
constexpr DWORD kCornerDoNotRound = 1;

std::string toolkit_error(std::string_view kind, DWORD code) {
  return fmt::format("{}({})", kind, win32::os_error_diag(code));
}

bool is_button_message(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

class EventWaker : public shell::Waker {
 public:
  EventWaker() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~EventWaker() override {
    if (event_) CloseHandle(event_);
  }
  void wake() override { SetEvent(event_); }
  HANDLE handle() const { return event_; }

 private:
  HANDLE event_;
};

// The window's icon from the embedded DEFAULT picture.
HICON load_icon() {
  auto pixels = icon_pixels();
  if (!pixels) {
    std::fprintf(stderr, "FATAL: Failed to load application icon: %s\n", pixels.error().c_str());
    TZ_ERROR("tarvo_rozu::ui", "Cannot load embedded icon data: {}", pixels.error());
    std::abort();
  }
  BITMAPV5HEADER bi{};
  bi.bV5Size = sizeof bi;
  bi.bV5Width = pixels->width;
  bi.bV5Height = -pixels->height;  // top-down
  bi.bV5Planes = 1;
  bi.bV5BitCount = 32;
  bi.bV5Compression = BI_BITFIELDS;
  bi.bV5RedMask = 0x00FF0000;
  bi.bV5GreenMask = 0x0000FF00;
  bi.bV5BlueMask = 0x000000FF;
  bi.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  if (!color || !bits) {
    std::fprintf(stderr, "FATAL: Failed to load application icon: %s\n", "CreateDIBSection failed");
    std::abort();
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < pixels->rgba.size(); i += 4) {
    out[i + 0] = pixels->rgba[i + 2];
    out[i + 1] = pixels->rgba[i + 1];
    out[i + 2] = pixels->rgba[i + 0];
    out[i + 3] = pixels->rgba[i + 3];
  }
  HBITMAP mask = CreateBitmap(pixels->width, pixels->height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

// Textures of the class pictures, uploaded once each.
class GlTextures : public TextureProvider {
 public:
  ~GlTextures() override {
    for (auto& [key, id] : textures_) glDeleteTextures(1, &id);
  }
  ImTextureID texture_for(const Image& image) override {
    auto it = textures_.find(image.key);
    if (it != textures_.end()) return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it->second));
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    textures_.emplace(image.key, id);
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id));
  }

 private:
  std::map<std::string, GLuint> textures_;
};

class MainWindow : public shell::Host {
 public:
  MainWindow(rt::Runtime& runtime, std::shared_ptr<WindowBus> bus) : runtime_(runtime), bus_(std::move(bus)) {}
  ~MainWindow() override { destroy(); }

  std::expected<void, std::string> create(HICON icon);
  void run();

  // shell::Host
  void resize_oldest(float width, float height) override {
    if (!hwnd_) return;
    // Programmatic sizes take effect whatever the window's size bounds say.
    const int w = static_cast<int>(std::ceil(width * scale_));
    const int h = static_cast<int>(std::ceil(height * scale_));
    SetWindowPos(hwnd_, nullptr, 0, 0, std::max(w, 1), std::max(h, 1),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    if (bar_origin_) keep_on_screen(true);
    frames_ = std::max(frames_, kSettleFrames);
  }
  void start_drag(std::optional<shell::WindowHandle> window) override {
    HWND target = window ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*window)) : hwnd_;
    if (!target) return;
    ReleaseCapture();
    // The system's move loop, as if the title bar had been pressed.
    SendMessageW(target, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    // The move loop swallowed the button release.
    ImGui::GetIO().MouseDown[0] = false;
    frames_ = std::max(frames_, kSettleFrames);
  }
  std::optional<shell::WindowHandle> oldest_window() override {
    if (!hwnd_) return std::nullopt;
    return static_cast<shell::WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd_));
  }
  void focus_next() override { focus_next_ = true; }
  void keep_on_screen(bool panel_open) override {
    if (!hwnd_) return;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    if (!panel_open) {
      if (bar_origin_) move_to(*std::exchange(bar_origin_, std::nullopt));
      return;
    }
    if (!bar_origin_) bar_origin_ = ScreenPoint{r.left, r.top};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(POINT{bar_origin_->x, bar_origin_->y}, MONITOR_DEFAULTTONEAREST), &info)) return;
    const RECT& w = info.rcWork;
    move_to(panel_window_origin(*bar_origin_, r.right - r.left, r.bottom - r.top,
                                {w.left, w.top, w.right - w.left, w.bottom - w.top, false}));
  }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  bool init_gl();
  void init_imgui();
  void render_frame();
  void destroy();
  void notify(shell::WindowEventInfo info) {
    if (app_) app_->on_window_event(info);
  }
  void move_to(ScreenPoint p) {
    placing_ = true;
    SetWindowPos(hwnd_, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    placing_ = false;
  }

  rt::Runtime& runtime_;
  std::shared_ptr<WindowBus> bus_;
  HWND hwnd_ = nullptr;
  HDC dc_ = nullptr;
  HGLRC gl_ = nullptr;
  float scale_ = 1.0f;
  bool imgui_ready_ = false;
  bool focus_next_ = false;
  // While the settings panel is open: the bar's own position, which the window
  // returns to when the panel closes (the window itself may sit higher or
  // further left to keep the panel on screen).
  std::optional<ScreenPoint> bar_origin_;
  bool placing_ = false;
  bool first_frame_logged_ = false;
  int frames_ = kSettleFrames;
  Fonts fonts_;
  std::unique_ptr<GlTextures> textures_;
  std::shared_ptr<EventWaker> waker_ = std::make_shared<EventWaker>();
  std::unique_ptr<shell::Application<TarvoRozuApp>> app_;
};

LRESULT CALLBACK MainWindow::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<MainWindow*>(cs->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->imgui_ready_ && ImGui_ImplWin32_WndProcHandler(hwnd, msg, wp, lp)) return 1;
  if (self && self->hwnd_ == hwnd) return self->handle(msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT MainWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOVE: {
      ScreenPoint at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      // A move the user made (a drag) puts the bar where the window now is.
      if (bar_origin_ && !placing_) bar_origin_ = at;
      if (bar_origin_) at = *bar_origin_;
      notify({shell::WindowEventKind::Moved, static_cast<float>(at.x) / scale_, static_cast<float>(at.y) / scale_});
      return 0;
    }
    case WM_SIZE:
      notify({shell::WindowEventKind::Resized});
      frames_ = std::max(frames_, kSettleFrames);
      return 0;
    case WM_SETFOCUS:
      notify({shell::WindowEventKind::Focused});
      return 0;
    case WM_KILLFOCUS:
      notify({shell::WindowEventKind::Unfocused});
      return 0;
    case WM_DROPFILES:
      DragFinish(reinterpret_cast<HDROP>(wp));
      return 0;
    case WM_DPICHANGED:
      scale_ = static_cast<float>(HIWORD(wp)) / 96.0f;
      if (imgui_ready_) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui::GetIO().Fonts->Clear();
        fonts_ = Fonts();
        fonts_.load(*ImGui::GetIO().Fonts, scale_);
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
      if (auto* rect = reinterpret_cast<RECT*>(lp)) {
        SetWindowPos(hwnd_, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      frames_ = std::max(frames_, kSettleFrames);
      return 0;
    case WM_GETMINMAXINFO:
      return 0;  // sizes come from the resize tasks only
    case WM_CLOSE:
      notify({shell::WindowEventKind::CloseRequested});
      DestroyWindow(hwnd_);  // the application exits when its window is asked to close
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

std::expected<void, std::string> MainWindow::create(HICON icon) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC | CS_DROPSHADOW;
  wc.lpfnWndProc = &MainWindow::window_proc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return std::unexpected(toolkit_error("WindowClassRegistration", GetLastError()));
  }

  const Point logical = initial_window_position();
  const POINT at{static_cast<LONG>(std::lround(logical.x)), static_cast<LONG>(std::lround(logical.y))};
  UINT dpi = 96;
  if (HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST)) {
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
      if (auto fn = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))) {
        UINT dx = 96;
        UINT dy = 96;
        if (SUCCEEDED(fn(monitor, 0, &dx, &dy))) dpi = dx;
      }
    }
  }
  scale_ = static_cast<float>(dpi) / 96.0f;
  const int x = static_cast<int>(std::lround(logical.x * scale_));
  const int y = static_cast<int>(std::lround(logical.y * scale_));
  const int side = static_cast<int>(std::ceil(kMinSize * scale_));

  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_ACCEPTFILES, kClassName, kTitle,
                          WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y, side, side, nullptr, nullptr,
                          instance, this);
  if (!hwnd_) return std::unexpected(toolkit_error("WindowCreationFailed", GetLastError()));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  const DWORD corner = kCornerDoNotRound;
  DwmSetWindowAttribute(hwnd_, DWMWA_WINDOW_CORNER_PREFERENCE, &corner, sizeof corner);
  DragAcceptFiles(hwnd_, TRUE);

  if (!init_gl()) return std::unexpected(toolkit_error("GraphicsAdapterNotFound", GetLastError()));
  init_imgui();
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  return {};
}

bool MainWindow::init_gl() {
  dc_ = GetDC(hwnd_);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc_, &pfd);
  if (format == 0 || !SetPixelFormat(dc_, format, &pfd)) return false;
  gl_ = wglCreateContext(dc_);
  if (!gl_ || !wglMakeCurrent(dc_, gl_)) return false;
  using SwapInterval = BOOL(WINAPI*)(int);
  if (auto swap = reinterpret_cast<SwapInterval>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")))) {
    swap(1);
  }
  return true;
}

void MainWindow::init_imgui() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();
  fonts_.load(*io.Fonts, scale_);
  ImGui_ImplWin32_Init(hwnd_);
  ImGui_ImplOpenGL3_Init("#version 130");
  textures_ = std::make_unique<GlTextures>();
  imgui_ready_ = true;
}

void MainWindow::render_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplWin32_NewFrame();
  ImGui::NewFrame();
  ViewContext ctx;
  ctx.scale = scale_;
  ctx.focus_next = std::exchange(focus_next_, false);
  ctx.fonts = &fonts_;
  ctx.textures = textures_.get();
  view(app_->state(), ctx);
  ImGui::Render();
  RECT rc{};
  GetClientRect(hwnd_, &rc);
  glViewport(0, 0, rc.right - rc.left, rc.bottom - rc.top);
  glClearColor(50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SwapBuffers(dc_);
  if (!first_frame_logged_) {
    first_frame_logged_ = true;
    // The renderer holds the font texture now; the atlas's own copies can go.
    ImGui::GetIO().Fonts->ClearTexData();
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
      return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    TZ_DEBUG("tarvo_rozu::ui", "First frame presented",
             log::kv("ms_since_process_start", (ticks(now) - ticks(created)) / 10000));
  }
  for (auto& m : ctx.messages) app_->dispatch(std::move(m));
}

void MainWindow::run() {
  auto focus = make_win32_window_system();
  auto focus_window = std::make_shared<std::function<void(WindowId)>>([focus](WindowId id) {
    focus->focus_process_window(id);
  });
  auto [state, startup] = new_app(std::move(focus_window), bus_);
  app_ = std::make_unique<shell::Application<TarvoRozuApp>>(runtime_, *this, waker_, std::move(state));
  app_->start(std::move(startup));

  bool running = true;
  while (running) {
    const DWORD timeout = frames_ > 0 ? 0 : INFINITE;
    HANDLE wake = waker_->handle();
    MsgWaitForMultipleObjectsEx(1, &wake, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        running = false;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (msg.hwnd == hwnd_ || msg.message == WM_TIMER) frames_ = std::max(frames_, kSettleFrames);
      // The UI sees mouse buttons as state: a press and its release that
      // arrive together would cancel out, so each change gets a frame of its own.
      if (is_button_message(msg.message) && IsWindow(hwnd_)) {
        render_frame();
        app_->process();
      }
    }
    if (!running) break;
    if (app_->process()) frames_ = std::max(frames_, kSettleFrames);
    if (frames_ > 0 && IsWindow(hwnd_)) {
      render_frame();
      --frames_;
    }
  }
  app_->stop();
}

void MainWindow::destroy() {
  if (app_) app_->stop();
  if (imgui_ready_) {
    textures_.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    imgui_ready_ = false;
  }
  if (gl_) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(gl_);
    gl_ = nullptr;
  }
  if (hwnd_ && IsWindow(hwnd_)) {
    if (dc_) ReleaseDC(hwnd_, dc_);
    DestroyWindow(hwnd_);
  }
  dc_ = nullptr;
  hwnd_ = nullptr;
  app_.reset();
}

}  // namespace

std::vector<MonitorArea> list_monitors() {
  std::vector<MonitorArea> out;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(monitor, &info)) {
          const RECT& w = info.rcWork;
          reinterpret_cast<std::vector<MonitorArea>*>(data)->push_back(
              {w.left, w.top, w.right - w.left, w.bottom - w.top, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::expected<void, std::string> run_ui(std::shared_ptr<WindowBus> bus, rt::Runtime& runtime) {
  HICON icon = load_icon();
  set_window_bus(bus);  // an earlier value stays
  MainWindow window(runtime, std::move(bus));
  if (auto created = window.create(icon); !created) {
    DestroyIcon(icon);
    return created;
  }
  window.run();
  DestroyIcon(icon);
  return {};
}

}  // namespace tarvo
