/*
 * Makes blocking HTTP GET requests with libcurl and builds the release check and a small text
 * fetch on them; it also holds a file write that replaces its target by rename. UpdateHttp::get
 * keeps one curl handle per agent, follows redirects itself and passes a Transfer on its stack to
 * the header, body and progress callbacks, which run on the calling thread inside
 * curl_easy_perform. A failure before the response head is complete comes back as a
 * TransportError, a later one as body_error inside the response, so callers must look at both.
 */
#include "vrell-libs/update/http.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "core/text.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/origins.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

namespace http_detail {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kMaxRedirects = 10;

struct AgentLimits {
  long connect_ms = 0;  // 0: within the total
  long total_ms = 0;    // 0: none
  long head_ms = 0;     // after the request went out
  long body_ms = 0;     // after the head arrived
  bool plain_http = false;
};

// The Api agents cap the whole exchange at 20 seconds. The download agents have no total, because
// a large file may need long; they give the head 60 seconds and the body 300. Only the two Local
// agents accept plain HTTP.
AgentLimits limits_of(HttpAgent agent) {
  switch (agent) {
    case HttpAgent::Api: return {0, 20000, 0, 0, false};
    case HttpAgent::LocalApi: return {5000, 20000, 0, 0, true};
    case HttpAgent::Download: return {20000, 0, 60000, 300000, false};
    case HttpAgent::LocalDownload: return {20000, 0, 60000, 300000, true};
  }
  return {};
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && olv::ascii_iequal(s.substr(0, prefix.size()), prefix);
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Decimal 0-65535 with an optional leading "+".
std::optional<std::uint16_t> parse_port(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // The length check also keeps the sum small: the largest value, 99999, fits easily and is
  // refused below. Leading zeros count, so "000080" is refused.
  if (s.empty() || s.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The state of one exchange, seen by the library's callbacks.
struct Transfer {
  const HttpRequest* request = nullptr;
  const std::atomic<bool>* abort = nullptr;
  AgentLimits limits;
  CURL* curl = nullptr;
  HttpResponse response;
  // Set at the blank line that ends a head with status 200 or above, and cleared by a new status
  // line. It decides which time limit on_progress applies, and whether get reports a failed
  // request or a broken body.
  bool head_done = false;
  Clock::time_point head_at;
  std::string abort_reason;
  bool stopped_on_purpose = false;  // the cap or the sink ended reading

  bool keeps_body() const { return response.status >= 200 && response.status < 300; }
};

// curl hands over one whole header line per call, without a terminating zero, so `n` must bound
// each read. Returning anything but `n` would make curl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new response (after an interim one): its own status and headers.
    t->response.headers.clear();
    t->head_done = false;
    const std::size_t sp = line.find(' ');
    long status = 0;
    if (sp != std::string_view::npos) {
      // In "HTTP/1.1 206 Partial Content" the three characters after the first space give 206.
      // Text that isn't a number leaves the status at 0.
      std::string_view code = line.substr(sp + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), status);
    }
    t->response.status = status;
    return n;
  }
  const std::string_view trimmed = trim_ascii(line);
  if (trimmed.empty()) {
    // An interim answer such as 100 also ends in a blank line, but the real head is still to come,
    // so it doesn't start the body clock.
    if (t->response.status >= 200) {
      t->head_done = true;
      t->head_at = Clock::now();
    }
    return n;
  }
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return n;
  t->response.headers.push_back(
      {std::string(trimmed.substr(0, colon)), std::string(trim_ascii(trimmed.substr(colon + 1)))});
  return n;
}

// Returning 0 for a chunk makes curl fail with a write error; stopped_on_purpose tells get that
// this end was chosen.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Claiming the bytes as taken lets the transfer finish normally, so the connection can be used
  // again.
  if (!t->keeps_body()) return n;  // error pages and redirects are not read
  const std::string_view chunk(data, n);
  if (t->request->on_body) {
    if (t->request->on_body(t->response, chunk)) return n;
    t->stopped_on_purpose = true;
    return 0;
  }
  std::string& body = t->response.body;
  // The room left under the cap, never below zero. With a cap of 10 and 8 bytes held, a chunk of 2
  // is kept whole, while a chunk of 5 adds 2 bytes, sets body_over_cap and ends the read.
  const std::uint64_t room = t->request->body_cap - std::min<std::uint64_t>(t->request->body_cap, body.size());
  if (n <= room) {
    body.append(chunk);
    return n;
  }
  body.append(chunk.substr(0, static_cast<std::size_t>(room)));
  t->response.body_over_cap = true;
  t->stopped_on_purpose = true;
  return 0;
}

