#pragma once
// Reading and writing a store file: one JSON object, pretty-printed with two
// spaces, always replaced whole and atomically. A file that exists but cannot
// be read as a store is moved aside, never written over.

#include <nlohmann/json.hpp>

#include "host/framework/error.h"
#include "host/framework/result.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace lumetra::services::store {

// Arrays and objects nested in one another, the file's object counted.
inline constexpr int kMaxStoreDepth = 64;
inline constexpr std::size_t kMaxStoreBytes = std::size_t{64} << 20;
inline constexpr const char* kMaxStoreBytesText = "64 MiB";
// Damaged files kept beside the store; older ones are removed.
inline constexpr std::size_t kKeptDamagedCopies = 3;

struct StoreFileRead {
  nlohmann::json data = nlohmann::json::object();  // empty unless the file read as a store
  // Why a file that exists is not a store ("not JSON", "too deep", ...); nothing
  // when it read fine or there is no file.
  std::optional<std::string> fault;
};

StoreFileRead readStoreFile(const std::filesystem::path& file);

// Whether `text` nests arrays and objects deeper than `limit` (strings skipped).
bool nestsDeeperThan(std::string_view text, int limit);
// The nesting of a value: 0 for a scalar, 1 for a flat array or object.
int nestingOf(const nlohmann::json& value);

// Renames `file` to "<name>.damaged-<UTC yyyymmddThhmmss>" beside it ("-2",
// "-3", ... when that name is taken) and removes the oldest such copies beyond
// kKeptDamagedCopies. The copy's path, or the rename's error.
framework::Result<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& file, std::time_t now);

// Removes the temporary files that interrupted saves of `file` left behind
// (those of processes that no longer run).
void removeStaleTemporaryFiles(const std::filesystem::path& file);

// Writes `data` to a temporary file in the same folder (created when
// missing), flushes it to disk and renames it over `file`. A file that
// exists but may not be written is left alone, and so is a store that would
// be larger than kMaxStoreBytes. The error, or nothing on success.
std::optional<framework::Error> writeStoreFile(const std::filesystem::path& file, const nlohmann::json& data);

}  // namespace lumetra::services::store
