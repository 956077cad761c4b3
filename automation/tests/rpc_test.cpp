// Control-protocol requests, replies, limits and parameter readers.
#include <gtest/gtest.h>

#include <string>

#include "automation/rpc.hpp"
#include "engine/command_error.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace rpc_test {

// Request and internal errors show their message bare, while io, bridge and app errors put their
// own prefix in front, so a caller passes the message without one. An engine error shows the text
// of the error it wraps and keeps that error for comparison.
TEST(AutomationErrorTest, DisplayTextsByKind) {
  EXPECT_EQ(AutomationError::request("`id` is required").text(), "`id` is required");
  EXPECT_EQ(AutomationError::io("cannot read x: gone").text(), "I/O: cannot read x: gone");
  EXPECT_EQ(AutomationError::bridge("closed").text(), "bridge: closed");
  EXPECT_EQ(AutomationError::app("busy").text(), "app: busy");
  EXPECT_EQ(AutomationError::internal("internal error in `ping`").text(), "internal error in `ping`");
  auto engine = AutomationError::engine(EngineError(UnknownCommand{"x.y"}));
  EXPECT_EQ(engine.kind(), AutomationError::Kind::Engine);
  EXPECT_EQ(engine.text(), "unknown command `x.y`");
  // ASSERT rather than EXPECT: a null pointer must end the test before it is dereferenced.
  ASSERT_NE(engine.engine_error(), nullptr);
  EXPECT_EQ(*engine.engine_error(), EngineError(UnknownCommand{"x.y"}));
}

TEST(ReplyTest, EncodingIsCompactWithSortedKeys) {
  // A reply with no known id still carries the member, as null.
  EXPECT_EQ(*encode_reply(failure_reply(Json(), "request is not UTF-8")),
            R"({"error":"request is not UTF-8","id":null,"ok":false})");
  // Sorting reaches into nested objects: the id sent as b, a comes back as a, b. An id may itself
  // be an object and is echoed whole. The newline inside `z` stays escaped, which keeps the
  // encoded reply on one line.
  EXPECT_EQ(*encode_reply(success_reply(test::args(R"({"b":1,"a":[true]})"), test::args(R"({"z":"é\n","a":0.5})"))),
            R"({"id":{"a":[true],"b":1},"ok":true,"result":{"a":0.5,"z":"é\n"}})");
  // reply_line adds the newline that ends a reply; encode_reply leaves it out. An authentication
  // reply has no `result` member.
  EXPECT_EQ(reply_line(auth_success_reply(Json(7))), "{\"id\":7,\"ok\":true}\n");
}

TEST(ReplyTest, ReplyOverTheLimitBecomesAFailureWithItsId) {
  // The bytes around an empty result come to 30, so a string of 8388608 - 30 = 8388578 characters
  // fills the reply exactly. An `x` needs no escape and costs one byte.
  const std::size_t overhead = std::string(R"({"id":3,"ok":true,"result":""})").size();
  Json exact = success_reply(Json(3), Json(std::string(MAX_REPLY_BYTES - overhead, 'x')));
  auto encoded = encode_reply(exact);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(encoded->size(), MAX_REPLY_BYTES);
  // The limit counts the encoded reply alone; the newline comes on top of it.
  EXPECT_EQ(reply_line(exact).size(), MAX_REPLY_BYTES + 1);

  Json over = success_reply(Json(3), Json(std::string(MAX_REPLY_BYTES + 1 - overhead, 'x')));
  // encode_reply returns the excess as an error, while reply_line turns the same error into a
  // failure reply under the original id, so the client can still match it to its request.
  auto refused = encode_reply(over);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), AutomationError::Kind::Request);
  const std::string text =
      "reply is 8388609 bytes, over the 8388608-byte limit; the operation may have completed";
  EXPECT_EQ(refused.error().text(), text);
  EXPECT_EQ(reply_line(over), R"({"error":")" + text + R"(","id":3,"ok":false})" + "\n");
}

