#pragma once
// Something besides msgrd's own socket that its one poll loop serves: the XMPP connection of
// `msgrd --xmpp`. Before each wait it names the descriptors it watches and how long the loop
// may sleep (its next timer); after the wait it gets their events, and runs its timers, also
// when nothing happened on them.

#include <poll.h>

#include <span>
#include <vector>

namespace telvinor::msgrd {

class PollSource {
 public:
  virtual ~PollSource() = default;

  // Appends the descriptors to watch; returns the longest wait in milliseconds, -1 for none.
  [[nodiscard]] virtual int Prepare(std::vector<pollfd>& fds) = 0;
  // The descriptors Prepare appended, with their events (none when the wait timed out).
  virtual void Dispatch(std::span<const pollfd> fds) = 0;
};

}  // namespace telvinor::msgrd
