// Whole writes and reads of a descriptor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/file_descriptor.hpp"

namespace olv {
namespace file_descriptor_test {

TEST(FileDescriptor, WritesAndReadsWholeFiles) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Fd fd(::dup(fileno(f)));
  std::fclose(f);
  std::vector<std::uint8_t> bytes(200000);  // more than one read's chunk
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(write_fully_and_sync(fd.get(), bytes), 0);

  ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
  std::vector<std::uint8_t> back = {9};  // appended to
  ASSERT_EQ(read_to_end(fd.get(), back, bytes.size()), 0);
  ASSERT_EQ(back.size(), bytes.size() + 1);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin() + 1));

  ASSERT_EQ(::lseek(fd.get(), 100, SEEK_SET), 100);
  std::string text;
  ASSERT_EQ(read_to_end(fd.get(), text), 0);
  EXPECT_EQ(text.size(), bytes.size() - 100);
  EXPECT_EQ(static_cast<std::uint8_t>(text[0]), bytes[100]);

  // A limit: exactly that many bytes read; one more left to read refuses,
  // having read no more than one byte past it.
  for (const auto& [limit, error] : {std::pair{bytes.size() - 100, 0}, std::pair{bytes.size() - 101, EFBIG}}) {
    ASSERT_EQ(::lseek(fd.get(), 100, SEEK_SET), 100);
    std::string bounded;
    EXPECT_EQ(read_to_end(fd.get(), bounded, 0, limit), error) << limit;
    EXPECT_LE(bounded.size(), limit + 1) << limit;
  }

  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(fd.valid());
}

TEST(FileDescriptor, FailuresGiveTheirErrno) {
  std::string text;
  EXPECT_EQ(read_to_end(-1, text), EBADF);
  EXPECT_EQ(write_fully(-1, std::vector<std::uint8_t>{1}), EBADF);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);
  // A pipe cannot be flushed to a device.
  EXPECT_EQ(write_fully_and_sync(write_end.get(), std::vector<std::uint8_t>{1, 2}), EINVAL);
  EXPECT_EQ(Fd().close(), EBADF);
}

}  // namespace file_descriptor_test
}  // namespace olv
