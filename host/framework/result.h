/*
 * Holds either a T or an Error in one variant. ok() and the bool conversion tell which; the
 * accessors assert the expected alternative, and without asserts std::get throws
 * bad_variant_access instead.
 */
#pragma once
// A value or an error.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

#include "host/framework/error.h"

namespace lumetra::framework {

template <class T>
class Result {
 public:
  Result(T value) : m_value(std::move(value)) {}
  Result(Error error) : m_value(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(m_value); }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<T>(m_value);
  }
  const T& value() const& {
    assert(ok());
    return std::get<T>(m_value);
  }
  // Moves the value out, as in std::move(result).value().
  T&& value() && {
    assert(ok());
    return std::get<T>(std::move(m_value));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<Error>(m_value).text;
  }

 private:
  std::variant<T, Error> m_value;
};

}  // namespace lumetra::framework