// curl calls this while no data flows too, so a silent server can still be cancelled or timed out.
// A result other than 0 aborts the transfer, and get then reports abort_reason in place of curl's
// own text.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->abort != nullptr && t->abort->load(std::memory_order_relaxed)) {
    t->abort_reason = "the request was cancelled";
    return 1;
  }
  const AgentLimits& l = t->limits;
  if (!t->head_done && l.head_ms > 0) {
    curl_off_t sent_us = 0, total_us = 0;
    curl_easy_getinfo(t->curl, CURLINFO_PRETRANSFER_TIME_T, &sent_us);
    curl_easy_getinfo(t->curl, CURLINFO_TOTAL_TIME_T, &total_us);
    // Both times are in microseconds from the start of the transfer, hence the factor of 1000.
    // sent_us stays 0 until the connection is ready, so connecting doesn't count against the head
    // limit.
    if (sent_us > 0 && total_us - sent_us > static_cast<curl_off_t>(l.head_ms) * 1000) {
      t->abort_reason = "no answer within " + std::to_string(l.head_ms / 1000) + " seconds";
      return 1;
    }
  }
  // Counted from the head and not from the last byte, so a slow but steady download is cut as
  // well. It ends as a body error, after which download_file resumes from the bytes it has.
  if (t->head_done && l.body_ms > 0 && Clock::now() - t->head_at > milliseconds(l.body_ms)) {
    t->abort_reason = "the answer took longer than " + std::to_string(l.body_ms / 1000) + " seconds";
    return 1;
  }
  return 0;
}

// `location` resolved against `base`; none when it does not read.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
  CURLU* u = curl_url();
  if (u == nullptr) return std::nullopt;
  std::optional<std::string> out;
  // Setting a second URL on the same handle resolves it against the first: "/b" replaces the path
  // and keeps scheme and host. The flag lets schemes unknown to curl through the parser; get
  // refuses them by its own scheme check.
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) {
      out = std::string(text);
      curl_free(text);
    }
  }
  curl_url_cleanup(u);
  return out;
}

std::string proxy_url(const ProxyConfig& p) {
  std::string scheme = olv::ascii_lower(proxy_scheme_name(p.scheme));
  return scheme + "://" + p.host + ":" + std::to_string(p.port);
}

std::string no_proxy_list(const ProxyConfig& p) {
  std::string out;
  for (const std::string& e : p.no_proxy) {
    // curl honours the wildcard only when it is the whole list, so it replaces the other entries.
    if (e == "*") return "*";
    std::string_view host = e;
    // The library compares IPv6 hosts without their brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!out.empty()) out += ',';
    out += host;
  }
  return out;
}

