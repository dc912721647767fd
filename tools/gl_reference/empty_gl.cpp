// Measuring tool, not part of the program: an empty window with an OpenGL
// context (WGL), cleared on every paint. Its memory and threads under Wine
// are the reference figures beside the bar's (tools/measure_ui.sh).
#include <windows.h>

#include <GL/gl.h>

namespace {

HDC g_dc = nullptr;

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      SwapBuffers(g_dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"TarvoRefEmptyGl";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"empty OpenGL window", WS_OVERLAPPEDWINDOW, 100, 100, 200, 100,
                              nullptr, nullptr, instance, nullptr);
  g_dc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  SetPixelFormat(g_dc, ChoosePixelFormat(g_dc, &pfd), &pfd);
  HGLRC gl = wglCreateContext(g_dc);
  wglMakeCurrent(g_dc, gl);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(gl);
  return 0;
}
