/*
 * Builds the AppIdentity record: the version and OS text come from constants, and the installation
 * identifier is read from a file in the program folder or else made fresh and written there. The
 * file's text is read with a size cap and trimmed of ASCII blanks. It is kept only if
 * is_accepted_uuid accepts it in one of its four spellings; otherwise a new uuid_v4 replaces it.
 * Errors from making the folder or writing the file are ignored, so a caller with a known folder
 * always gets an identifier.
 */
#include "support/app_identity.h"

#include <system_error>

#include "base/ascii.h"
#include "platform/app_files.h"
#include "platform/file_write.h"
#include "platform/random.h"
#include "platform/read_file.h"

namespace ombrisk {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_hyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Positions 8, 13, 18 and 23 split the 36 characters into hex groups of 8, 4, 4, 4 and 12.
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto begin = s.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(blanks) - begin + 1);
}

// An identifier with blanks around it is a few dozen bytes; anything much larger holds none.
constexpr std::uint64_t kMaxIdFileBytes = 64 << 10;

std::optional<std::string> read_text(const std::filesystem::path& file) {
  std::string text;
  // The read stops at kMaxIdFileBytes; any result that tests true counts as no text, which leads
  // to a fresh identifier.
  if (read_whole_file(file, kMaxIdFileBytes, text)) return std::nullopt;
  return text;
}

}  // namespace

bool is_accepted_uuid(std::string_view s) {
  if (s.size() == 32) {
    for (char c : s) {
      if (!is_hex(c)) return false;
    }
    return true;
  }
  // A 38-character text framed by braces must hold the 36-character hyphenated form; the
  // 9-character "urn:uuid:" prefix, matched in any case, is cut off before the same check.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') return is_hyphenated(s.substr(1, 36));
  if (starts_with_ignoring_case(s, "urn:uuid:")) return is_hyphenated(s.substr(9));
  return is_hyphenated(s);
}

AppIdentity app_identity(const std::optional<std::filesystem::path>& folder) {
  AppIdentity id{std::string(kAppVersion), std::string(kOsDescription), {}};
  if (!folder) return id;
  const auto file = AppFiles{*folder}.install_id();
  // Text with any byte outside ASCII cannot be an accepted identifier, so no UTF-8 check is needed.
  if (auto text = read_text(file)) {
    const std::string_view trimmed = trim(*text);
    if (is_accepted_uuid(trimmed)) {
      // The trimmed text is kept as written, so braces, a urn prefix or capital letters stay in
      // the reported identifier.
      id.install_id = std::string(trimmed);
      return id;
    }
  }
  id.install_id = uuid_v4();
  std::error_code ec;
  // The error is ignored, and the write below is tried either way.
  std::filesystem::create_directories(*folder, ec);
  (void)write_file(file, id.install_id);  // a failed store still reports the fresh identifier
  return id;
}

AppIdentity app_identity() {
  const auto files = app_files();
  return app_identity(files ? std::optional(files->folder) : std::nullopt);
}

}  // namespace ombrisk
