#pragma once
// One open store: a JSON object in memory and the file it is saved to.
// Every member function may be called from any thread.

#include <nlohmann/json.hpp>

#include "host/framework/error.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumetra::services::store {

// Takes one line for the user (no line end): the default writes it to stderr.
using Warn = std::function<void(const std::string&)>;
void warnOnStandardError(const std::string& line);

class Store {
 public:
  Store(std::string name, std::filesystem::path file, Warn warn = warnOnStandardError);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& name() const { return m_name; }
  const std::filesystem::path& file() const { return m_file; }

  // Replaces the contents with the file's. A missing file gives an empty store;
  // so does a damaged one (see readStoreFile), which is first moved aside
  // (keepDamagedCopy) with a warning. One that cannot be moved is never
  // written over: every later save fails.
  void reload();

  // The value (a copy) and whether the key exists.
  std::pair<nlohmann::json, bool> get(const std::string& key) const;
  // The member of the key's object (a copy) and whether it exists.
  std::pair<nlohmann::json, bool> getMember(const std::string& key, const std::string& member) const;
  void set(const std::string& key, nlohmann::json value);
  // Sets one member of the key's object; a key that holds no object gets an empty one first.
  void setMember(const std::string& key, const std::string& member, nlohmann::json value);
  bool remove(const std::string& key);  // whether the key existed
  bool has(const std::string& key) const;
  void clear();
  std::vector<std::string> keys() const;
  std::vector<nlohmann::json> values() const;
  std::vector<std::pair<std::string, nlohmann::json>> entries() const;
  std::size_t length() const;

  // Writes the whole store; "failed to save store <path> with error <error>" on failure.
  std::optional<framework::Error> save();

 private:
  const std::string m_name;
  const std::filesystem::path m_file;
  const Warn m_warn;
  mutable std::mutex m_dataMutex;
  nlohmann::json m_data = nlohmann::json::object();
  std::optional<std::string> m_keptFile;  // why saves may not replace the file
  std::mutex m_writeMutex;                // one write at a time, each with the data of its moment
};

}  // namespace lumetra::services::store
