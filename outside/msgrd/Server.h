#pragma once
// msgrd's socket: it listens on a Unix socket for the in-process messenger objects (role
// "client") and for msgrctl (role "control"), sends every client the world's snapshot and
// then each change as it happens, hands the clients' requests to the messenger service and
// msgrctl's command lines to the world's script. One thread, one poll loop.
//
// A peer is hostile input like any other: a line too long, a greeting that is not one, or a
// peer that stops reading (more than kMaxPendingBytes waiting for it) ends that peer's
// connection, never msgrd.

#include <poll.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "MessengerService.h"
#include "PollSource.h"
#include "WireLine.h"
#include "World.h"
#include "WorldScript.h"

namespace telvinor::msgrd {

inline constexpr std::size_t kMaxPendingBytes = 64u << 20;

class Server final : public MessageSink {
 public:
  struct Options {
    bool verbose = true;  // a line on standard error per connection, request and command
  };

  explicit Server(Options options) : options_(options) {}
  ~Server() override;

  // What the server serves: the world the clients see (it sends its messages through this
  // server), the service their requests go to, and the script msgrctl's lines run in.
  void Serve(World& world, MessengerService& service, WorldScript& script) {
    world_ = &world;
    service_ = &service;
    script_ = &script;
  }

  // Another source the loop serves besides the socket (the XMPP connection); at most one.
  void Watch(PollSource& source) { source_ = &source; }

  // Binds the socket (making its folder, 0700); false with a message on standard error.
  [[nodiscard]] bool Listen(const std::string& path);
  // Serves until a shutdown command has been answered, or stopFd (a signalfd) is readable.
  void Run(int stopFd);

  // MessageSink: to every client.
  void Send(const Fields& message) override;

 private:
  enum class Role : std::uint8_t { Unknown, Client, Control };
  struct Peer {
    int fd = -1;
    Role role = Role::Unknown;
    LineSplitter lines;
    std::string pending;  // bytes not yet written, from `written` on
    std::size_t written = 0;
    bool closing = false;
  };

  void Accept();
  void Read(Peer& peer);
  void Handle(Peer& peer, std::string_view line);
  void HandleCall(Peer& peer, const Fields& message);
  void HandleCommand(Peer& peer, const Fields& message);
  void Queue(Peer& peer, std::string_view bytes);
  void Flush(Peer& peer);
  void Note(const std::string& text) const;

  Options options_;
  World* world_ = nullptr;
  MessengerService* service_ = nullptr;
  WorldScript* script_ = nullptr;
  PollSource* source_ = nullptr;
  std::string path_;
  int listener_ = -1;
  std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace telvinor::msgrd
