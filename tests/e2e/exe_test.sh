#!/usr/bin/env bash
# The shipped executable: 64-bit, GUI subsystem (no console), only Windows
# system DLLs imported (the C++ runtime and threads are linked in), version
# 2.0.0 in its version resource, and the DPI awareness manifest.
set -uo pipefail
: "${TARVO_EXE:?}"
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}
headers=$(x86_64-w64-mingw32-objdump -p "$TARVO_EXE")
check "64-bit PE (PE32+)" grep -q 'Magic[[:space:]]*020b' <<<"$headers"
check "GUI subsystem" grep -q 'Subsystem[[:space:]]*00000002' <<<"$headers"
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
system='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|opengl32|dwmapi|imm32|ws2_32|mswsock|msvcrt|shcore|psapi|comdlg32|uuid|version|winmm|xinput1_4|api-ms-win-[a-z0-9-]+)\.dll$'
unexpected=$(grep -Ev "$system" <<<"$dlls")
check "imports only system DLLs (got: $(tr '\n' ' ' <<<"$dlls"))" test -z "$unexpected"
check "version resource says 2.0.0" bash -c "strings -el '$TARVO_EXE' | grep -qx '2.0.0'"
check "Per-Monitor V2 DPI awareness in the manifest" bash -c "strings '$TARVO_EXE' | grep -q 'PerMonitorV2'"
echo
echo "exe: $failures failed"
[ "$failures" -eq 0 ]
