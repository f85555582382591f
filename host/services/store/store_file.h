#pragma once
// Reading and writing a store file: one JSON object, pretty-printed with two
// spaces, always replaced whole and atomically.

#include <nlohmann/json.hpp>

#include "host/framework/error.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lumetra::services::store {

// The file's object; an empty object when the file is missing, unreadable
// or does not hold a JSON object.
nlohmann::json readStoreFile(const std::filesystem::path& file);

// Removes the temporary files that interrupted saves of `file` left behind
// (those of processes that no longer run).
void removeStaleTemporaryFiles(const std::filesystem::path& file);

// Writes `data` to a temporary file in the same folder (created when
// missing), flushes it to disk and renames it over `file`. A file that
// exists but may not be written is left alone. The error, or nothing on
// success.
std::optional<framework::Error> writeStoreFile(const std::filesystem::path& file, const nlohmann::json& data);

}  // namespace lumetra::services::store
