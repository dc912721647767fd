// Measuring tool, not part of the program: Dear ImGui's example application
// (its demo window) on its Win32 and OpenGL3 backends, shaped like the
// library's own Win32 examples: a loop that renders every frame with vertical
// synchronisation. The reference figures beside the bar's (tools/measure_ui.sh).
#include <windows.h>

#include <GL/gl.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_win32.h>

// The program builds a window, a GL context on its device context and then the ImGui backends,
// each step using what the one before it made. The loop in wWinMain then alternates between
// draining messages, which reach the backend through proc, and drawing one frame. Closing the
// window ends it: proc posts the quit message, the loop stops, and teardown goes from the backends
// to the ImGui context to the GL context.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The backend sees each message first; a nonzero result means it has dealt with it, so default
  // handling is skipped.
  if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wp, lp)) return 1;
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"TarvoRefImGuiGl";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Dear ImGui Win32+OpenGL3 example", WS_OVERLAPPEDWINDOW, 100,
                              100, 1280, 800, nullptr, nullptr, instance, nullptr);
  HDC dc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  // The pixel format has to be set before wglCreateContext, which fails on a device context
  // without one.
  SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
  HGLRC gl = wglCreateContext(dc);
  wglMakeCurrent(dc, gl);
  using SwapInterval = BOOL(WINAPI*)(int);
  // The lookup works only while a context is current, and gives null where the extension is
  // missing; the driver's own interval then stays.
  if (auto swap = reinterpret_cast<SwapInterval>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")))) {
    swap(1);
  }
  ShowWindow(hwnd, SW_SHOWDEFAULT);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // leaves no file behind
  ImGui::StyleColorsDark();
  ImGui_ImplWin32_Init(hwnd);
  ImGui_ImplOpenGL3_Init("#version 130");

  bool done = false;
  while (!done) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (msg.message == WM_QUIT) done = true;
    }
    // Skips the frame after WM_QUIT, since the window is already destroyed by then.
    if (done) break;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplWin32_NewFrame();
    // Both backend calls come first because ImGui::NewFrame reads the display size and timing they
    // supply.
    ImGui::NewFrame();
    ImGui::ShowDemoWindow();
    ImGui::Render();
    RECT rc;
    GetClientRect(hwnd, &rc);
    glViewport(0, 0, rc.right - rc.left, rc.bottom - rc.top);
    glClearColor(0.45f, 0.55f, 0.60f, 1.00f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SwapBuffers(dc);
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplWin32_Shutdown();
  ImGui::DestroyContext();
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(gl);
  return 0;
}