// Prefers the detailed message in the buffer. The buffer must start out empty, as get makes it,
// because curl doesn't fill it for every error.
std::string curl_failure(CURLcode code, const char* errbuf) {
  if (errbuf != nullptr && errbuf[0] != '\0') {
    std::string s(errbuf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  return curl_easy_strerror(code);
}

// call_once lets UpdateHttp objects be created on several threads while curl is set up a single
// time.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace http_detail

// One slot per agent, filled by get on first use. The agent's number is the index, so it must stay
// below 4.
struct UpdateHttp::Handles {
  CURL* agents[4] = {nullptr, nullptr, nullptr, nullptr};
  ~Handles() {
    for (CURL* c : agents)
      if (c != nullptr) curl_easy_cleanup(c);
  }
};

HttpSeams& http_seams() {
  static HttpSeams seams;
  return seams;
}

std::string_view proxy_scheme_name(ProxyScheme scheme) {
  switch (scheme) {
    case ProxyScheme::Http: return "HTTP";
    case ProxyScheme::Https: return "HTTPS";
    case ProxyScheme::Socks4: return "SOCKS4";
    case ProxyScheme::Socks4a: return "SOCKS4a";
    case ProxyScheme::Socks5: return "SOCKS5";
    case ProxyScheme::Socks5h: return "SOCKS5h";
  }
  return "HTTP";
}

std::optional<ProxyConfig> parse_proxy_address(std::string_view text) {
  using olv::ascii_iequal;
  text = http_detail::trim_ascii(text);
  ProxyConfig p;
  if (const std::size_t sep = text.find("://"); sep != std::string_view::npos) {
    const std::string_view scheme = text.substr(0, sep);
    static constexpr std::pair<std::string_view, ProxyScheme> kSchemes[] = {
        {"http", ProxyScheme::Http},       {"https", ProxyScheme::Https},   {"socks4", ProxyScheme::Socks4},
        {"socks4a", ProxyScheme::Socks4a}, {"socks5", ProxyScheme::Socks5}, {"socks5h", ProxyScheme::Socks5h}};
    bool known = false;
    for (const auto& [name, value] : kSchemes)
      if (ascii_iequal(scheme, name)) {
        p.scheme = value;
        known = true;
      }
    if (!known) return std::nullopt;
    text.remove_prefix(sep + 3);
  }
  if (text.ends_with('/')) text.remove_suffix(1);
  // Only one trailing slash was dropped, so "host//" fails here, as does an address with a path or
  // an inner blank.
  if (text.empty() || text.find_first_of("/?# \t") != std::string_view::npos) return std::nullopt;
  // Splits at the last "@", so a password may contain one: "u:a@b@host" gives user "u" and
  // password "a@b". Without a colon there is a user and no password. Neither part is
  // percent-decoded.
  if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = text.substr(0, at);
    const std::size_t colon = credentials.find(':');
    p.user = std::string(credentials.substr(0, colon));
    if (colon != std::string_view::npos) p.password = std::string(credentials.substr(colon + 1));
    text.remove_prefix(at + 1);
  }
  std::string_view host = text;
  std::optional<std::string_view> port;
  // An IPv6 address must stand in brackets, which stay part of the host; "[::1]:8080" gives host
  // "[::1]" and port 8080.
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(0, close + 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return std::nullopt;
      port = rest.substr(1);
    }
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // A colon left in a host without brackets means a bare IPv6 address. In "::1:80" the port can't
  // be told from the address, so it is refused.
  if (host.empty() || host == "[]" || (!host.starts_with('[') && host.find(':') != std::string_view::npos))
    return std::nullopt;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
  }
  p.host = std::string(host);
  // A colon with nothing after it is an empty port, which parse_port refuses; the default ports
  // apply only when there is no colon.
  if (port) {
    auto n = http_detail::parse_port(*port);
    if (!n) return std::nullopt;
    p.port = *n;
  } else {
    p.port = p.scheme == ProxyScheme::Http ? 80 : p.scheme == ProxyScheme::Https ? 443 : 1080;
  }
  return p;
}

