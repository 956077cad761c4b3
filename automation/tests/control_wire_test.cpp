// Request lines read from a descriptor, line checks and authentication.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "automation/control_wire.hpp"
#include "automation/socket_io.hpp"

namespace olv {
namespace control_wire_test {

// A descriptor reading `content` from an unlinked temporary file.
class Input {
 public:
  explicit Input(const std::string& content) {
    // tmpfile has no name left to clean up; the data goes away once the last descriptor on it is
    // closed.
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    // Flushed so that the bytes are in the file before the descriptor is used for reading.
    std::fflush(f);
    // The duplicate keeps the file open after fclose. It shares the file offset, which stands at
    // the end after writing, so the offset has to be moved back to the start.
    fd_ = ::dup(fileno(f));
    std::fclose(f);
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~Input() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

using Status = LineReader::Status;

struct Read {
  Status status;
  std::string line;
};

// Collects each outcome up to and including the final End or Error, so the size of the result is
// one more than the number of lines.
std::vector<Read> read_all(const std::string& content, std::size_t buffer = 8192) {
  Input in(content);
  LineReader reader(in.fd(), buffer);
  std::vector<Read> out;
  std::string line;
  for (;;) {
    // With discard_rest set, an over-limit line is consumed whole and the loop can go on with the
    // next one.
    auto status = reader.read_line(line, MAX_REQUEST_BYTES, true);
    out.push_back({status, line});
    if (status == Status::End || status == Status::Error) break;
  }
  return out;
}

TEST(RequestLineReadTest, SplitsLinesKeepingTheirLineFeeds) {
  // Small buffers force lines to span refills. With 3 bytes the third line arrives as "  \r" and
  // its line feed only with the next refill, yet the results must not change.
  for (std::size_t buffer : {1, 3, 8192}) {
    auto reads = read_all("a\n\n  \r\nlast", buffer);
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads[0].line, "a\n");
    EXPECT_EQ(reads[1].line, "\n");
    EXPECT_EQ(reads[2].line, "  \r\n");
    EXPECT_EQ(reads[3].line, "last");
    // A last line without a line feed still counts as a line; End comes only with the following
    // read.
    EXPECT_EQ(reads[3].status, Status::Line);
    EXPECT_EQ(reads[4].status, Status::End);
  }
}

TEST(RequestLineReadTest, LineLimitCountsTheLineFeed) {
  const std::string fits(MAX_REQUEST_BYTES - 1, 'x');
  // The first line is exactly MAX_REQUEST_BYTES long with its line feed and fits. The added y
  // makes the second one byte too long, and "next" must still come out intact. The last line is
  // also too long and has no line feed, so discarding it stops at the end of input.
  auto reads = read_all(fits + "\n" + fits + "y\nnext\n" + fits + "yz-and-no-line-feed");
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(reads[0].status, Status::Line);
  EXPECT_EQ(reads[0].line.size(), MAX_REQUEST_BYTES);
  EXPECT_EQ(reads[1].status, Status::OverLimit);
  EXPECT_EQ(reads[2].status, Status::Line);
  EXPECT_EQ(reads[2].line, "next\n");
  EXPECT_EQ(reads[3].status, Status::OverLimit);
  EXPECT_EQ(reads[4].status, Status::End);
}

TEST(RequestLineReadTest, ReadErrorIsReported) {
  // Descriptor -1 is never open, so the read fails with EBADF.
  LineReader reader(-1);
  std::string line;
  EXPECT_EQ(reader.read_line(line, MAX_REQUEST_BYTES, true), Status::Error);
  EXPECT_EQ(reader.error(), EBADF);
}

TEST(LineCheckTest, Utf8AndBlankLines) {
  EXPECT_EQ(classify_request_line("\xFF{}\n"), LineKind::NotUtf8);
  // \xC3 starts a two-byte sequence, but a quote follows it, so the line is refused although the
  // bad byte sits inside a JSON string.
  EXPECT_EQ(classify_request_line("{\"a\":\"\xC3\"}\n"), LineKind::NotUtf8);
  EXPECT_EQ(classify_request_line(""), LineKind::Blank);
  EXPECT_EQ(classify_request_line(" \t\r\n"), LineKind::Blank);
  EXPECT_EQ(classify_request_line("\xC2\xA0\xE3\x80\x80\n"), LineKind::Blank);  // U+00A0, U+3000
  EXPECT_EQ(classify_request_line(" x\n"), LineKind::Request);
}

TEST(AuthTest, TokenComparison) {
  EXPECT_TRUE(tokens_equal("0123456789abcdef", "0123456789abcdef"));
  // The pairs differ in the case of the last letter, by one character added at the end, and by one
  // missing at the start.
  EXPECT_FALSE(tokens_equal("0123456789abcdef", "0123456789abcdeF"));
  EXPECT_FALSE(tokens_equal("0123456789abcdef", "0123456789abcdef0"));
  EXPECT_FALSE(tokens_equal("0123456789abcdef", "123456789abcdef"));
}

TEST(AuthTest, AttemptsAndTheAuthenticateFirstText) {
  const std::string token = "s3cret-token-0123456789";
  struct Case {
    std::string line;
    bool ok;
  };
  // An id is not required, as the first row shows. The others fail for a wrong last character, an
  // extra character, another method, a numeric token, a token outside params, and missing params.
  const Case cases[] = {
      {R"({"method":"auth","params":{"token":"s3cret-token-0123456789"}})", true},
      {R"({"id":1,"method":"auth","params":{"token":"s3cret-token-012345678X"}})", false},
      {R"({"method":"auth","params":{"token":"s3cret-token-01234567890"}})", false},
      {R"({"method":"ping","params":{"token":"s3cret-token-0123456789"}})", false},
      {R"({"method":"auth","params":{"token":12}})", false},
      {R"({"method":"auth","token":"s3cret-token-0123456789"})", false},
      {R"({"method":"auth"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_auth_request(*parse_json(c.line), token), c.ok) << c.line;
  // A value that is not a request object must give false, not a failure.
  EXPECT_FALSE(is_valid_auth_request(Json(), token));
  EXPECT_FALSE(is_valid_auth_request(Json(), ""));

  // The size is in bytes: the text has 58 characters, and its ellipsis takes three bytes in UTF-8.
  EXPECT_EQ(kAuthenticateFirst.size(), 60u);
  EXPECT_EQ(reply_line(failure_reply(Json(1), std::string(kAuthenticateFirst))),
            "{\"error\":\"authenticate first: {\\\"method\\\":\\\"auth\\\",\\\"params\\\":{\\\"token\\\":"
            "\xE2\x80\xA6}}\",\"id\":1,\"ok\":false}\n");
}

}  // namespace control_wire_test
}  // namespace olv
