/*
 * Implements one store: a JSON object guarded by m_dataMutex and a file written under
 * m_writeMutex. Every accessor copies values in or out under the data lock. reload and save take
 * the write lock first and the data lock second, the same order in both. save writes a snapshot,
 * so readers and writers of the data never wait on the disk. A damaged file that could not be
 * moved aside is recorded in m_keptFile, which makes each later save fail instead of writing over
 * it.
 */
#include "host/services/store/store.h"

#include "host/services/store/store_file.h"

#include <cstdio>
#include <ctime>

namespace lumetra::services::store {

void warnOnStandardError(const std::string& line) {
  // The line end is added here, and the flush pushes the line out at once.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

Store::Store(std::string name, std::filesystem::path file, Warn warn)
    : m_name(std::move(name)), m_file(std::move(file)), m_warn(std::move(warn)) {}

void Store::reload() {
  std::lock_guard writeLock(m_writeMutex);  // no save while the file may be moved
  StoreFileRead read = readStoreFile(m_file);
  std::optional<std::string> kept;
  if (read.fault) {
    const std::string what = "the store file " + m_file.string() + " is " + *read.fault;
    auto copy = keepDamagedCopy(m_file, std::time(nullptr));
    if (copy) {
      m_warn("warning: " + what + "; it was kept as " + copy->string() + " and the store starts empty");
    } else {
      // The store still starts empty in memory and can be changed, but no save will replace the
      // damaged file.
      kept = what + " and could not be moved aside (" + copy.error() + "), so it is not written over";
      m_warn("warning: " + *kept + "; the store starts empty");
    }
  }
  std::lock_guard lock(m_dataMutex);
  m_data = std::move(read.data);
  // A sound file or a successful move clears any earlier reason, so saves work again after a later
  // good reload.
  m_keptFile = std::move(kept);
}

std::pair<nlohmann::json, bool> Store::get(const std::string& key) const {
  std::lock_guard lock(m_dataMutex);
  auto it = m_data.find(key);
  // A missing key gives null with false, so the flag tells a stored null apart.
  if (it == m_data.end()) return {nullptr, false};
  return {*it, true};
}

std::pair<nlohmann::json, bool> Store::getMember(const std::string& key, const std::string& member) const {
  std::lock_guard lock(m_dataMutex);
  auto it = m_data.find(key);
  // A key that holds a value other than an object is treated as having no members.
  if (it == m_data.end() || !it->is_object()) return {nullptr, false};
  auto entry = it->find(member);
  if (entry == it->end()) return {nullptr, false};
  return {*entry, true};
}

void Store::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(m_dataMutex);
  m_data[key] = std::move(value);
}

void Store::setMember(const std::string& key, const std::string& member, nlohmann::json value) {
  std::lock_guard lock(m_dataMutex);
  nlohmann::json& object = m_data[key];
  // A missing key, or one holding any value other than an object, gets an empty object, and the
  // old value is lost.
  if (!object.is_object()) object = nlohmann::json::object();
  object[member] = std::move(value);
}

bool Store::remove(const std::string& key) {
  std::lock_guard lock(m_dataMutex);
  return m_data.erase(key) > 0;
}

bool Store::has(const std::string& key) const {
  std::lock_guard lock(m_dataMutex);
  return m_data.contains(key);
}

void Store::clear() {
  std::lock_guard lock(m_dataMutex);
  // Reset to an empty object, the same form a new store starts with.
  m_data = nlohmann::json::object();
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(m_dataMutex);
  std::vector<std::string> result;
  for (const auto& item : m_data.items()) result.push_back(item.key());
  return result;
}

std::vector<nlohmann::json> Store::values() const {
  std::lock_guard lock(m_dataMutex);
  std::vector<nlohmann::json> result;
  for (const auto& item : m_data.items()) result.push_back(item.value());
  return result;
}

std::vector<std::pair<std::string, nlohmann::json>> Store::entries() const {
  std::lock_guard lock(m_dataMutex);
  std::vector<std::pair<std::string, nlohmann::json>> result;
  for (const auto& item : m_data.items()) result.emplace_back(item.key(), item.value());
  return result;
}

std::size_t Store::length() const {
  std::lock_guard lock(m_dataMutex);
  return m_data.size();
}

std::optional<framework::Error> Store::save() {
  std::lock_guard writeLock(m_writeMutex);
  nlohmann::json snapshot;
  {
    std::lock_guard lock(m_dataMutex);
    // Read under the data lock because reload sets m_keptFile under it.
    if (m_keptFile) return framework::Error{"failed to save store " + m_file.string() + " with error " + *m_keptFile};
    // The copy is taken under the data lock and written after that lock is released.
    snapshot = m_data;
  }
  // The write runs inside the write lock only, so two saves never interleave and each writes a
  // whole snapshot.
  if (auto error = writeStoreFile(m_file, snapshot)) {
    return framework::Error{"failed to save store " + m_file.string() + " with error " + error->text};
  }
  return std::nullopt;
}

}  // namespace lumetra::services::store
