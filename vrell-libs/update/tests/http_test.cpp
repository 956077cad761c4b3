#include "vrell-libs/update/http.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "loopback_server.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/origins.hpp"
#include "vrell-libs/update/tests/log_capture.hpp"

namespace http_test {

namespace fs = std::filesystem;
using namespace vrell::update;
using update_test::LoopbackServer;
using update_test::Reply;
using update_test::SeenRequest;

constexpr std::string_view kVars[] = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                                      "http_proxy", "NO_PROXY",   "no_proxy",    "OLVENIC_PRETEND_VERSION",
                                      "TAMSEL_LAUNCHER_PRETEND_VERSION"};

// Clears the proxy and pretend-version variables for a test and puts them
// back afterwards; collects the updater's log lines.
class HttpEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::string_view v : kVars) {
      const std::string name(v);
      if (const char* old = std::getenv(name.c_str())) saved_[name] = old;
      ::unsetenv(name.c_str());
    }
    http_seams() = HttpSeams{};
  }
  void TearDown() override {
    for (std::string_view v : kVars) ::unsetenv(std::string(v).c_str());
    for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    http_seams() = HttpSeams{};
  }
  std::map<std::string, std::string> saved_;
  LogCapture capture_;
  // The records logged so far, "{target}: {message}".
  std::vector<std::string> log() const {
    std::vector<std::string> out;
    for (const LoggedRecord& r : capture_.records()) out.push_back(r.target + ": " + r.message);
    return out;
  }
};

const AppIdentity kIdentity{.id = "olvenic", .display_name = "Olvenic", .repository = "orrisk/olvenic"};

LoopbackServer::Script answer(Reply r) {
  return [r](const SeenRequest&) { return r; };
}

using HttpHelpers = HttpEnv;

TEST_F(HttpHelpers, LocalTestAddressesAndDisplayHost) {
  const std::pair<std::string_view, bool> local[] = {
      {"http://localhost:8080/x", true},   {"http://127.0.0.1:0", true},        {"http://[::1]:+65535?q", true},
      {"http://localhost/x", false},       {"http://LOCALHOST:8080/", false},   {"https://127.0.0.1:8080/", false},
      {"http://127.0.0.1:65536/", false},  {"http://127.0.0.1:/", false},       {"http://u@127.0.0.1:80/", false},
      {"http://127.0.0.2:80/", false},     {"HTTP://127.0.0.1:80/", false},
  };
  for (const auto& [url, want] : local) EXPECT_EQ(is_local_test_url(url), want) << url;
  EXPECT_EQ(display_host("https://user:secret@example.com:8443/path?q=1#f"), "example.com:8443");
  EXPECT_EQ(display_host("https://h"), "h");
  EXPECT_EQ(display_host("no scheme at all"), "no scheme at all");
  EXPECT_EQ(transport_error_text(TransportError{true, "http://u:p@h:81/x?y", {}}), "refused plain HTTP to h:81");
}

TEST_F(HttpHelpers, ProxyFromTheEnvironment) {
  EXPECT_EQ(proxy_from_environment(), std::nullopt);
  EXPECT_TRUE(log().empty());

  ::setenv("HTTP_PROXY", "http://plain:3128", 1);
  ::setenv("HTTPS_PROXY", "https://user:pw@secure.example", 1);
  auto p = proxy_from_environment();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scheme, ProxyScheme::Https);
  EXPECT_EQ(p->host, "secure.example");
  EXPECT_EQ(p->port, 443);
  EXPECT_EQ(p->user, "user");
  EXPECT_EQ(p->password, "pw");
  EXPECT_EQ(p->no_proxy, (std::vector<std::string>{"localhost", "127.0.0.1", "[::1]"}));
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0], "vrell_update::proxy: HTTP proxy: HTTPS secure.example:443 (from environment variables)");

  ::setenv("ALL_PROXY", "socks5h://tor:9050", 1);
  EXPECT_EQ(proxy_from_environment()->scheme, ProxyScheme::Socks5h);
  // An unusable value gives way to the next variable.
  ::setenv("ALL_PROXY", "gopher://nowhere", 1);
  EXPECT_EQ(proxy_from_environment()->host, "secure.example");

  ::setenv("no_proxy", "lower.example", 1);
  ::setenv("NO_PROXY", " .corp.example , ,*,bad host", 1);
  EXPECT_EQ(proxy_from_environment()->no_proxy,
            (std::vector<std::string>{".corp.example", "*", "localhost", "127.0.0.1", "[::1]"}));
  ::setenv("NO_PROXY", "", 1);  // set but empty: no_proxy is not consulted
  EXPECT_EQ(proxy_from_environment()->no_proxy, (std::vector<std::string>{"localhost", "127.0.0.1", "[::1]"}));
  ::unsetenv("NO_PROXY");
  EXPECT_EQ(proxy_from_environment()->no_proxy.front(), "lower.example");
}

