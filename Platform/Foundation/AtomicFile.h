#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Files replaced so that a crash at any point leaves the old one or the new
// one, never a mix. Every function throws AtomicFileError.
namespace platform::AtomicFile {

// One file or folder name that stays inside its folder: not empty, not "."
// or "..", without "/" or NUL.
bool isPlainName(std::string_view name);

// Replaces the file with the bytes: they are made durable under the temporary
// name (beside the file) before one rename replaces the file, and the folder
// is synced so the rename itself lasts. A replaced file keeps its
// permissions; a new one is the user's alone. On failure the old file stays
// and the temporary file is gone.
void write(const std::filesystem::path& file, std::string_view bytes, const std::filesystem::path& temporary);
// write() of folder/name through a hidden temporary name of its own.
void replace(const std::filesystem::path& folder, const std::string& name, std::string_view bytes);
// Removes folder/name and syncs the folder.
void remove(const std::filesystem::path& folder, const std::string& name);
// Creates parent/name holding the files, complete or not at all: the folder
// is filled under a hidden name and then renamed.
void createFolder(const std::filesystem::path& parent, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files);
// Makes the folder's entries (a rename, an unlink) durable.
void syncFolder(const std::filesystem::path& folder);

} // namespace platform::AtomicFile
