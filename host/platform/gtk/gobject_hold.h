#pragma once
// A reference to a GObject that copyable callbacks (std::function) share
// across threads; the last copy drops it.

#include <glib-object.h>

#include <memory>

namespace lumetra::platform::gtk {

template <typename T>
std::shared_ptr<T> holdObject(T* object) {
  return std::shared_ptr<T>(static_cast<T*>(g_object_ref(object)), [](T* held) { g_object_unref(held); });
}

}  // namespace lumetra::platform::gtk
