#include "host/services/store/store.h"

#include "host/services/store/store_file.h"

namespace lumetra::services::store {

Store::Store(std::string name, std::filesystem::path file) : m_name(std::move(name)), m_file(std::move(file)) {}

void Store::reload() {
  nlohmann::json data = readStoreFile(m_file);
  std::lock_guard lock(m_dataMutex);
  m_data = std::move(data);
}

std::pair<nlohmann::json, bool> Store::get(const std::string& key) const {
  std::lock_guard lock(m_dataMutex);
  auto it = m_data.find(key);
  if (it == m_data.end()) return {nullptr, false};
  return {*it, true};
}

void Store::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(m_dataMutex);
  m_data[key] = std::move(value);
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
    snapshot = m_data;
  }
  if (auto error = writeStoreFile(m_file, snapshot)) {
    return framework::Error{"failed to save store " + m_file.string() + " with error " + error->text};
  }
  return std::nullopt;
}

}  // namespace lumetra::services::store
