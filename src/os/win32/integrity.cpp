/*
 * Gets a process's integrity level as a plain number out of its access token. Both entry points
 * pass a process handle to one helper, which opens the token, reads its label into a stack buffer
 * and picks the level from the label's SID. The first step that fails ends the work, and its error
 * code is the result.
 */
#include "os/win32/integrity.hpp"

#include <array>

#include "base/win32/handle.hpp"

namespace tarvo::win32 {

namespace {

std::expected<std::uint32_t, DWORD> token_level(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::unexpected(GetLastError());
  const UniqueHandle token(raw);
  // The label is one SID with its attributes; a SID takes at most
  // SECURITY_MAX_SID_SIZE bytes.
  alignas(TOKEN_MANDATORY_LABEL) std::array<unsigned char, sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE>
      buffer{};
  DWORD length = 0;
  if (!GetTokenInformation(token.get(), TokenIntegrityLevel, buffer.data(), static_cast<DWORD>(buffer.size()),
                           &length)) {
    return std::unexpected(GetLastError());
  }
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  const PSID sid = label->Label.Sid;
  if (sid == nullptr || !IsValidSid(sid)) return std::unexpected(static_cast<DWORD>(ERROR_INVALID_SID));
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return std::unexpected(static_cast<DWORD>(ERROR_INVALID_SID));
  // Sub-authorities are indexed from zero: the SID S-1-16-8192 has a count of 1, so index 0 is
  // read and gives 8192.
  return static_cast<std::uint32_t>(*GetSidSubAuthority(sid, static_cast<DWORD>(count - 1)));
}

}  // namespace

std::expected<std::uint32_t, DWORD> process_integrity_level(DWORD pid) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::unexpected(GetLastError());
  return token_level(process.get());
}

std::expected<std::uint32_t, DWORD> own_integrity_level() { return token_level(GetCurrentProcess()); }

}  // namespace tarvo::win32
