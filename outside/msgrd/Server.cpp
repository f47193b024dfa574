#include "Server.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Calls.h"
#include "SocketPath.h"
#include "text/Utf8.h"

namespace telvinor::msgrd {
namespace {

std::string Utf8(std::u16string_view text) {
  return text::ToUtf8(text);
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::string& why) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    why = folder.string() + " is not a folder";
    return false;
  }
  if (info.st_uid != ::getuid()) {
    why = folder.string() + " belongs to another user";
    return false;
  }
  ::chmod(folder.c_str(), 0700);
  return true;
}

// Whether something answers on the socket (another msgrd), as opposed to a file a msgrd that
// ended without tidying up left behind.
bool Answers(const sockaddr_un& address) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool answers =
      fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return answers;
}

}  // namespace

Server::~Server() {
  for (auto& peer : peers_) ::close(peer->fd);
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(path_.c_str());
  }
}

void Server::Note(const std::string& text) const {
  if (options_.verbose) std::fprintf(stderr, "msgrd: %s\n", text.c_str());
}

bool Server::Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "msgrd: the socket path is too long (%zu bytes, at most %zu): %s\n",
                 path.size(), sizeof address.sun_path - 1, path.c_str());
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  std::string why;
  if (!MakePrivateFolder(std::filesystem::path(path).parent_path(), why)) {
    std::fprintf(stderr, "msgrd: cannot use the socket's folder: %s\n", why.c_str());
    return false;
  }
  if (Answers(address)) {
    std::fprintf(stderr, "msgrd: another msgrd is running on %s\n", path.c_str());
    return false;
  }
  ::unlink(path.c_str());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0) {
    std::fprintf(stderr, "msgrd: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  path_ = path;
  return true;
}

void Server::Run(int stopFd) {
  bool stopping = false;
  while (!stopping || std::any_of(peers_.begin(), peers_.end(),
                                  [](const auto& p) { return p->written < p->pending.size(); })) {
    std::vector<pollfd> fds{{stopFd, POLLIN, 0},
                            {listener_, static_cast<short>(stopping ? 0 : POLLIN), 0}};
    for (const auto& peer : peers_)
      fds.push_back({peer->fd,
                     static_cast<short>((stopping ? 0 : POLLIN) |
                                        (peer->written < peer->pending.size() ? POLLOUT : 0)),
                     0});
    const std::size_t known = peers_.size();
    // While stopping, a peer that does not read what is left for it gets a second to do so.
    int timeout = stopping ? 1000 : -1;
    if (source_ && !stopping) timeout = source_->Prepare(fds);
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) continue;
    if (ready == 0 && stopping) break;
    if (fds[0].revents & POLLIN) {
      Note("stopping on a signal");
      return;
    }
    if (fds[1].revents & POLLIN) Accept();
    for (std::size_t i = 0; i < known; ++i) {
      Peer& peer = *peers_[i];
      const short events = fds[i + 2].revents;
      if (events & POLLOUT) Flush(peer);
      if (events & (POLLIN | POLLHUP | POLLERR)) Read(peer);
    }
    if (source_ && !stopping) source_->Dispatch(std::span<const pollfd>(fds).subspan(known + 2));
    std::erase_if(peers_, [](const auto& peer) {
      if (!peer->closing) return false;
      ::close(peer->fd);
      return true;
    });
    if (script_->ShutdownRequested() && !stopping) {
      Note("shutting down");
      stopping = true;
    }
  }
}

void Server::Accept() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    peers_.push_back(std::move(peer));
  }
}

void Server::Read(Peer& peer) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(peer.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      peer.closing = true;
      return;
    }
    bool fits = peer.lines.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                                [&](std::string_view line) { Handle(peer, line); });
    if (!fits) {
      Note("a peer sent a line longer than " + std::to_string(kMaxLineBytes) +
           " bytes; closing it");
      peer.closing = true;
      return;
    }
    if (peer.closing) return;
  }
}

void Server::Handle(Peer& peer, std::string_view line) {
  if (peer.closing) return;
  std::optional<Fields> message = DecodeLine(line);
  if (peer.role == Role::Unknown) {
    // The greeting: "hello client|control VERSION".
    const bool greeting = message && message->size() == 3 && (*message)[0] == u"hello" &&
                          ParseNumberField((*message)[2]) == kProtocolVersion;
    if (!greeting || ((*message)[1] != u"client" && (*message)[1] != u"control")) {
      Queue(peer, EncodeLine({u"refused",
                              u"expected: hello client|control " + NumberField(kProtocolVersion)}));
      peer.closing = true;
      return;
    }
    peer.role = (*message)[1] == u"client" ? Role::Client : Role::Control;
    Queue(peer, EncodeLine({u"welcome", NumberField(kProtocolVersion)}));
    if (peer.role == Role::Client) {
      for (const Fields& state : world_->Snapshot()) Queue(peer, EncodeLine(state));
      Note("an object connected");
    }
    return;
  }
  if (!message) {
    Note("a peer sent a malformed line; ignored");
    return;
  }
  if (peer.role == Role::Client) {
    HandleCall(peer, *message);
  } else {
    HandleCommand(peer, *message);
  }
}

