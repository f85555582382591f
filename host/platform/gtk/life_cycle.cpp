/*
 * Counts a page's requests in flight through shared Work tokens. Each token keeps the shared State
 * alive and decrements its in-flight count when its last copy goes, so counting stays correct even
 * if the LifeCycle is destroyed first.
 */
#include "host/platform/gtk/life_cycle.h"

namespace lumetra::platform::gtk {

LifeCycle::LifeCycle() : m_state(std::make_shared<State>()) {}

LifeCycle::Work LifeCycle::beginRequest() {
  // Stored as a raw tick count so it fits an atomic; lastRequest rebuilds the time point from it.
  m_state->lastRequest = Clock::now().time_since_epoch().count();
  ++m_state->inFlight;
  // The pointer is only a non-null handle; the deleter's copy of m_state is what keeps State alive
  // until the release.
  return Work(m_state.get(), [state = m_state](const void*) { --state->inFlight; });
}

void LifeCycle::close() { m_state->closing = true; }
bool LifeCycle::closing() const { return m_state->closing; }
bool LifeCycle::idle() const { return m_state->inFlight == 0; }

LifeCycle::Clock::time_point LifeCycle::lastRequest() const {
  return Clock::time_point(Clock::duration(m_state->lastRequest.load()));
}

}  // namespace lumetra::platform::gtk
