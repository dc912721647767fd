/*
 * Senders append under the lock and the receiver takes from the front without waiting for a
 * command to arrive; closing refuses later sends but keeps what is queued.
 */
#include "hotkeys/commands.hpp"

namespace tarvo {

std::expected<void, std::string> HotkeyCommandQueue::send(HotkeyCommand command) {
  {
    auto state = state_.lock();
    if (state->closed) return std::unexpected(std::string("sending on a closed channel"));
    state->queue.push_back(std::move(command));
  }
  // Outside the lock, so the woken receiver need not wait for it.
  if (wake_) wake_();
  return {};
}

std::optional<HotkeyCommand> HotkeyCommandQueue::try_recv() {
  auto state = state_.lock();
  if (state->queue.empty()) return std::nullopt;
  HotkeyCommand command = std::move(state->queue.front());
  state->queue.pop_front();
  return command;
}

void HotkeyCommandQueue::close() { state_.lock()->closed = true; }

bool HotkeyCommandQueue::is_closed() const { return state_.lock()->closed; }

}  // namespace tarvo
