// The telnet link against a client on the other end of a socket pair, byte by byte: what
// ends the wait for the client's answers, BINARY both ways and the NVT line ends without
// it, and subnegotiations that must never reach the keys.
#include "board/telnet_link.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace board {
namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kIac = "\xff", kSb = "\xff\xfa", kSe = "\xff\xf0";
const std::string kWontNaws = "\xff\xfc\x1f", kWontTtype = "\xff\xfc\x18";
const std::string kDoBinary = "\xff\xfd\x00"s, kWillBinary = "\xff\xfb\x00"s;
const std::string kNaws80x25 = kSb + "\x1f\x00\x50\x00\x19\xff\xf0"s;

class Pair {
 public:
  Pair() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    link_ = std::make_unique<TelnetLink>(fds_[0]);
  }
  ~Pair() {
    if (writer_.joinable()) writer_.join();
    link_.reset();
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  TelnetLink& link() { return *link_; }
  // The client writes `pieces` one by one, 20 ms apart, from a thread of its own.
  void client_writes(std::vector<std::string> pieces) {
    writer_ = std::thread([this, pieces = std::move(pieces)] {
      for (const std::string& p : pieces) {
        std::this_thread::sleep_for(milliseconds(20));
        for (std::string_view rest = p; !rest.empty();) {
          const ssize_t n = ::write(fds_[1], rest.data(), rest.size());
          if (n <= 0) return;
          rest.remove_prefix(static_cast<std::size_t>(n));
        }
      }
      done_ = true;
    });
  }
  // Everything the server has sent so far, as the wire carries it.
  std::string wire() {
    std::string out;
    char buf[4096];
    pollfd p{fds_[1], POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(fds_[1], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // What the caller typed, as the host gets it, once the client's writes are all read.
  std::string typed() {
    std::string data = link_->take_early();
    for (;;) {
      const bool written = done_;  // read before the poll: nothing comes after a quiet poll
      pollfd p{fds_[0], POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        if (!link_->receive(data)) break;
      } else if (written) {
        break;
      }
    }
    return data;
  }

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<TelnetLink> link_;
  std::thread writer_;
  std::atomic<bool> done_{false};
};

TEST(TelnetLink, ARefusalEndsTheWaitForThatOptionAtOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> client;
    bool waits_whole_budget;
  } const cases[] = {
      {"both refused", {kWontNaws + kWontTtype}, false},
      {"split inside the commands", {"\xff", "\xfc\x1f\xff\xfc", "\x18"}, false},
      {"a window size and a refused type", {kNaws80x25, kWontTtype}, false},
      {"a refusal's bytes inside a subnegotiation are no refusal",
       {kSb + "\x18\x00" + kIac + kWontNaws + kWontTtype + kSe},
       true},
      {"doubled IAC in data is no command", {kIac + kWontNaws + kIac + kWontTtype}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    pair.client_writes(c.client);
    const milliseconds budget(600);
    const auto start = Clock::now();
    pair.link().negotiate(budget);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (c.waits_whole_budget) {
      EXPECT_GE(took, budget - milliseconds(20));
    } else {
      EXPECT_LT(took, milliseconds(300));
    }
  }
}

TEST(TelnetLink, BinaryBothWaysAndNvtLineEndsWithoutIt) {
  struct Case {
    const char* what;
    std::string client;
    std::string wire;  // for "a\rb\r\n\xff\x80"
  } const cases[] = {
      {"no answer: NVT, a lone CR is CR NUL", kWontNaws + kWontTtype, "a\r\0b\r\n\xff\xff\x80"s},
      {"refused", kWontNaws + kWontTtype + "\xff\xfe\x00"s, "a\r\0b\r\n\xff\xff\x80"s},
      {"agreed: 8-bit data as it is", kWontNaws + kWontTtype + kDoBinary, "a\rb\r\n\xff\xff\x80"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    pair.client_writes({c.client});
    pair.link().negotiate(milliseconds(2000));
    const std::string offers = pair.wire();
    EXPECT_NE(offers.find(kWillBinary), std::string::npos);
    EXPECT_NE(offers.find(kDoBinary), std::string::npos);
    ASSERT_TRUE(pair.link().send("a\rb\r\n\xff\x80"));
    EXPECT_EQ(pair.wire(), c.wire);
  }
}

TEST(TelnetLink, SubnegotiationsNeverReachTheKeys) {
  const std::string flood(100000, 'X');
  struct Case {
    const char* what;
    std::vector<std::string> client;
    std::string typed;
  } const cases[] = {
      {"a terminal type longer than the buffer",
       {kWontNaws + kSb + "\x18\x00"s + flood + kSe + "hi"},
       "hi"},
      {"the flood in pieces, keys on both sides",
       {kWontNaws + "ab" + kSb + "\x18\x00"s + flood.substr(0, 30000), flood.substr(0, 30000),
        kSe + "cd"},
       "abcd"},
      {"an endless one", {kWontNaws + "ab" + kSb + "\x18\x00"s + flood, "cd"}, "ab"},
      {"a short one", {kWontNaws + kSb + "\x18\x00xterm"s + kSe + "hi"}, "hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    pair.client_writes(c.client);
    pair.link().negotiate(milliseconds(100));
    const std::string typed = pair.typed();
    EXPECT_EQ(typed.size(), c.typed.size());
    EXPECT_EQ(typed.substr(0, 40), c.typed);
  }
}

TEST(TelnetLink, TheUtf8ProbeAsksTheTerminalAndLeavesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> client;  // after refusing NAWS and TTYPE
    TelnetLink::Probe probe;
    std::string typed;  // what the caller typed around the answer (and an answer's start)
  } const cases[] = {
      {"one column: UTF-8", {"ab\x1b[25;2Rc"}, TelnetLink::Probe::utf8, "abc"},
      {"two columns: code page 437", {"\x1b[25;3R"}, TelnetLink::Probe::not_utf8, ""},
      {"the answer split", {"x\x1b[2", "5;", "2R"}, TelnetLink::Probe::utf8, "x"},
      {"no answer", {"y"}, TelnetLink::Probe::unanswered, "y"},
      {"half an answer in time: the rest goes to the keys",
       {"y\x1b[25"},
       TelnetLink::Probe::unanswered,
       "y\x1b[25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    std::vector<std::string> pieces = {kWontNaws + kWontTtype};
    pieces.insert(pieces.end(), c.client.begin(), c.client.end());
    pair.client_writes(pieces);
    pair.link().negotiate(milliseconds(1000));
    pair.wire();  // the negotiation
    const auto start = Clock::now();
    const bool answered = c.probe != TelnetLink::Probe::unanswered;
    EXPECT_EQ(pair.link().probe_utf8(milliseconds(300)), c.probe);
    EXPECT_EQ(Clock::now() - start >= milliseconds(280), !answered);
    EXPECT_EQ(pair.link().probe_round_trip().has_value(), answered);
    // The character (two bytes, one cell in UTF-8) written away from row 1, then the request;
    // erased afterwards.
    EXPECT_EQ(pair.wire(), "\x1b[25;1H\xC3\xA9\x1b[6n\r\0\x1b[K"s);
    EXPECT_EQ(pair.typed(), c.typed);
  }
}

}  // namespace
}  // namespace board
