#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::eventkit::AtomicFile {

// One file or folder name that stays inside its folder: not empty, not "."
// or "..", without "/" or NUL.
bool isPlainName(std::string_view name);

// Replaces folder/name with the text: a hidden temporary file beside it is
// written, synced and renamed over it, and the folder is synced, so a crash
// leaves the old file or the new one. Throws EventStoreError (writeFailed),
// leaving the old file and no temporary file.
void replace(const std::filesystem::path& folder, const std::string& name, std::string_view text);
// Removes folder/name and syncs the folder; a missing file is eventNotFound.
void remove(const std::filesystem::path& folder, const std::string& name);
// Creates parent/name holding the files, complete or not at all: the folder
// is filled under a hidden name and then renamed.
void createFolder(const std::filesystem::path& parent, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files);

} // namespace platform::eventkit::AtomicFile