// The first variable with a readable address wins, in the order listed. An empty or malformed one
// is passed over and doesn't switch the proxy off.
std::optional<ProxyConfig> proxy_from_environment() {
  std::optional<ProxyConfig> proxy;
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || !olv::is_valid_utf8(v)) continue;
    if ((proxy = parse_proxy_address(v))) break;
  }
  if (!proxy) return std::nullopt;
  const char* list = std::getenv("NO_PROXY");
  // The lower-case name counts only when NO_PROXY is unset or not valid UTF-8; an empty NO_PROXY
  // still hides it.
  if (list == nullptr || !olv::is_valid_utf8(list)) list = std::getenv("no_proxy");
  if (list != nullptr && olv::is_valid_utf8(list)) {
    std::string_view rest(list);
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = olv::trim_unicode(rest.substr(0, comma));
      // Host names, ".domain" suffixes, addresses and "*"; anything else
      // is skipped.
      const bool usable =
          !piece.empty() && (piece == "*" || piece.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                     "0123456789.-_:[]/") == std::string_view::npos);
      if (usable) proxy->no_proxy.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // Added whatever the variables say, so requests to this machine don't go through the proxy.
  for (const char* local : {"localhost", "127.0.0.1", "[::1]"}) proxy->no_proxy.emplace_back(local);
  // Names scheme, host and port only, which keeps the user and password out of the log.
  update_log(LogLevel::Info, "vrell_update::proxy",
             "HTTP proxy: " + std::string(proxy_scheme_name(proxy->scheme)) + " " + proxy->host + ":" +
                 std::to_string(proxy->port) + " (from environment variables)");
  return proxy;
}

// Callers use this to choose a Local agent, and with it whether plain HTTP is allowed. The match
// is exact and needs a port: "localhost:8080" passes, while "localhost" alone, capitals or a user
// name in front do not.
bool is_local_test_url(std::string_view url) {
  if (!url.starts_with("http://")) return false;
  std::string_view authority = url.substr(7);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = authority.substr(0, colon);
  if (host != "localhost" && host != "127.0.0.1" && host != "[::1]") return false;
  return http_detail::parse_port(authority.substr(colon + 1)).has_value();
}

// The result points into `url` and lives no longer than that text. User and password are dropped
// so that they don't reach messages: "user:pw@host:8443" gives "host:8443". Text without "://"
// comes back whole.
std::string_view display_host(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return url;
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return authority;
}

// A refused address carries its URL but no detail, so the wording is made here.
std::string transport_error_text(const TransportError& error) {
  if (error.https_only) return "refused plain HTTP to " + std::string(display_host(error.url));
  return error.detail;
}

// The first header of that name decides. If its value holds anything but printable ASCII and tabs
// the result is empty, even when a later one is readable. The view points into this response and
// must not outlive it.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (!olv::ascii_iequal(h.name, name)) continue;
    for (char c : h.value) {
      const auto u = static_cast<unsigned char>(c);
      if (u != '\t' && (u < 0x20 || u > 0x7e)) return std::nullopt;
    }
    return std::string_view(h.value);
  }
  return std::nullopt;
}

// Setting up curl in the body is early enough: Handles starts with null slots, and get creates the
// curl handles later.
UpdateHttp::UpdateHttp(std::string user_agent)
    : user_agent_(std::move(user_agent)), proxy_(proxy_from_environment()), handles_(std::make_unique<Handles>()) {
  http_detail::global_init();
}

// Defined here because destroying `handles_` needs the full definition of Handles.
UpdateHttp::~UpdateHttp() = default;

