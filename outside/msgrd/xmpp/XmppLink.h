#pragma once
// What the XMPP service (XmppService.h) asks of its connection to the server. StropheLink
// does it over libstrophe; the tests give the service a recording fake. Answers come back
// through XmppNewsSink (XmppNews.h), in order, on the same thread.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "XmppNews.h"

namespace telvinor::msgrd::xmpp {

// The own presence as the service publishes it.
struct OwnPresence {
  bool available = true;  // false: unavailable while still connected (appearing offline)
  Show show = Show::Available;
  std::u16string status;
};

class XmppLink {
 public:
  virtual ~XmppLink() = default;

  // Opens a connection and signs in, after `delay` (the back-off after failures); the outcome
  // is OnConnected or OnEnded.
  virtual void Connect(std::chrono::milliseconds delay) = 0;
  // Ends the session: an unavailable presence and the stream's close. Nothing more is heard
  // of that connection (no OnEnded).
  virtual void Disconnect() = 0;

  // The requests that set a session up, each answered once through the sink.
  virtual void RequestRoster() = 0;
  virtual void RequestServerFeatures() = 0;
  virtual void RequestBlockList() = 0;
  virtual void RequestOwnNick() = 0;

  virtual void SendPresence(const OwnPresence& presence) = 0;
  virtual void PublishNick(std::u16string_view nick) = 0;
  virtual void SendChatState(std::u16string_view id, ChatState state) = 0;
  // Asks the server to block or unblock someone; its push (OnBlockPush) says when it has.
  virtual void SetBlocked(std::u16string_view id, bool blocked) = 0;
};

}  // namespace telvinor::msgrd::xmpp
