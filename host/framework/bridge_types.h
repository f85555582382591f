#pragma once
// The request bridge's wire types, shared by the platform layer and the
// platform-neutral framework.
//
// A page request is one JSON text: {"cmd": "service.operation", "args": {...}}.
// The reply to a request that came through window.lumetraHost.invoke is one
// JSON text:
//   {"ok": <value>}      on success
//   {"error": "<text>"}  on failure; the page's promise rejects with exactly <text>.
// A reply may instead carry raw bytes (the whole-file read); the transport that
// carries bytes decides how they reach the page.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "host/framework/error.h"

namespace lumetra::framework {

// Who sent a request. The platform fills it from the requesting web view,
// never from anything the page wrote.
struct Caller {
  std::string windowLabel;  // "main"
  std::string origin;       // the page's origin, e.g. "app://localhost"
};

// The result of one request: JSON text, raw bytes, or a failure text.
struct Response {
  std::variant<std::string, std::vector<std::uint8_t>, Error> value;

  static Response json(std::string text) { return {std::move(text)}; }
  static Response bytes(std::vector<std::uint8_t> data) { return {std::move(data)}; }
  static Response error(std::string text) { return {Error{std::move(text)}}; }
};

// Called exactly once per request, on any thread.
using Responder = std::function<void(Response)>;

}  // namespace lumetra::framework
