/*
 * Renders a bus error as one line of text: the send, receive and serialization kinds append their
 * detail, the other two are fixed sentences without it.
 */
#include "events/bus.hpp"

#include <fmt/format.h>

namespace tarvo {

std::string EventBusError::message() const {
  switch (kind) {
    case EventBusErrorKind::ChannelSend: return fmt::format("Channel send error: {}", detail);
    case EventBusErrorKind::ChannelReceive: return fmt::format("Channel receive error: {}", detail);
    case EventBusErrorKind::Disconnected: return "Event bus is disconnected";
    case EventBusErrorKind::SubscriberLimitExceeded: return "Subscriber limit exceeded";
    case EventBusErrorKind::Serialization: return fmt::format("Event serialization error: {}", detail);
  }
  // Reached only when kind holds a value outside the enumerators.
  return detail;
}

}  // namespace tarvo
