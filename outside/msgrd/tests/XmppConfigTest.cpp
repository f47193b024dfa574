// The settings of msgrd --xmpp: the configuration file and the options, their errors (which
// never quote a password), and the files that hold a password, which only their owner may
// read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "XmppConfig.h"

namespace telvinor::msgrd::xmpp {
namespace {

namespace fs = std::filesystem;

class XmppConfigTest : public ::testing::Test {
 protected:
  XmppConfigTest() {
    std::string pattern = ::testing::TempDir() + "xmppconfig-XXXXXX";
    folder = ::mkdtemp(pattern.data());
    ::unsetenv("TELVINOR_XMPP_PASSWORD");
  }
  ~XmppConfigTest() override { fs::remove_all(folder); }
  std::string Write(const std::string& name, const std::string& content, mode_t mode) {
    const fs::path path = folder / name;
    std::ofstream(path) << content;
    ::chmod(path.c_str(), mode);
    return path.string();
  }
  // The error of reading `text`, or "" when it reads.
  static std::string Error(const std::string& text) {
    XmppConfig config;
    try {
      (void)ReadXmppConfigText(config, text, "f.conf");
    } catch (const XmppConfigError& e) {
      return e.what();
    }
    return "";
  }

  fs::path folder;
};

TEST_F(XmppConfigTest, AFileSetsEverySetting) {
  XmppConfig config;
  const bool secret = ReadXmppConfigText(config,
                                         "# the agent's account\n"
                                         "jid = Agent007@CallCentre.Example\n"
                                         "password = s3cret = with equals \n"
                                         "\n"
                                         "server = xmpp.callcentre.example:5299\r\n"
                                         "tls = direct\n"
                                         "resource = desk 7\n"
                                         "ping-interval = 15\n"
                                         "timeout=5\n",
                                         "f.conf");
  EXPECT_TRUE(secret);
  EXPECT_EQ(config.jid, "agent007@callcentre.example");
  EXPECT_EQ(config.password, "s3cret = with equals");
  EXPECT_EQ(config.host, "xmpp.callcentre.example");
  EXPECT_EQ(config.port, 5299);
  EXPECT_EQ(config.tls, TlsMode::Direct);
  EXPECT_EQ(config.resource, "desk 7");
  EXPECT_EQ(config.pingInterval, std::chrono::seconds(15));
  EXPECT_EQ(config.timeout, std::chrono::seconds(5));

  SetXmppSetting(config, "server", "[::1]:5222");
  EXPECT_EQ(config.host, "::1");
  EXPECT_EQ(config.port, 5222);
  SetXmppSetting(config, "server", "xmpp.example");
  EXPECT_EQ(config.port, 0);
  EXPECT_FALSE(ReadXmppConfigText(config, "jid = a@b\n", "f.conf"));
}

TEST_F(XmppConfigTest, ErrorsNameTheFileLineAndKeyButNeverThePassword) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"jid = a@b\nserver\n", "f.conf:2: expected key = value"},
      {"pasword = hunter2\n", "f.conf:1: no such setting: pasword"},
      {"jid = not a jid\n", "f.conf:1: jid: expected a bare JID such as agent@callcentre.example, "
                            "not \"not a jid\""},
      {"jid = a@b/desk\n", "f.conf:1: jid: expected a bare JID such as agent@callcentre.example, "
                           "not \"a@b/desk\""},
      {"jid = example.com\n", "f.conf:1: jid: expected a bare JID such as "
                              "agent@callcentre.example, not \"example.com\""},
      {"tls = off\n", "f.conf:1: tls: expected starttls, direct or none-unsafe, not \"off\""},
      {"server = x:0\n", "f.conf:1: server: the port is a number from 1 to 65535, not \"0\""},
      {"server = x:70000\n", "f.conf:1: server: the port is a number from 1 to 65535, not \"70000\""},
      {"server = [::1\n", "f.conf:1: server: an IPv6 address ends with \"]\""},
      {"server = :5222\n", "f.conf:1: server: expected HOST, HOST:PORT or [IPv6]:PORT, not \":5222\""},
      {"timeout = 0\n", "f.conf:1: timeout: expected seconds from 1 to 86400, not \"0\""},
      {"ping-interval = soon\n",
       "f.conf:1: ping-interval: expected seconds from 1 to 86400, not \"soon\""},
      {"ca-file = /no/such/ca.pem\n",
       "f.conf:1: ca-file: cannot read /no/such/ca.pem: No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(Error(c.text), c.error) << c.text;
  EXPECT_EQ(Error("password = hunter2\nbad line\n").find("hunter2"), std::string::npos);
}

TEST_F(XmppConfigTest, AFileWithAPasswordMustBeTheOwnersAlone) {
  const std::string open = Write("open.conf", "jid = a@b\npassword = hunter2\n", 0644);
  XmppConfig config;
  try {
    ReadXmppConfigFile(config, open);
    ADD_FAILURE() << "a password others may read was taken";
  } catch (const XmppConfigError& e) {
    EXPECT_EQ(std::string(e.what()),
              open + " holds a password and others may read it (chmod 600 " + open + ")");
  }
  // Without a password the file is no secret.
  ReadXmppConfigFile(config, Write("shared.conf", "jid = a@b\nserver = x\n", 0644));
  EXPECT_EQ(config.host, "x");
  ReadXmppConfigFile(config, Write("private.conf", "jid = a@b\npassword = hunter2\n", 0600));
  EXPECT_EQ(config.password, "hunter2");
}

TEST_F(XmppConfigTest, APasswordFileGivesItsFirstLine) {
  XmppConfig config;
  SetXmppSetting(config, "password-file", Write("secret", "pa ss\nsecond line\n", 0600));
  EXPECT_EQ(config.password, "pa ss");
  EXPECT_THROW(SetXmppSetting(config, "password-file", Write("open", "x\n", 0640)),
               XmppConfigError);
  EXPECT_THROW(SetXmppSetting(config, "password-file", Write("empty", "\n", 0600)),
               XmppConfigError);
  EXPECT_THROW(SetXmppSetting(config, "password-file", (folder / "none").string()),
               XmppConfigError);
}

TEST_F(XmppConfigTest, TheAccountAndItsPasswordMustBeThere) {
  XmppConfig config;
  EXPECT_THROW(FinishXmppConfig(config), XmppConfigError);
  SetXmppSetting(config, "jid", "a@b");
  try {
    FinishXmppConfig(config);
    ADD_FAILURE();
  } catch (const XmppConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("no password for a@b"), std::string::npos);
  }
  ::setenv("TELVINOR_XMPP_PASSWORD", "from-env", 1);
  FinishXmppConfig(config);
  EXPECT_EQ(config.password, "from-env");
  config.password = "set";
  FinishXmppConfig(config);  // what is set wins over the environment
  EXPECT_EQ(config.password, "set");
  ::unsetenv("TELVINOR_XMPP_PASSWORD");
}

}  // namespace
}  // namespace telvinor::msgrd::xmpp