TEST(RequestTest, LinesAndTheirRefusals) {
  struct Case {
    std::string line;
    std::string reply;  // the refusal, or "" when the request reads
  };
  const Case cases[] = {
      {"{\"id\":1,\"method\":\"ping\"}\n", ""},
      {" \t{\"method\":\"ping\",\"params\":[1,2]}\r\n", ""},
      {"[1,2]\n", R"({"error":"`method` is required","id":null,"ok":false})"},
      {"{\"id\":{\"k\":[1]},\"method\":5}\n", R"({"error":"`method` is required","id":{"k":[1]},"ok":false})"},
      {"x\n", R"({"error":"bad JSON: expected value at line 1 column 1","id":null,"ok":false})"},
      {"{\"a\":\n", R"({"error":"bad JSON: EOF while parsing a value at line 2 column 0","id":null,"ok":false})"},
      {"{\"id\":1,\"method\":\"ping\"} {}\n",
       R"({"error":"bad JSON: trailing characters at line 1 column 26","id":null,"ok":false})"},
  };
  for (const Case& c : cases) {
    auto r = read_request(c.line);
    if (c.reply.empty()) {
      ASSERT_TRUE(r.has_value()) << c.line;
      EXPECT_EQ(r->method, "ping");
    } else {
      ASSERT_FALSE(r.has_value()) << c.line;
      EXPECT_EQ(*encode_reply(failure_reply(r.error())), c.reply) << c.line;
    }
  }
  // The line end is optional, and an absent id or params reads as null instead of failing.
  auto r = read_request("{\"method\":\"m\"}");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->id.is_null());
  EXPECT_TRUE(r->params.is_null());
  EXPECT_EQ(read_request(R"({"method":"m","params":[1,2],"id":"a"})")->params, test::args("[1,2]"));
}

// For example, nested(3) puts `[[]]` in the object: three levels with the object itself. `levels`
// must be at least 1, because 0 - 1 wraps around in std::size_t.
std::string nested(std::size_t levels) {
  // levels - 1 arrays inside the request object.
  return R"({"method":"m","params":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(RequestTest, NestingIsLimitedTo127Levels) {
  EXPECT_TRUE(read_request(nested(127)).has_value());
  auto deep = read_request(nested(128));
  ASSERT_FALSE(deep.has_value());
  // Matching only part of the message leaves the reported position open.
  EXPECT_NE(deep.error().error.find("bad JSON: recursion limit exceeded"), std::string::npos);
  // A million open brackets fail at the limit instead of exhausting the stack.
  auto million = read_request(std::string(1000000, '['));
  ASSERT_FALSE(million.has_value());
  EXPECT_NE(million.error().error.find("recursion limit exceeded"), std::string::npos);
}

TEST(ParamReaderTest, NumbersAndWholeNumbers) {
  Json p = test::args(R"({"w":4294967295,"big":4294967296,"neg":-1,"frac":2.0,"exp":1e2,"s":"3","b":true,
                     "n":null,"three":3,"tenth":0.1})");
  // 4294967295 is the largest 32-bit value; `big` is one more and is refused instead of wrapping
  // to 0. Null and missing members both succeed with no value.
  EXPECT_EQ(*param_u32(p, "w"), 4294967295u);
  EXPECT_EQ(*param_u32(p, "n"), std::nullopt);
  EXPECT_EQ(*param_u32(p, "missing"), std::nullopt);
  // `2.0` and `1e2` have whole values but are refused for the way they are written, and true does
  // not pass as 1.
  for (const char* bad : {"big", "neg", "frac", "exp", "s", "b"}) {
    auto r = param_u32(p, bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().text(), "`" + std::string(bad) + "` must be a whole number");
  }
  EXPECT_EQ(*param_number(p, "three"), 3.0f);
  // The value arrives as the nearest float, so it equals 0.1f but would not equal the double 0.1.
  EXPECT_EQ(*param_number(p, "tenth"), 0.1f);
  EXPECT_EQ(*param_number(p, "neg"), -1.0f);
  EXPECT_EQ(*param_number(p, "n"), std::nullopt);
  EXPECT_EQ(param_number(p, "s").error().text(), "`s` must be a number");
}

TEST(ParamReaderTest, FlagsTextsAndPath) {
  Json p = test::args(R"({"t":true,"n":null,"one":1,"s":"x","num":5,"path":"a/b.sbs"})");
  EXPECT_TRUE(*param_bool(p, "t"));
  EXPECT_FALSE(*param_bool(p, "n"));
  EXPECT_FALSE(*param_bool(p, "missing"));
  EXPECT_EQ(param_bool(p, "one").error().text(), "`one` must be true or false");
  EXPECT_EQ(param_str(p, "s"), "x");
  // param_str has no error to report: a value of the wrong type looks the same as a missing one.
  EXPECT_EQ(param_str(p, "num"), std::nullopt);
  EXPECT_EQ(*require_path(p), "a/b.sbs");
  // Params that are not an object count as having no members, so the required path fails with the
  // same message as a missing one, and the optional readers find nothing without an error.
  for (const char* params : {"[1,2]", "null", R"({"path":null})", R"({"path":3})"}) {
    Json q = test::args(params);
    EXPECT_EQ(require_path(q).error().text(), "`path` is required") << params;
    EXPECT_EQ(*param_u32(q, "width"), std::nullopt);
    EXPECT_FALSE(*param_bool(q, "full"));
  }
}

}  // namespace rpc_test
}  // namespace olv
