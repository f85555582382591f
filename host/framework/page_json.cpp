#include "host/framework/page_json.h"

namespace lumetra::framework {

PageJson parsePageJson(std::string_view text) {
  // The parser itself keeps its own stack, so the limit is checked as it goes.
  bool tooDeep = false;
  auto watch = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    bool opens =
        event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) tooDeep = true;
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(text, watch, false);
  if (tooDeep) return {nlohmann::json(nlohmann::json::value_t::discarded), true};
  return {std::move(value), false};
}

}  // namespace lumetra::framework
