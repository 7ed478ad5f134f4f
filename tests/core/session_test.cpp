/*
 * Drives Session through receive, send_line, reconfigure and take_outgoing, and compares the
 * events it yields, in the compact text form from the test helpers, with the expected ones. Most
 * cases cover masking: a line matching the password prompt pattern masks input, the mask lifts
 * once that line ends, and the server's ECHO option holds it on its own. Others cover how typed
 * lines are echoed and encoded in the charset, when byte 255 is doubled, automatic login from
 * stored credentials, reconfiguration, and the bound on the line kept for prompt matching.
 */
#include "core/session.h"

#include <gtest/gtest.h>

#include "event_log.h"

namespace veldrane {
namespace {

using testing::bytes_of;
using testing::describe;
using testing::receive_all;
using testing::string_of;

// Starts from the defaults and replaces only the pattern; nullopt turns detection off, while an
// empty string matches every line.
SessionConfig with_prompt(std::optional<std::string> pattern) {
  SessionConfig c;
  c.password_prompt = std::move(pattern);
  return c;
}

struct MaskCase {
  const char* name;
  SessionConfig config;
  std::vector<std::string> reads;
  const char* events;
};

// Events of separate reads are joined with " || " and events within a read with " | "; a style in
// braces lists only its set colours, so the split "Pass", "word", " :" prompt masks only once the
// third read completes the line.
const MaskCase kMaskCases[] = {
    {"senha prompt masks, next line unmasks",
     {},
     {"Senha: ", "\r\nBem-vindo\r\n"},
     R"("Senha: "{} | masked || break | "Bem-vindo"{} | break | unmasked)"},
    {"prompt split over reads",
     {},
     {"Pass", "word", " :"},
     R"("Pass"{} || "word"{} || " :"{} | masked)"},
    {"senha in the middle of a line does not mask",
     {},
     {"senha: e mais texto"},
     R"("senha: e mais texto"{})"},
    {"coloured prompt still matches",
     {},
     {"\x1b[1;33mPassword\x1b[0m:"},
     R"("Password"{"fg":16776960} | remapBlack | ":"{"fg":12632256,"bg":0} | masked)"},
    {"no prompt detection when null", with_prompt(std::nullopt), {"Senha: "}, R"("Senha: "{})"},
    {"empty pattern matches every line", with_prompt(""), {"a\r\n"}, R"("a"{} | break | masked)"},
    {"invalid pattern disables detection", with_prompt("(senha"), {"(senha"}, R"("(senha"{})"},
    {"custom pattern with inline flags",
     with_prompt("(?i)^code>$"),
     {"CODE>"},
     R"("CODE>"{} | masked)"},
    {"wont echo keeps the mask while the prompt shows",
     {},
     {IAC WILL ECHO_ "Senha:", IAC WONT ECHO_},
     R"("Senha:"{} | masked || )"},
    {"clear screen empties the line", {}, {"Senha:\x1b[2J"}, R"("Senha:"{} | clearScreen)"},
};

// A fresh session per case, since the mask and the current line carry over between reads.
TEST(Session, MasksTheInputAtPasswordPrompts) {
  for (const auto& c : kMaskCases) {
    Session session(c.config);
    EXPECT_EQ(receive_all(session, c.reads), c.events) << c.name;
  }
}

TEST(Session, SendLineEchoesAndEncodes) {
  Session session({});
  // The UTF-8 line is echoed unchanged, while the bytes queued for the server are encoded in the
  // default single-byte charset and end in CR LF: "ç" (C3 A7) becomes E7 and "ã" (C3 A3) becomes
  // E3.
  EXPECT_EQ(describe(session.send_line("a\xc3\xa7\xc3\xa3o")), "echo \"a\xc3\xa7\xc3\xa3o\"");
  EXPECT_EQ(string_of(session.take_outgoing()), "a\xe7\xe3o\r\n");
}

// The first send comes before any telnet command from the server, so 255 goes out once; after the
// server sends IAC GA, the same line goes out with 255 doubled.
TEST(Session, Byte255IsDoubledOnlyAfterTheServerSpokeTelnet) {
  Session session({});
  (void)session.send_line("\xc3\xbf");
  EXPECT_EQ(string_of(session.take_outgoing()), "\xff\r\n");
  (void)session.receive(bytes_of(IAC GA));
  (void)session.send_line("\xc3\xbf");
  EXPECT_EQ(string_of(session.take_outgoing()), "\xff\xff\r\n");
}

TEST(Session, LocalEchoOffOrMaskedGivesABreak) {
  SessionConfig quiet;
  quiet.local_echo = false;
  Session a(quiet);
  // With local echo off the typed line is not echoed, yet a break still ends the output line.
  EXPECT_EQ(describe(a.send_line("x")), "break");

  Session b({});
  (void)b.receive(bytes_of("Senha: "));
  // The typed line ends the prompt line, so the mask follows the ECHO option alone again.
  EXPECT_EQ(describe(b.send_line("secret")), "break | unmasked");
  // After the send, the line used for prompt matching starts empty.
  EXPECT_EQ(b.current_line(), "");
}

TEST(Session, UnchangedMaskEmitsNothing) {
  Session session({});
  (void)session.receive(bytes_of(IAC WILL ECHO_));
  // The server's WILL ECHO already masks input, so ending the prompt line leaves the mask as it is
  // and no unmasked event follows.
  EXPECT_EQ(describe(session.send_line("pw")), "break");
  EXPECT_TRUE(session.masked());
}

// Credentials go out in reaction to prompts: the name at a name prompt, then the password at a
// password prompt, once each; the later name and password prompts send nothing.
TEST(Session, LogsInAutomatically) {
  Session session({}, LoginCredentials{"bob", "s3cret"});
  EXPECT_EQ(receive_all(session, {IAC WILL "\x03"}), "");  // no text yet: nothing sent
  // The refusal of the unknown option is queued even though the read produced no events.
  EXPECT_EQ(string_of(session.take_outgoing()), IAC DONT "\x03");

  EXPECT_EQ(receive_all(session, {"Nome: "}), R"("Nome: "{} | echo "bob")");
  EXPECT_EQ(string_of(session.take_outgoing()), "bob\r\n");

  // Sending the password ends the prompt line, so the same read both masks and unmasks.
  EXPECT_EQ(receive_all(session, {"Password: "}), R"("Password: "{} | masked | break | unmasked)");
  EXPECT_EQ(string_of(session.take_outgoing()), "s3cret\r\n");

  EXPECT_EQ(receive_all(session, {"Nome: ", "Password: "}),
            R"("Nome: "{} || "Password: "{} | masked)");
  EXPECT_TRUE(session.take_outgoing().empty());
}

TEST(Session, PasswordWaitsForTheUserName) {
  // A password prompt before any user name went out sends nothing.
  Session session({}, LoginCredentials{std::nullopt, "pw"});
  EXPECT_EQ(receive_all(session, {"Senha: "}), R"("Senha: "{} | masked)");
  EXPECT_TRUE(session.take_outgoing().empty());
}

// A password supplied later through reconfigure is sent for the prompt still showing, which ends
// that line and lifts the mask.
TEST(Session, ReconfigureCanSendThePasswordForAShowingPrompt) {
  Session session({}, LoginCredentials{"bob", std::nullopt});
  (void)session.receive(bytes_of("login: "));
  EXPECT_EQ(string_of(session.take_outgoing()), "bob\r\n");
  (void)session.receive(bytes_of("Senha: "));
  EXPECT_TRUE(session.take_outgoing().empty());

  EXPECT_EQ(describe(session.reconfigure({}, LoginCredentials{"bob", "pw"})), "break | unmasked");
  EXPECT_EQ(string_of(session.take_outgoing()), "pw\r\n");
}

TEST(Session, ReconfigureAppliesCharsetEchoAndPrompt) {
  Session session({});
  SessionConfig next;
  next.charset = Charset::Utf8;
  next.local_echo = false;
  next.password_prompt = "code>$";
  next.allow_gmcp = false;  // not applied here
  // Returns no events because the mask did not change; the new prompt pattern and local echo
  // setting show in the calls that follow.
  EXPECT_TRUE(session.reconfigure(next, std::nullopt).empty());
  EXPECT_EQ(describe(session.receive(bytes_of("\xc3\xa1 code>"))), "\"\xc3\xa1 code>\"{} | masked");
  EXPECT_EQ(describe(session.send_line("\xc3\xa7")), "break | unmasked");
  EXPECT_EQ(string_of(session.take_outgoing()), "\xc3\xa7\r\n");
  // GMCP was still allowed: the reconfiguration did not change it.
  EXPECT_EQ(describe(session.receive(bytes_of(IAC WILL GMCP))), "status c=0 g=1");
}

// In Auto mode the UTF-8 "á" received first leads the session to UTF-8; reconfiguring with the
// same Auto charset keeps that choice, so the outgoing "ç" stays UTF-8.
TEST(Session, SameCharsetKeepsTheAutoDecision) {
  SessionConfig automatic;
  automatic.charset = Charset::Auto;
  Session session(automatic);
  (void)session.receive(bytes_of("\xc3\xa1"));
  (void)session.reconfigure(automatic, std::nullopt);
  (void)session.send_line("\xc3\xa7");
  EXPECT_EQ(string_of(session.take_outgoing()), "\xc3\xa7\r\n");
}

// Ten 4096-byte reads make a 40960-byte line with no break; the kept line must stay between 8 KiB
// and 16 KiB, and a prompt at its end must still match.
TEST(Session, CurrentLineIsBounded) {
  Session session(with_prompt(std::nullopt));
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 10; ++i) (void)session.receive(bytes_of(chunk));
  EXPECT_LE(session.current_line().size(), 16u * 1024);
  EXPECT_GE(session.current_line().size(), 8u * 1024);
  // A prompt at the end of an endless line is still found.
  Session prompted({});
  for (int i = 0; i < 10; ++i) (void)prompted.receive(bytes_of(chunk));
  EXPECT_EQ(describe(prompted.receive(bytes_of("Senha:"))), R"("Senha:"{} | masked)");
}

TEST(Session, MultibyteCharacterSplitAcrossReadsAndTelnet) {
  SessionConfig utf8;
  utf8.charset = Charset::Utf8;
  Session session(utf8);
  // The lead byte C3 ends the first read and is held back; the IAC GA between it and A1 is
  // removed, so "á" is decoded whole in the second read.
  EXPECT_EQ(receive_all(session, {"a\xc3", IAC GA "\xa1"
                                                  "b"}),
            R"("a"{} || "áb"{})");
}

}  // namespace
}  // namespace veldrane
