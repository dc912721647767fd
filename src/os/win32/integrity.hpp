// A process's mandatory integrity level, read from its access token.
#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>

namespace tarvo::win32 {

// The last sub-authority of the token's integrity label (TokenIntegrityLevel:
// SECURITY_MANDATORY_MEDIUM_RID for a program started normally, _HIGH_RID
// for one run as administrator), or the error code of the call that failed.
// A process at a higher level than this one usually opens with
// PROCESS_QUERY_LIMITED_INFORMATION, but its token may refuse TOKEN_QUERY
// with ERROR_ACCESS_DENIED.
std::expected<std::uint32_t, DWORD> process_integrity_level(DWORD pid);
// The calling process's own level.
std::expected<std::uint32_t, DWORD> own_integrity_level();

}  // namespace tarvo::win32