TEST_F(HttpHelpers, ProxyAddresses) {
  const std::pair<std::string_view, std::optional<std::pair<std::string, std::uint16_t>>> cases[] = {
      {"proxy.example", std::pair<std::string, std::uint16_t>{"proxy.example", 80}},
      {"socks4://s:1", std::pair<std::string, std::uint16_t>{"s", 1}},
      {"SOCKS5://s", std::pair<std::string, std::uint16_t>{"s", 1080}},
      {"http://[::1]:8080/", std::pair<std::string, std::uint16_t>{"[::1]", 8080}},
      {"ftp://x", std::nullopt},
      {"http://", std::nullopt},
      {"http://h:99999", std::nullopt},
      {"http://h/path", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    auto p = parse_proxy_address(text);
    ASSERT_EQ(p.has_value(), want.has_value()) << text;
    if (p) {
      EXPECT_EQ(std::pair(p->host, p->port), *want) << text;
    }
  }
}

TEST_F(HttpHelpers, TextBodyLimits) {
  HttpResponse r;
  r.body = "abcd";
  EXPECT_EQ(read_text_body(r, 4), std::string("abcd"));
  r.body = "abcd";
  r.body_over_cap = true;
  EXPECT_EQ(read_text_body(r, 4).error(), "the answer is larger than 4 bytes");
  r.body = "\xff\xfe";
  r.body_over_cap = false;
  EXPECT_EQ(read_text_body(r, 4).error(), "stream did not contain valid UTF-8");
  r.body_error = "connection reset";
  EXPECT_EQ(read_text_body(r, 4).error(), "connection reset");
}

using ReleaseRequest = HttpEnv;

TEST_F(ReleaseRequest, SendsGitHubsHeadersAndReadsTheList) {
  LoopbackServer server(answer({200, {}, update_test::release_list_json({"v1.5.0", "v1.2.0"})}));
  UpdateHttp http("Olvenic/Update");
  const std::string url = server.origin() + "/repos/orrisk/olvenic/releases?per_page=30";
  auto found = fetch_releases_at(kIdentity, http, "0.4.1", url);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->tag_name, "v1.5.0");
  const std::vector<SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/repos/orrisk/olvenic/releases?per_page=30");
  EXPECT_EQ(seen[0].header("X-GitHub-Api-Version"), "2022-11-28");
  EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");
  EXPECT_EQ(seen[0].header("User-Agent"), "Olvenic/Update");
  EXPECT_EQ(seen[0].header("If-None-Match"), std::nullopt);
  EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(release_list_url("orrisk/olvenic"), std::string(github_api_origin()) + "/repos/orrisk/olvenic/releases?per_page=30");
}

TEST_F(ReleaseRequest, AnswersByStatus) {
  struct Case {
    Reply reply;
    std::string error;  // empty: no error and no release
  };
  const std::vector<Case> cases = {
      {{429, {}, ""}, "GitHub's request limit was reached"},
      {{403, {{"X-RateLimit-Remaining", " 0 "}}, ""}, "GitHub's request limit was reached"},
      {{403, {{"x-ratelimit-remaining", "12"}}, ""}, "GitHub refused the request (HTTP 403)"},
      {{403, {{"x-ratelimit-remaining", "12"}, {"Retry-After", "60"}}, ""}, "GitHub's request limit was reached"},
      {{403, {{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}}, ""}, "GitHub refused the request (HTTP 403)"},
      {{403, {{"retry-after", "99999999999999999999"}}, ""}, "GitHub refused the request (HTTP 403)"},
      {{404, {}, "{\"message\":\"Not Found\"}"}, ""},
      {{304, {}, ""}, ""},
      {{500, {}, "oops"}, "GitHub answered HTTP 500"},
      {{200, {}, "not json"}, "unreadable answer from GitHub ("},
      {{200, {}, "{\"message\":\"Not Found\"}"}, "unexpected answer from GitHub"},
      {{200, {}, "\xff"}, "unreadable answer from GitHub (stream did not contain valid UTF-8)"},
      {{200, {}, std::string(kReleaseListLimit + 1, ' ')},
       "unreadable answer from GitHub (the answer is larger than 16777216 bytes)"},
  };
  LoopbackServer server(answer({}));
  UpdateHttp http("Olvenic/Update");
  for (const Case& c : cases) {
    server.set_script(answer(c.reply));
    auto got = fetch_releases_at(kIdentity, http, "0.4.1", server.origin() + "/releases");
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.reply.status << ": " << got.error();
      EXPECT_FALSE(*got);
    } else {
      ASSERT_FALSE(got) << c.reply.status;
      EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
    }
  }
}

