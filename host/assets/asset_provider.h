#pragma once
// What the framework holds of the asset table: lookups, iteration, the CSP
// hashes of a page, and the answer to a page request.

#include <span>
#include <string_view>

#include "host/assets/asset_table.h"
#include "host/assets/serve.h"

namespace lumetra::assets {

class AssetProvider {
 public:
  explicit AssetProvider(EmbeddedAssetTable table) : m_table(table) {}

  const EmbeddedAssetTable& table() const { return m_table; }

  // Plain bytes in a new buffer on every call.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const { return lookupAsset(m_table, key); }

  // Keys and stored (still compressed) bytes, in the table's order.
  std::span<const AssetEntry> entries() const { return m_table.entries; }

  std::vector<CspHashEntry> cspHashes(std::string_view key) const { return cspHashesFor(m_table, key); }

  // Called once when window "main" exists; the table needs nothing.
  void setup() const {}

  common::SchemeResponse serve(std::string_view requestUrl) const { return serveAssetRequest(m_table, requestUrl); }

 private:
  EmbeddedAssetTable m_table;
};

}  // namespace lumetra::assets