void Server::HandleCall(Peer& peer, const Fields& m) {
  if (m.size() < 3 || m[0] != u"call") {
    Note("a client sent something that is no call; ignored");
    return;
  }
  const std::u16string& seq = m[1];
  const std::u16string_view op = m[2];
  const std::size_t args = m.size() - 3;
  Note("request: " + Utf8(op) + (args ? " " + Utf8(m[3]) : ""));
  Fields result{u"result", seq, u"0"};
  try {
    auto number = [&](std::size_t i) {
      std::optional<std::int32_t> value = i < m.size() ? ParseNumberField(m[i]) : std::nullopt;
      if (!value) throw WorldError(kInvalidArgument, "a number was expected");
      return *value;
    };
    auto need = [&](std::size_t count) {
      if (args != count) throw WorldError(kInvalidArgument, "wrong number of arguments");
    };
    if (op == calls::kSignIn) {
      need(1);
      service_->SignIn(m[3]);
    } else if (op == calls::kSignOut) {
      need(0);
      service_->SignOut();
    } else if (op == calls::kSetStatus) {
      need(1);
      service_->SetMyStatus(number(3));
    } else if (op == calls::kSetName) {
      need(1);
      service_->SetMyFriendlyName(m[3]);
    } else if (op == calls::kSetBlocked) {
      need(2);
      service_->SetBlocked(m[3], number(4) != 0);
    } else if (op == calls::kImOpen) {
      need(1);
      result.push_back(NumberField(service_->OpenConversation(m[3])));
    } else if (op == calls::kImAdd) {
      need(2);
      service_->AddToConversation(number(3), m[4]);
    } else if (op == calls::kSendMail) {
      need(1);
      service_->SendMail(m[3]);
    } else if (op == calls::kOpenInbox) {
      need(0);
      service_->OpenInbox();
    } else {
      throw WorldError(kInvalidArgument, "no such request: " + Utf8(op));
    }
  } catch (const WorldError& e) {
    result = {u"result", seq, NumberField(e.Code()), text::FromUtf8(e.what())};
    Note("refused: " + std::string(e.what()));
  }
  Queue(peer, EncodeLine(result));
}

void Server::HandleCommand(Peer& peer, const Fields& m) {
  if (m.size() != 2 || m[0] != u"command") {
    Queue(peer, EncodeLine({u"failed", u"expected: command LINE"}));
    return;
  }
  Note("command: " + Utf8(m[1]));
  CommandOutcome outcome = script_->Run(m[1]);
  for (const std::u16string& line : outcome.output) Queue(peer, EncodeLine({u"output", line}));
  Queue(peer, EncodeLine(outcome.ok ? Fields{u"done"} : Fields{u"failed", outcome.error}));
}

void Server::Send(const Fields& message) {
  const std::string line = EncodeLine(message);
  for (auto& peer : peers_) {
    if (peer->role == Role::Client && !peer->closing) Queue(*peer, line);
  }
}

void Server::Queue(Peer& peer, std::string_view bytes) {
  if (peer.closing) return;
  if (peer.pending.size() - peer.written + bytes.size() > kMaxPendingBytes) {
    Note("a peer does not read what it is sent; closing it");
    peer.closing = true;
    return;
  }
  peer.pending.append(bytes);
  Flush(peer);
}

void Server::Flush(Peer& peer) {
  while (peer.written < peer.pending.size()) {
    ssize_t n = ::send(peer.fd, peer.pending.data() + peer.written,
                       peer.pending.size() - peer.written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      peer.pending.clear();
      peer.written = 0;
      peer.closing = true;
      return;
    }
    peer.written += static_cast<std::size_t>(n);
  }
  // Drop what went out once it is most of the buffer, so a busy peer's buffer stays small.
  if (peer.written == peer.pending.size() || peer.written > (1u << 20)) {
    peer.pending.erase(0, peer.written);
    peer.written = 0;
  }
}

}  // namespace telvinor::msgrd