TEST_F(ReleaseRequest, OffersOnlyWhatIsNewerThanTheRunningVersion) {
  struct Case {
    std::string newest, running;
    bool offered;
  };
  const Case cases[] = {
      {"1.4.0", "1.4.0-dev.3", false}, {"1.4.1", "1.4.0-dev.3", true}, {"1.4.0", "1.4.0-rc.2", true},
      {"1.4.0", "1.4.0", false},       {"1.4.0", "not a version", false},
  };
  LoopbackServer server(answer({}));
  UpdateHttp http("Olvenic/Update");
  for (const Case& c : cases) {
    server.set_script(answer({200, {}, update_test::release_list_json({"v" + c.newest})}));
    auto got = fetch_releases_at(kIdentity, http, c.running, server.origin() + "/releases");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->has_value(), c.offered) << c.newest << " over " << c.running;
  }
  // A pretend version replaces the running one.
  ::setenv("OLVENIC_PRETEND_VERSION", "1.4.1", 1);
  server.set_script(answer({200, {}, update_test::release_list_json({"v1.4.1"})}));
  EXPECT_FALSE(*fetch_releases_at(kIdentity, http, "0.4.1", server.origin() + "/releases"));
}

using HttpsAgents = HttpEnv;

TEST_F(HttpsAgents, TrustPlainHttpRedirectsAndProxies) {
  const update_test::TestCertificates& certs = update_test::test_certificates();
  LoopbackServer tls(answer({200, {}, "[]"}), &certs);
  UpdateHttp http("Olvenic/Update");
  const std::string list = tls.origin() + "/repos/orrisk/olvenic/releases?per_page=30";

  // Not trusted by the system store.
  auto refused = github_api_get(http, list);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("couldn't reach GitHub (")) << refused.error();

  http_seams().ca_file = certs.ca_file.string();
  auto ok = github_api_get(http, list);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->body, "[]");

  // A certificate of another authority.
  LoopbackServer stranger(answer({200, {}, "[]"}), &update_test::test_certificates("stranger"));
  auto unknown = github_api_get(http, stranger.origin() + "/x");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().starts_with("couldn't reach GitHub (")) << unknown.error();

  // Plain HTTP is refused on the api agent, also behind a redirect, and
  // allowed on the local one.
  LoopbackServer plain(answer({200, {}, "plain"}));
  EXPECT_TRUE(github_api_get(http, "http://127.0.0.1:1/x").error().starts_with("couldn't reach GitHub ("));
  auto direct = http.get(HttpAgent::Api, {plain.origin() + "/x", {}, 100, {}});
  ASSERT_FALSE(direct);
  EXPECT_EQ(transport_error_text(direct.error()), "refused plain HTTP to 127.0.0.1:" + std::to_string(plain.port()));
  tls.set_script(answer({302, {{"Location", plain.origin() + "/x"}}, ""}));
  auto redirected = http.get(HttpAgent::Api, {tls.origin() + "/r", {}, 100, {}});
  ASSERT_FALSE(redirected);
  EXPECT_EQ(transport_error_text(redirected.error()), "refused plain HTTP to 127.0.0.1:" + std::to_string(plain.port()));
  auto local = http.get(HttpAgent::LocalApi, {tls.origin() + "/r", {}, 100, {}});
  ASSERT_TRUE(local);
  EXPECT_EQ(local->body, "plain");

  // Ten redirects in a row are followed; the eleventh fails.
  int hops = 0;
  plain.set_script([&](const SeenRequest& r) {
    if (r.target == "/end") return Reply{200, {}, "end"};
    return Reply{302, {{"Location", ++hops < 10 ? "/again" : "/end"}}, ""};
  });
  auto ten = http.get(HttpAgent::LocalApi, {plain.origin() + "/start", {}, 100, {}});
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->body, "end");
  plain.set_script([](const SeenRequest&) { return Reply{302, {{"Location", "/again"}}, ""}; });
  auto loop = http.get(HttpAgent::LocalApi, {plain.origin() + "/start", {}, 100, {}});
  ASSERT_FALSE(loop);
  EXPECT_EQ(transport_error_text(loop.error()), "too many redirects");

  // A proxy does not serve local test addresses.
  ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  plain.set_script(answer({200, {}, "direct"}));
  UpdateHttp proxied("Olvenic/Update");
  ASSERT_TRUE(proxied.proxy());
  auto via = proxied.get(HttpAgent::LocalApi, {plain.origin() + "/x", {}, 100, {}});
  ASSERT_TRUE(via) << transport_error_text(via.error());
  EXPECT_EQ(via->body, "direct");
}