// Each pass of the loop sends one request, and a redirect goes round again with the new address.
// The method is const but works on shared curl handles, which curl allows in one thread at a time,
// so two calls with the same agent must not overlap.
std::expected<HttpResponse, TransportError> UpdateHttp::get(HttpAgent agent, const HttpRequest& request) const {
  using namespace http_detail;
  const AgentLimits limits = limits_of(agent);
  CURL*& slot = handles_->agents[static_cast<int>(agent)];
  if (slot == nullptr) slot = curl_easy_init();
  if (slot == nullptr) return std::unexpected(TransportError{false, {}, "the HTTP client could not start"});
  CURL* curl = slot;
  const Clock::time_point started = Clock::now();
  std::string url = request.url;

  for (int redirects = 0;; ++redirects) {
    const bool secure = starts_with_ci(url, "https://");
    // Checked for the first address and again after each redirect, so an HTTPS request that is led
    // to plain HTTP ends here, with https_only set and the refused address in the error.
    if (!secure && !(limits.plain_http && starts_with_ci(url, "http://")))
      return std::unexpected(TransportError{true, url, {}});

    // The reset also drops the pointers to the previous pass's error buffer and Transfer, which no
    // longer exist. Each option must therefore be set again below.
    curl_easy_reset(curl);  // keeps the pool of connections
    char errbuf[CURL_ERROR_SIZE] = {0};
    Transfer t;
    t.request = &request;
    t.abort = abort_.get();
    t.limits = limits;
    t.curl = curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, limits.plain_http ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, since those would affect the whole process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const auto& ca = http_seams().ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, ca->c_str());
    if (!user_agent_.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent_.c_str());
    // Always explicit, so that the library reads no variables itself.
    const std::string proxy_text = proxy_ ? proxy_url(*proxy_) : std::string();
    const std::string no_proxy_text = proxy_ ? no_proxy_list(*proxy_) : std::string();
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy_text.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy_text.c_str());
    if (proxy_ && proxy_->user) curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy_->user->c_str());
    if (proxy_ && proxy_->password) curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy_->password->c_str());
    if (limits.total_ms > 0) {
      // Time spent on earlier redirects counts against the total: after 19500 of 20000 ms, 500
      // remain. The floor of 1 is needed because curl takes 0 as no limit.
      const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max<long>(1, limits.total_ms - static_cast<long>(spent)));
    }
    if (limits.connect_ms > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms);
    curl_slist* headers = nullptr;
    for (const HttpHeader& h : request.headers) headers = curl_slist_append(headers, (h.name + ": " + h.value).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    if (request.buffer_size > 0) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(request.buffer_size));
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Without this curl never calls on_progress, and cancelling and the head and body limits stop
    // working.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    // The handle outlives the list, so it must let go of the list before that is freed.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    const bool ended_on_purpose = code == CURLE_WRITE_ERROR && t.stopped_on_purpose;
    if (code != CURLE_OK && !ended_on_purpose) {
      std::string why = code == CURLE_ABORTED_BY_CALLBACK && !t.abort_reason.empty() ? t.abort_reason
                                                                                       : curl_failure(code, errbuf);
      // Without a head there is no response to return. With one, the caller gets the status, the
      // headers and whatever part of the body came.
      if (!t.head_done) return std::unexpected(TransportError{false, {}, std::move(why)});
      // The head came; the body broke off.
      t.response.body_error = std::move(why);
    }
    t.response.url = url;
    if (is_redirect(t.response.status)) {
      // A redirect status without a readable Location goes back as an ordinary response, and the
      // caller judges its status.
      if (auto location = t.response.header("location"); location && !location->empty()) {
        // Ten redirects are followed; the eleventh is an error.
        if (redirects == kMaxRedirects) return std::unexpected(TransportError{false, {}, "too many redirects"});
        auto next = resolve(url, std::string(*location));
        if (!next) return std::unexpected(TransportError{false, {}, "unusable redirect address"});
        url = std::move(*next);
        continue;
      }
    }
    return std::move(t.response);
  }
}

