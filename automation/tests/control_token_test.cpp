// The control token: validation, the serving role's token file and the
// client role's checks on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "automation/control_token.hpp"
#include "automation/socket_io.hpp"

namespace olv {
namespace control_token_test {

namespace fs = std::filesystem;

const std::string kValid = "abcdefghijklmnop";  // 16 characters

// Restores an environment variable when it goes out of scope.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // The value is copied, since a later setenv may overwrite what getenv points to. old_ stays
    // without a value when the variable was unset, and the destructor then removes the variable
    // instead of setting it.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  void set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }
  void unset() { ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// A private temporary directory as TMPDIR, without OLVENIC_CONTROL_TOKEN.
class ControlTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/olv-token-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why tmpl is a writable array and dir_
    // is assigned only afterwards.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    tmpdir_.set(dir_.string());
    variable_.unset();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds the expected name independently of the code under test: port 4242 gives
  // olvenic-control-4242.token in the test's directory.
  std::string path(std::uint16_t port) const { return (dir_ / ("olvenic-control-" + std::to_string(port) + ".token")).string(); }

  void write_file(const std::string& p, const std::string& content, mode_t mode) {
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before its mode changes.
    std::ofstream(p, std::ios::binary) << content;
    // An explicit chmod gives the exact mode; the mode at creation would depend on the umask, and
    // an existing file would keep its old one.
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  }

  fs::path dir_;
  // Both guards are constructed before SetUp runs and destroyed after TearDown, so they save and
  // restore the values from outside the test.
  EnvGuard tmpdir_{"TMPDIR"};
  EnvGuard variable_{"OLVENIC_CONTROL_TOKEN"};
};

constexpr const char* kInvalid = "control token must be 16 to 1024 printable ASCII characters";

TEST_F(ControlTokenTest, ValidationBoundsAndCharacters) {
  struct Case {
    std::string candidate;
    std::optional<std::string> token;
  };
  // Both length limits are inclusive: 16 and 1024 pass, 15 and 1025 fail. White space around the
  // token is trimmed before the check, but inside it is refused. The row ending in \xC3\xA9 has 17
  // bytes, so it fails for its characters and not for its length.
  const Case cases[] = {
      {std::string(15, 'a'), std::nullopt},
      {std::string(16, 'a'), std::string(16, 'a')},
      {std::string(1024, '~'), std::string(1024, '~')},
      {std::string(1025, '!'), std::nullopt},
      {"  \t" + kValid + "\r\n", kValid},
      {"abcdefgh ijklmnop", std::nullopt},
      {"abcdefgh\tijklmnop", std::nullopt},
      {"abcdefghijklmno\xC3\xA9", std::nullopt},
      {"   \n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto token = ControlToken::validate(c.candidate);
    if (c.token) {
      ASSERT_TRUE(token) << c.candidate;
      EXPECT_EQ(*token, *c.token);
    } else {
      ASSERT_FALSE(token) << c.candidate;
      EXPECT_EQ(token.error().text(), kInvalid);
    }
  }
}

TEST_F(ControlTokenTest, FilePathFollowsTmpdir) {
  EXPECT_EQ(token_file_path(4242), path(4242));
  EXPECT_EQ(ControlToken::file_path(0), path(0));
  tmpdir_.set("");
  EXPECT_EQ(token_file_path(4242), "olvenic-control-4242.token");
  tmpdir_.unset();
  // Without the variable the directory falls back to /tmp.
  EXPECT_EQ(token_file_path(4242), "/tmp/olvenic-control-4242.token");
}

TEST_F(ControlTokenTest, ObtainWritesAGeneratedTokenReplacingAPlantedLink) {
  // A link planted at the token file's path is replaced, never followed.
  const std::string target = (dir_ / "target").string();
  write_file(target, "keep", 0644);
  fs::create_symlink(target, path(4242));

  auto obtained = ControlToken::obtain(4242);
  ASSERT_TRUE(obtained) << obtained.error().text();
  ASSERT_EQ(obtained->file, path(4242));
  const std::string& token = obtained->token;
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  struct stat st{};
  // lstat examines the path itself. With stat, a link still in place would pass as the regular
  // file it points to.
  ASSERT_EQ(::lstat(path(4242).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask 07777 also covers the set-id and sticky bits, so the mode must be 0600 and nothing
  // more.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::ifstream in(path(4242), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), token);  // no line feed
  std::ifstream kept(target);
  // The link's target keeps its content, which shows that the token was not written through the
  // link.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

  // A new start on the same port writes a new token; the client role reads it.
  auto again = ControlToken::obtain(4242);
  ASSERT_TRUE(again);
  EXPECT_NE(again->token, token);
  auto found = ControlToken::for_client(4242, std::nullopt);
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(*found, again->token);
}

// What a server killed outright leaves goes at the next serving start; what
// a live server holds, or what is not plainly such a file, stays.
TEST_F(ControlTokenTest, AServingStartRemovesTheTokenFilesOfServersThatAreGone) {
  // The listener closes when the lambda returns, so the port it reports has no listener any more.
  const auto free_port = [] {
    auto l = listen_loopback(0);
    return l ? *local_port(l->get()) : std::uint16_t{0};
  };
  const std::uint16_t gone = free_port(), gone_big = free_port(), held = free_port(), open_mode = free_port();
  // Stays open to the end of the test, so that the port in served counts as one with a live
  // server.
  auto listening = listen_loopback(0);
  ASSERT_TRUE(listening);
  const std::uint16_t served = *local_port(listening->get());
  // This file has all the marks of a leftover: 64 characters, mode 0600, no lock, and no listener
  // on its port. Each of the other port files differs in one respect: size, lock, mode, a
  // listener, or being a link. A file that survives thus points to the condition that saved it.
  write_file(path(gone), std::string(64, 'a'), 0600);
  write_file(path(gone_big), std::string(1025, 'a'), 0600);
  write_file(path(held), std::string(64, 'a'), 0600);
  write_file(path(open_mode), std::string(64, 'a'), 0644);
  write_file(path(served), std::string(64, 'a'), 0600);
  const std::string target = (dir_ / "target").string();
  write_file(target, std::string(64, 'a'), 0600);
  const std::uint16_t linked = free_port();
  fs::create_symlink(target, path(linked));
  // This name matches the pattern except that it has no port number where the others have one.
  write_file((dir_ / "olvenic-control-x.token").string(), "x", 0600);
  // A live writer's lock (another open file description, as another process
  // would have).
  const int lock = ::open(path(held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  // flock locks belong to the open file description, so this one conflicts with a lock tried
  // through another open of the same file, even within one process.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  auto obtained = ControlToken::obtain(4242);
  ASSERT_TRUE(obtained) << obtained.error().text();
  EXPECT_FALSE(fs::exists(path(gone)));
  for (std::uint16_t port : {gone_big, held, open_mode, served}) EXPECT_TRUE(fs::exists(path(port))) << port;
  EXPECT_TRUE(fs::is_symlink(path(linked)));
  EXPECT_TRUE(fs::exists(dir_ / "olvenic-control-x.token"));
  // The new server's own file is held: the next start leaves it.
  const int own = ::open(path(4242).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  // The attempt must fail: the token file is still locked after obtain has returned.
  EXPECT_NE(::flock(own, LOCK_EX | LOCK_NB), 0);
  ::close(own);
  ::close(lock);
  // With the test's lock closed, the held file now looks like a leftover and goes. The file for
  // 4242 stays although this test opens no listener on that port, so its lock is what protects it.
  remove_stale_token_files();
  EXPECT_FALSE(fs::exists(path(held)));
  EXPECT_TRUE(fs::exists(path(4242)));
}

TEST_F(ControlTokenTest, ObtainTakesTheVariableAndNeverFallsBack) {
  // The spaces are trimmed, as in validation, so the token obtained is the bare 16 characters.
  variable_.set(" " + kValid + " ");
  auto obtained = ControlToken::obtain(4242);
  ASSERT_TRUE(obtained);
  EXPECT_EQ(obtained->token, kValid);
  // A token from the variable is not written to disk, so there is no file to report.
  EXPECT_FALSE(obtained->file);
  EXPECT_FALSE(fs::exists(path(4242)));

  // One character too short: an invalid value is an error and does not lead to a generated token.
  variable_.set(std::string(15, 'x'));
  auto refused = ControlToken::obtain(4242);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kInvalid);
  EXPECT_FALSE(fs::exists(path(4242)));

  // A value that is not UTF-8 counts as unset: a token is generated.
  variable_.set("\xFF\xFE" + kValid);
  // Those two extra bytes make 18 in all, which is within the length limits, so it is the encoding
  // that makes the value count as unset.
  auto generated = ControlToken::obtain(4242);
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->token.size(), 64u);
  EXPECT_TRUE(fs::exists(path(4242)));
}

TEST_F(ControlTokenTest, ObtainReportsAFileItCannotReplace) {
  // A directory at the token file's path cannot be replaced by a file, which forces the write to
  // fail.
  fs::create_directory(path(4242));
  auto refused = ControlToken::obtain(4242);
  ASSERT_FALSE(refused);
  const std::string text = refused.error().text();
  // The system's error text stands between this prefix and the suffix below, and is left
  // unchecked.
  EXPECT_EQ(text.rfind("I/O: cannot write the control token to " + path(4242) + " (", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with("); set OLVENIC_CONTROL_TOKEN to a token of your own instead")) << text;
}

TEST_F(ControlTokenTest, ClientSourcesInOrderOfPrecedence) {
  write_file(path(4242), kValid + "\n", 0600);
  // Option, variable and file hold three different valid tokens, so the value returned shows which
  // source was used.
  variable_.set("ENVIRONMENTtoken1");
  // --token wins, also when invalid.
  EXPECT_EQ(ControlToken::for_client(4242, "OPTIONtokenOPTION").value(), "OPTIONtokenOPTION");
  EXPECT_EQ(ControlToken::for_client(4242, "short").error().text(), kInvalid);
  // Then the variable, also when invalid.
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).value(), "ENVIRONMENTtoken1");
  variable_.set("short");
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).error().text(), kInvalid);
  // Then the file, whose line feed is trimmed.
  variable_.unset();
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).value(), kValid);
}

TEST_F(ControlTokenTest, ClientChecksTheTokenFile) {
  const std::string p = path(4242);
  // The refusals below share this beginning, and the specific reason follows inside the
  // parentheses.
  const std::string head = "no control token: set OLVENIC_CONTROL_TOKEN or start the app with `--control 4242` so it writes " + p + " (";

  // 0640 lets the group read and 0604, further down, lets others read. Either one alone is enough
  // for a refusal.
  write_file(p, kValid, 0640);
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).error().text(),
            head + "refusing the token file: readable or writable by other users)");
  ASSERT_EQ(::chmod(p.c_str(), 0604), 0);
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).error().text(),
            head + "refusing the token file: readable or writable by other users)");
  ASSERT_EQ(::chmod(p.c_str(), 0700), 0);  // owner bits are not examined
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).value(), kValid);

  // Content that fails validation gives the validation message.
  write_file(p, "short", 0600);
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).error().text(), kInvalid);

  // Only the first 4096 bytes are read.
  write_file(p, std::string(64, 'f') + std::string(4096 - 64, ' ') + std::string(904, 'x'), 0600);
  // The file has 5000 bytes: 64 of f, 4032 spaces, then 904 of x. The first 4096 bytes trim to the
  // 64 f characters. Reading further would leave spaces inside the token, and validation would
  // fail.
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).value(), std::string(64, 'f'));

  fs::remove(p);
  const std::string missing = ControlToken::for_client(4242, std::nullopt).error().text();
  EXPECT_EQ(missing.rfind(head, 0), 0u) << missing;
  // The reason is the system's text for a missing file, so only a part of it is matched.
  EXPECT_NE(missing.find("No such file"), std::string::npos) << missing;

  // A link is not followed, even to a good file.
  const std::string target = (dir_ / "good").string();
  // This file would pass every check if opened directly, so the refusal can only be due to the
  // link.
  write_file(target, kValid, 0600);
  fs::create_symlink(target, p);
  const std::string link = ControlToken::for_client(4242, std::nullopt).error().text();
  EXPECT_EQ(link.rfind(head, 0), 0u) << link;
  EXPECT_NE(link.find("symbolic links"), std::string::npos) << link;
  // Removes the link itself and not its target, which frees the path for the directory.
  fs::remove(p);

  fs::create_directory(p);
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).error().text(),
            head + "refusing the token file: not a regular file)");
  fs::remove(p);

  // A named pipe is refused at once: opening it does not wait for a writer.
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ControlToken::for_client(4242, std::nullopt).error().text(),
            head + "refusing the token file: not a regular file)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ControlTokenTest, ClientRefusesAFileOfAnotherUser) {
  // Only a privileged process may give a file to another user, so the test is skipped for ordinary
  // ones.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  write_file(path(4242), kValid, 0600);
  // Mode and content stay valid and root can still open the file, so the refusal comes from the
  // owner check and not from a failed open.
  ASSERT_EQ(::chown(path(4242).c_str(), 12345, 12345), 0);
  EXPECT_TRUE(ControlToken::for_client(4242, std::nullopt).error().text().ends_with(
      "(refusing the token file: owned by another user)"));
}

}  // namespace control_token_test
}  // namespace olv