TEST_F(HttpsAgents, CancelledExchangeStops) {
  LoopbackServer plain(answer({200, {}, "x"}));
  auto flag = std::make_shared<std::atomic<bool>>(true);
  UpdateHttp http("");
  http.set_abort_flag(flag);
  auto got = http.get(HttpAgent::LocalApi, {plain.origin() + "/x", {}, 100, {}});
  ASSERT_FALSE(got);
  EXPECT_EQ(transport_error_text(got.error()), "the request was cancelled");
}

TEST_F(HttpsAgents, FetchText) {
  LoopbackServer plain(answer({404, {}, "gone"}));
  UpdateHttp http("Olvenic/Update");
  const std::string url = plain.origin() + "/SHA256SUMS.txt";
  const std::string host = "127.0.0.1:" + std::to_string(plain.port());
  EXPECT_EQ(fetch_text(http, url).value(), std::nullopt);
  plain.set_script(answer({500, {}, ""}));
  EXPECT_EQ(fetch_text(http, url).error(), host + " answered HTTP 500");
  plain.set_script(answer({200, {}, std::string(5 << 20, 'a')}));
  EXPECT_EQ(fetch_text(http, url).error(), "unreadable answer (the answer is larger than 4194304 bytes)");
  plain.set_script(answer({200, {}, "abc  x.tar.gz\n"}));
  EXPECT_EQ(fetch_text(http, url).value(), std::optional<std::string>("abc  x.tar.gz\n"));
  EXPECT_TRUE(fetch_text(http, "http://127.0.0.1:1/x").error().starts_with("couldn't reach 127.0.0.1:1 ("));
}

class DurableWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("durable_write." + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "ro", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::size_t temporaries(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().starts_with(".tmp");
    return n;
  }
  fs::path dir_;
};

TEST_F(DurableWrite, ReplacesWholeOrNotAtAll) {
  const fs::path file = dir_ / "a" / "b" / "record.txt";
  ASSERT_TRUE(write_file_durably(file, std::string_view("first")));
  EXPECT_EQ(read(file), "first");
  ASSERT_TRUE(write_file_durably(file, std::string_view("second, longer")));
  EXPECT_EQ(read(file), "second, longer");
  EXPECT_EQ(temporaries(file.parent_path()), 0u);
  EXPECT_EQ(write_file_durably("/", std::string_view("x")).error(), "no parent folder");

  // Root writes into read-only folders; /proc takes no new file from anyone.
  const auto refused = write_file_durably("/proc/self/record.txt", std::string_view("x"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("couldn't create a temporary file in /proc/self (")) << refused.error();
  if (::geteuid() == 0) return;
  const fs::path ro = dir_ / "ro";
  ASSERT_TRUE(write_file_durably(ro / "kept.txt", std::string_view("old")));
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  auto failed = write_file_durably(ro / "kept.txt", std::string_view("new"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("couldn't create a temporary file in " + ro.string() + " (")) << failed.error();
  EXPECT_EQ(read(ro / "kept.txt"), "old");
  EXPECT_EQ(temporaries(ro), 0u);
}

}  // namespace http_test