std::expected<std::string, std::string> read_text_body(const HttpResponse& response, std::uint64_t limit) {
  // Comes first, so a body that broke off is an error even when the part that arrived is good
  // text.
  if (response.body_error) return std::unexpected(*response.body_error);
  if (!olv::is_valid_utf8(response.body)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  if (response.body.size() > limit || response.body_over_cap)
    return std::unexpected("the answer is larger than " + std::to_string(limit) + " bytes");
  return response.body;
}

// Writes a temporary file, syncs it and renames it over `path`, so a reader finds the old contents
// or the new, not a mixture. After a failure the old file is still in place.
std::expected<void, std::string> write_file_durably(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> contents) {
  namespace fs = std::filesystem;
  const auto sys = [](int e) { return std::generic_category().message(e); };
  const fs::path folder = path.parent_path();
  if (folder.empty() || !path.has_filename()) return std::unexpected(std::string("no parent folder"));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("couldn't create " + folder.string() + " (" + ec.message() + ")");
  // In the same folder as the target, because rename can't cross file systems. mkostemp writes the
  // chosen name back into `name`, and gives the file owner-only permissions, which the final file
  // keeps.
  std::string name = (folder / ".tmpXXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected("couldn't create a temporary file in " + folder.string() + " (" + sys(errno) + ")");
  // Takes the error number as an argument because close and unlink may change errno.
  const auto fail = [&](std::string what, int e) {
    ::close(fd);
    ::unlink(name.c_str());
    return std::unexpected(std::move(what) + " (" + sys(e) + ")");
  };
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as an I/O error instead of being tried
    // again without end.
    if (n <= 0) return fail("couldn't write " + name, n == 0 ? EIO : errno);
    done += static_cast<std::size_t>(n);
  }
  int r;
  do r = ::fsync(fd);
  while (r != 0 && errno == EINTR);
  if (r != 0) return fail("couldn't sync " + name, errno);
  // From here on `fail` can't be used, as it would close the descriptor a second time. An
  // interrupted close is accepted because the data is already synced.
  if (::close(fd) != 0 && errno != EINTR) {
    const int e = errno;
    ::unlink(name.c_str());
    return std::unexpected("couldn't write " + name + " (" + sys(e) + ")");
  }
  if (::rename(name.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(name.c_str());
    return std::unexpected("couldn't replace " + path.string() + " (" + sys(e) + ")");
  }
  return {};
}

// Passes on a view of the same bytes without a copy; the length comes from the view, so a zero
// byte doesn't end the text.
std::expected<void, std::string> write_file_durably(const std::filesystem::path& path, std::string_view contents) {
  return write_file_durably(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
}

// A 404 is a success with an empty optional, so callers can tell a missing file from a failed
// request.
std::expected<std::optional<std::string>, std::string> fetch_text(const UpdateHttp& http, std::string_view url) {
  constexpr std::uint64_t kLimit = 4194304;
  const HttpAgent agent = is_local_test_url(url) ? HttpAgent::LocalApi : HttpAgent::Api;
  // The cap is one byte above the limit: a body of 4194304 bytes is read whole, while a larger one
  // reaches 4194305 and fails the size test in read_text_body.
  auto r = http.get(agent, HttpRequest{std::string(url), {}, kLimit + 1, {}});
  const std::string host(display_host(url));
  if (!r) return std::unexpected("couldn't reach " + host + " (" + transport_error_text(r.error()) + ")");
  if (r->status == 404) return std::optional<std::string>();
  if (r->status != 200) return std::unexpected(host + " answered HTTP " + std::to_string(r->status));
  auto text = read_text_body(*r, kLimit);
  if (!text) return std::unexpected("unreadable answer (" + text.error() + ")");
  return std::optional<std::string>(std::move(*text));
}

namespace http_detail {

// An optional sign, then at least one digit, within a signed 64-bit number.
bool is_i64(std::string_view s) {
  // from_chars accepts a minus but no plus, so the sign is taken off first and only a minus is put
  // back. The digit test in between refuses a second sign, as in "+-5".
  if (s.starts_with('+') || s.starts_with('-')) {
    const bool negative = s.front() == '-';
    s.remove_prefix(1);
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    std::string text = negative ? "-" + std::string(s) : std::string(s);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size();
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace http_detail

// Separates the answers a caller can act on (a body, not modified, not found, rate limited) from
// errors, which come back as text ready to show.
std::expected<ApiAnswer, std::string> github_api_get(const UpdateHttp& http, std::string_view url) {
  const HttpAgent agent = is_local_test_url(url) ? HttpAgent::LocalApi : HttpAgent::Api;
  HttpRequest request{std::string(url),
                      {{"Accept", "application/vnd.github+json"}, {"X-GitHub-Api-Version", "2022-11-28"}},
                      kReleaseListLimit + 1,
                      {}};
  auto r = http.get(agent, request);
  if (!r) return std::unexpected("couldn't reach GitHub (" + transport_error_text(r.error()) + ")");
  switch (r->status) {
    case 200: {
      auto text = read_text_body(*r, kReleaseListLimit);
      if (!text) return std::unexpected("unreadable answer from GitHub (" + text.error() + ")");
      return ApiAnswer{ApiAnswer::Kind::Body, std::move(*text)};
    }
    case 304: return ApiAnswer{ApiAnswer::Kind::NotModified, {}};
    case 404: return ApiAnswer{ApiAnswer::Kind::NotFound, {}};
    case 403:
    case 429: {
      // A 403 counts as rate limiting only when no requests remain or retry-after is a whole
      // number such as 60; a date there doesn't count. A 429 is rate limiting whatever its headers
      // say.
      const auto remaining = r->header("x-ratelimit-remaining");
      if (remaining && olv::trim_unicode(*remaining) == "0") return ApiAnswer{ApiAnswer::Kind::RateLimited, {}};
      const auto retry = r->header("retry-after");
      if (retry && http_detail::is_i64(olv::trim_unicode(*retry))) return ApiAnswer{ApiAnswer::Kind::RateLimited, {}};
      if (r->status == 429) return ApiAnswer{ApiAnswer::Kind::RateLimited, {}};
      return std::unexpected("GitHub refused the request (HTTP " + std::to_string(r->status) + ")");
    }
    default: return std::unexpected("GitHub answered HTTP " + std::to_string(r->status));
  }
}

// For "owner/app" the path is /repos/owner/app/releases?per_page=30. The repository goes in
// unescaped, so it must already be fit for a URL.
std::string release_list_url(std::string_view repository) {
  std::string url(github_api_origin());
  url.append("/repos/").append(repository).append("/releases?per_page=30");
  return url;
}

std::expected<std::optional<Release>, std::string> fetch_releases(const AppIdentity& identity,
                                                                  const UpdateHttp& http,
                                                                  std::string_view current_version) {
  return fetch_releases_at(identity, http, current_version, release_list_url(identity.repository));
}

// An empty optional covers not modified, not found, no release chosen from the list and none newer
// than the running version; the error side is kept for failures, the request limit among them.
std::expected<std::optional<Release>, std::string> fetch_releases_at(const AppIdentity& identity,
                                                                     const UpdateHttp& http,
                                                                     std::string_view current_version,
                                                                     std::string_view url) {
  auto answer = github_api_get(http, url);
  if (!answer) return std::unexpected(std::move(answer.error()));
  switch (answer->kind) {
    case ApiAnswer::Kind::NotModified:
    case ApiAnswer::Kind::NotFound: return std::optional<Release>();
    case ApiAnswer::Kind::RateLimited: return std::unexpected(std::string("GitHub's request limit was reached"));
    case ApiAnswer::Kind::Body: break;
  }
  auto parsed = parse_release_list(answer->body, identity.repository, false);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!*parsed) return std::optional<Release>();
  const std::optional<SemanticVersion> pinned = launcher_pinned_version(identity, current_version);
  // A pinned version, when there is one, replaces current_version in the comparison. Text that
  // doesn't parse leaves `running` empty, and is_newer_than_running decides what that means.
  const std::optional<SemanticVersion> running =
      pinned ? parse_version(to_string(*pinned)) : parse_version(current_version);
  if (!is_newer_than_running((*parsed)->version, running)) return std::optional<Release>();
  return std::move(*parsed);
}

}  // namespace vrell::update
