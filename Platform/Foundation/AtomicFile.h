#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Replaces the file with the bytes so that a crash at any point leaves the old
// file or the new one, never a mix: the bytes are made durable under the
// temporary name (beside the file) before one rename replaces the file, and
// the folder is synced so the rename itself lasts. A replaced file keeps its
// permissions; a new one is the user's alone. Returns the error, or nothing.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                               const std::filesystem::path& temporary);

// Makes the folder's entries (a rename, an unlink) durable. Returns the error, or nothing.
std::optional<std::string> syncFolder(const std::filesystem::path& folder);

} // namespace platform
