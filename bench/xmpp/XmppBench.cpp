// The bridge on a real XMPP network (a scratch prosody, started by the benchmark):
//
// - PresenceEvents: an account whose roster holds 1,000 entries is signed in through
//   msgrd --xmpp and the bridge; a colleague's client changes its presence (away, back,
//   away, ...) as fast as it can send, and the benchmark counts the chgStatus events the
//   bridge raises for them: the whole road, prosody, the TLS stream, libstrophe, msgrd's
//   mapping and world, the socket, the in-process object, the bridge's presence rules, the
//   GMain event. Items per second are presence changes per second; the counters give the
//   processor time msgrd and the server spent on each change.
//
// Run: build/bin/xmpp_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "GMain.h"
#include "Module.h"
#include "MsgrdProcess.h"
#include "ScratchProsody.h"
#include "XmppTestClient.h"
#include "automation/EventSource.h"
#include "msgloop/MessageLoop.h"
#include "registry/tests/ChildProcess.h"

namespace {

using namespace telvinor;
namespace fs = std::filesystem;

constexpr int kRosterEntries = 1000;

// The account a sees its colleague b and 999 more people who never sign in.
msgrd::testing::ScratchProsody::Options Roster() {
  msgrd::testing::ScratchProsody::Options options;
  options.accounts = {{"a", "secret-a"}, {"b", "secret-b"}};
  std::string groups = "[同事]\na@telvinor.test=座席A\nb@telvinor.test=李雷\n[大厅]\n"
                       "a@telvinor.test=座席A\n";
  for (int i = 1; i < kRosterEntries; ++i)
    groups += "agent" + std::to_string(i) + "@telvinor.test=Agent " + std::to_string(i) + "\n";
  options.groups = groups;
  return options;
}

// The processor time a process has used, in microseconds.
double CpuMicroseconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void Pump(const std::function<bool()>& done, benchmark::State* state = nullptr) {
  auto& loop = msgloop::MessageLoop::ForCurrentThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      if (state) state->SkipWithError("the events did not come");
      return;
    }
    pollfd ready{loop.WatchFd(), POLLIN, 0};
    (void)::poll(&ready, 1, 100);
    (void)loop.Pump();
  }
}

// The server, msgrd signed in as a, the bridge in this process, and b's client.
class Network {
 public:
  Network() : server_(Roster()) {
    char pattern[] = "/tmp/xmpp-bench-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::setenv("TELVINOR_REGISTRY", (folder_ / "registry.reg").c_str(), 1);
    ::setenv("TELVINOR_MESSENGER_DATA", (folder_ / "data").c_str(), 1);
    ::setenv("TELVINOR_MSGRD_SOCKET", (folder_ / "run" / "msgrd.sock").c_str(), 1);
    for (const char* library : {TELVINOR_LORRIMUND, TELVINOR_MSGRPROXY})
      (void)testing::RunProgram({TELVINOR_REGSVR, "/s", library}, folder_.string());
    const fs::path config = folder_ / "a.conf";
    std::ofstream(config) << "jid = a@telvinor.test\npassword = secret-a\nserver = 127.0.0.1:"
                          << server_.Port() << "\nca-file = " << server_.CaFile() << "\n";
    ::chmod(config.c_str(), 0600);
    msgrd_ = std::make_unique<msgrd::testing::Process>(
        std::vector<std::string>{TELVINOR_MSGRD, "--quiet", "--xmpp", "--config", config.string()},
        folder_ / "msgrd.err");
    for (int i = 0; i < 3000 && !fs::exists(folder_ / "run" / "msgrd.sock"); ++i) ::usleep(10000);

    main_ = automation::MakeRef<messenger::GMain>();
    (void)main_->Init();
    main_->InitEnd();
    main_->Advise(automation::MakeRef<automation::FunctionSink>(
        [this](automation::DispId id, std::span<automation::Variant>) {
          if (id == messenger::GMain::kChgStatus) ++statusEvents;
          if (id == messenger::GMain::kSignIn) signedIn_ = true;
        }));
    (void)main_->SignIn(nullptr);
    Pump([&] { return signedIn_; });
    b_ = std::make_unique<msgrd::testing::XmppTestClient>("b@telvinor.test", "secret-b",
                                                          server_.Port(), server_.CaFile());
    Pump([&] { return statusEvents > 0; });  // b is online
  }
  ~Network() {
    b_.reset();
    main_ = nullptr;
    msgrd_.reset();
    fs::remove_all(folder_);
  }

  [[nodiscard]] std::int64_t Contacts() const { return main_->Contacts->Count(); }
  [[nodiscard]] pid_t Msgrd() const { return msgrd_->Pid(); }
  [[nodiscard]] pid_t Server() const { return server_.Pid(); }
  msgrd::testing::XmppTestClient& B() { return *b_; }
  std::int64_t statusEvents = 0;

 private:
  msgrd::testing::ScratchProsody server_;
  fs::path folder_;
  std::unique_ptr<msgrd::testing::Process> msgrd_;
  automation::Ref<messenger::GMain> main_;
  std::unique_ptr<msgrd::testing::XmppTestClient> b_;
  bool signedIn_ = false;
};

void PresenceEvents(benchmark::State& state) {
  static Network network;
  if (network.Contacts() < kRosterEntries) {
    state.SkipWithError("the roster did not come whole");
    return;
  }
  const int batch = static_cast<int>(state.range(0));
  static int round = 0;
  const double msgrdBefore = CpuMicroseconds(network.Msgrd());
  const double serverBefore = CpuMicroseconds(network.Server());
  for (auto _ : state) {
    const std::int64_t target = network.statusEvents + batch;
    for (int i = 0; i < batch; ++i) network.B().Presence(round++ % 2 ? "" : "away");
    Pump([&] { return network.statusEvents >= target; }, &state);
  }
  const double changes = static_cast<double>(state.iterations() * batch);
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["msgrd_cpu_us"] = (CpuMicroseconds(network.Msgrd()) - msgrdBefore) / changes;
  state.counters["server_cpu_us"] = (CpuMicroseconds(network.Server()) - serverBefore) / changes;
  state.counters["roster"] = static_cast<double>(network.Contacts());
  state.SetLabel("presence changes to chgStatus events");
}
BENCHMARK(PresenceEvents)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
