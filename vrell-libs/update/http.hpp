#pragma once
// The updater's HTTP client and what its requests share: four agents that
// differ in their time limits and in whether plain HTTP is allowed, the
// proxy read from the environment, local test addresses, the host shown in
// messages, the bounded reading of a text body, the plain GET of a small text
// file, the durable replacement of a file, and the release-list request to
// GitHub.
//
// Every agent verifies servers against the system's trust store, sends the
// user agent given to `UpdateHttp` (none when it is empty), hands every
// status back to the caller, follows at most 10 redirects in a row (one more
// fails the exchange: "too many redirects") and always uses the proxy read
// by `proxy_from_environment`, never one the HTTP library finds itself.
//
//   agent           time limits                                  plain HTTP
//   api             20 s for the whole exchange, body included   refused
//   download        20 s to connect, 60 s from the request to    refused
//                   the response head, 300 s for the body
//   local_api       20 s for the whole exchange, 5 s to connect  allowed
//   local_download  as download                                  allowed
//
// A refused address (the first or a redirect's) fails before it is sent;
// `transport_error_text` says "refused plain HTTP to {host:port}".
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vrell-libs/update/identity.hpp"
#include "vrell-libs/update/release.hpp"

namespace vrell::update {

enum class HttpAgent : std::uint8_t { Api, Download, LocalApi, LocalDownload };

enum class ProxyScheme : std::uint8_t { Http, Https, Socks4, Socks4a, Socks5, Socks5h };

// "HTTP", "HTTPS", "SOCKS4", "SOCKS4a", "SOCKS5", "SOCKS5h".
std::string_view proxy_scheme_name(ProxyScheme scheme);

struct ProxyConfig {
  ProxyScheme scheme = ProxyScheme::Http;
  std::string host;  // an IPv6 address keeps its brackets
  std::uint16_t port = 80;
  std::optional<std::string> user;
  std::optional<std::string> password;
  // Hosts reached directly: the accepted NO_PROXY (or no_proxy) entries,
  // then "localhost", "127.0.0.1" and "[::1]".
  std::vector<std::string> no_proxy;
  bool operator==(const ProxyConfig&) const = default;
};

// A proxy address as the variables give it: an optional scheme (http,
// https, socks4, socks4a, socks5, socks5h in any case; none means http),
// optional "user:password@", the host and an optional port (the scheme's
// default: 80, 443 or 1080); a trailing "/" is allowed. None otherwise.
std::optional<ProxyConfig> parse_proxy_address(std::string_view text);

// The first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY,
// http_proxy that is set, valid UTF-8 and parses; it serves both schemes.
// Logs "HTTP proxy: {scheme} {host}:{port} (from environment variables)"
// (target "vrell_update::proxy"), never the credentials.
std::optional<ProxyConfig> proxy_from_environment();

// "http://" then exactly "localhost", "127.0.0.1" or "[::1]", ":" and a
// decimal port 0-65535 (a leading "+" accepted), then a path or nothing.
bool is_local_test_url(std::string_view url);

// The host and port of an address (after "://" up to the first "/", "?"
// or "#", without what precedes the last "@"); the whole text when it has
// no "://".
std::string_view display_host(std::string_view url);

// A failed exchange: refused plain HTTP (the refused address), or the
// client's description of any other failure.
struct TransportError {
  bool https_only = false;
  std::string url;     // the refused address
  std::string detail;  // otherwise: what went wrong
};
// "refused plain HTTP to {display_host}", or the description.
std::string transport_error_text(const TransportError& error);

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // of the final response, in order
  std::string url;                  // the final address after redirects
  // The body of a 2xx response, at most `body_cap` bytes of it; bodies of
  // other responses are not kept.
  std::string body;
  // More bytes arrived than were kept; reading stopped there.
  bool body_over_cap = false;
  // Reading the body broke off (the client's description).
  std::optional<std::string> body_error;

  // The value of the first header of that name (any case) when it is
  // visible ASCII text (0x20-0x7E and tab); none otherwise.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  // Bytes of a 2xx body kept in the response.
  std::uint64_t body_cap = 0;
  // When set, 2xx body bytes go here instead (false stops the transfer);
  // `head` is the response they belong to.
  std::function<bool(const HttpResponse& head, std::string_view chunk)> on_body;
  // The receive buffer, which bounds each chunk (0: the library's own).
  std::size_t buffer_size = 0;
};

// What tests may change: a CA bundle trusted instead of the system store.
struct HttpSeams {
  std::optional<std::string> ca_file;
};
HttpSeams& http_seams();

class UpdateHttp {
 public:
  // Never fails; reads the proxy variables once for all four agents.
  explicit UpdateHttp(std::string user_agent);
  ~UpdateHttp();
  UpdateHttp(const UpdateHttp&) = delete;
  UpdateHttp& operator=(const UpdateHttp&) = delete;

  // One GET with the agent's settings, following redirects.
  std::expected<HttpResponse, TransportError> get(HttpAgent agent, const HttpRequest& request) const;

  // While the flag is set, every exchange stops at once ("the request was
  // cancelled").
  void set_abort_flag(std::shared_ptr<const std::atomic<bool>> flag) { abort_ = std::move(flag); }

  const std::optional<ProxyConfig>& proxy() const { return proxy_; }
  const std::string& user_agent() const { return user_agent_; }

 private:
  struct Handles;
  std::string user_agent_;
  std::optional<ProxyConfig> proxy_;
  std::shared_ptr<const std::atomic<bool>> abort_;
  std::unique_ptr<Handles> handles_;  // one reused connection pool per agent
};

// The kept body as text: the read error; else "stream did not contain valid
// UTF-8"; else "the answer is larger than {limit} bytes" when more than
// `limit` bytes came; else the text. The request kept limit + 1 bytes.
std::expected<std::string, std::string> read_text_body(const HttpResponse& response, std::uint64_t limit);

// Replaces the file through a hidden ".tmp" file beside it (created
// exclusively, written, synced, renamed over the path), creating missing
// folders. Errors: "no parent folder", "couldn't create {folder} ({})",
// "couldn't create a temporary file in {folder} ({})", "couldn't write
// {tmp} ({})", "couldn't sync {tmp} ({})", "couldn't replace {path} ({})".
// After a failure no temporary file is left and the old file is untouched.
std::expected<void, std::string> write_file_durably(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> contents);
std::expected<void, std::string> write_file_durably(const std::filesystem::path& path, std::string_view contents);

// A small text file (at most 4 MiB): the text; none on 404; "couldn't
// reach {host} ({})", "unreadable answer ({})" or "{host} answered HTTP
// {status}".
std::expected<std::optional<std::string>, std::string> fetch_text(const UpdateHttp& http, std::string_view url);

// ---- the release-list request ----

inline constexpr std::uint64_t kReleaseListLimit = 16777216;

struct ApiAnswer {
  enum class Kind : std::uint8_t { Body, NotModified, NotFound, RateLimited };
  Kind kind = Kind::Body;
  std::string body;
};

// One GET to the GitHub API (the `local_api` agent for a local test
// address) with "Accept: application/vnd.github+json" and
// "X-GitHub-Api-Version: 2022-11-28". Errors: "couldn't reach GitHub ({})",
// "unreadable answer from GitHub ({})", "GitHub refused the request (HTTP
// {})", "GitHub answered HTTP {}".
std::expected<ApiAnswer, std::string> github_api_get(const UpdateHttp& http, std::string_view url);

// "{api origin}/repos/{repository}/releases?per_page=30".
std::string release_list_url(std::string_view repository);

// The newest acceptable release when it is newer than the running version
// (the pretend version when one is set, else `current_version`); none when
// nothing is newer, the list is missing or a version does not read; an
// error text otherwise ("GitHub's request limit was reached" among them).
std::expected<std::optional<Release>, std::string> fetch_releases(const AppIdentity& identity,
                                                                  const UpdateHttp& http,
                                                                  std::string_view current_version);
// The same against the release list at `url`.
std::expected<std::optional<Release>, std::string> fetch_releases_at(const AppIdentity& identity,
                                                                     const UpdateHttp& http,
                                                                     std::string_view current_version,
                                                                     std::string_view url);

}  // namespace vrell::update
