#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>

namespace update_test {

namespace fs = std::filesystem;

namespace loopback_detail {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key new_key() {
  EVP_PKEY* k = EVP_EC_gen("P-256");
  if (k == nullptr) throw std::runtime_error("key generation failed");
  return Key(k, EVP_PKEY_free);
}

// The context tells OpenSSL which certificates to derive values from: "hash" uses the public key
// of `cert`, "keyid" the key identifier of `issuer`. So the key must be set first, and an issuer
// needs its own identifier before it signs others.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("certificate extension failed");
  X509_add_ext(cert, ext, -1);
  // The certificate took its own copy, so this one still has to be freed.
  X509_EXTENSION_free(ext);
}

// A null `issuer` makes a self-signed certificate, for which `issuer_key` must be the
// certificate's own key.
Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca, long serial) {
  Cert cert(X509_new(), X509_free);
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from one hour ago, which allows for small clock differences, until one day (86400
  // seconds) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* as_issuer = issuer != nullptr ? issuer : cert.get();
  if (ca) {
    add_ext(cert.get(), as_issuer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), as_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), as_issuer, NID_subject_key_identifier, "hash");
  } else {
    add_ext(cert.get(), as_issuer, NID_basic_constraints, "critical,CA:FALSE");
    // Clients connect by address, so the address must be listed as an IP entry for the host check
    // to pass.
    add_ext(cert.get(), as_issuer, NID_subject_alt_name, "IP:127.0.0.1");
    add_ext(cert.get(), as_issuer, NID_ext_key_usage, "serverAuth");
    add_ext(cert.get(), as_issuer, NID_authority_key_identifier, "keyid");
  }
  // Signed last, because the signature covers all fields and extensions set above.
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) throw std::runtime_error("signing failed");
  return cert;
}

// Either pointer may be null; that part is then left out of the file.
void write_pem(const fs::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  if (cert != nullptr) PEM_write_X509(f, cert);
  if (key != nullptr) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

TestCertificates make_certificates(const std::string& name) {
  TestCertificates c;
  c.folder = fs::temp_directory_path() / ("vrell-update-tls-" + std::to_string(::getpid()) + "-" + name);
  fs::create_directories(c.folder);
  Key ca_key = new_key();
  // The authority signs itself. Its key is not written to disk and is gone when this function
  // returns, so no further certificate can be signed with it.
  Cert ca = make_cert(ca_key.get(), ("Test CA " + name).c_str(), nullptr, ca_key.get(), true, 1);
  Key key = new_key();
  Cert server = make_cert(key.get(), "127.0.0.1", ca.get(), ca_key.get(), false, 2);
  c.ca_file = c.folder / "ca.pem";
  c.cert_file = c.folder / "server.pem";
  c.key_file = c.folder / "server.key";
  write_pem(c.ca_file, ca.get(), nullptr);
  write_pem(c.cert_file, server.get(), nullptr);
  write_pem(c.key_file, nullptr, key.get());
  return c;
}

// Changes ASCII letters only and so does not depend on the locale.
std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace loopback_detail

using namespace loopback_detail;

const TestCertificates& test_certificates(const std::string& name) {
  // The folders go when the process ends, with the map.
  struct Made : std::map<std::string, TestCertificates> {
    ~Made() {
      // The error code overload keeps a failed removal from throwing inside a destructor.
      std::error_code ec;
      for (const auto& [name, c] : *this) fs::remove_all(c.folder, ec);
    }
  };
  static std::mutex m;
  static Made made;
  // Held while the certificates are made, so two threads asking for the same name get one set.
  std::lock_guard lock(m);
  auto it = made.find(name);
  if (it == made.end()) it = made.emplace(name, make_certificates(name)).first;
  // The reference stays valid when more names are added, since map entries do not move.
  return it->second;
}

std::optional<std::string> SeenRequest::header(std::string_view name) const {
  // Names compare without regard to case, and the first match wins when a header is repeated.
  for (const auto& [n, v] : headers)
    if (lower(n) == lower(std::string(name))) return v;
  return std::nullopt;
}

struct LoopbackServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() {
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
};

LoopbackServer::LoopbackServer(Script script, const TestCertificates* certs) : script_(std::move(script)) {
  if (certs != nullptr) {
    // Owned by the member before the files are loaded, so the throw below still frees the context.
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(tls_->ctx, certs->cert_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->ctx, certs->key_file.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("TLS server setup failed");
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which is read back after binding.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since the thread uses the socket, the TLS context and the script. Clients that
  // connect earlier wait in the listen queue.
  thread_ = std::thread([this] { serve(); });
}

// The thread must end before the socket is closed, as it would otherwise poll a closed descriptor.
// A connection being served is finished first.
LoopbackServer::~LoopbackServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
}

std::string LoopbackServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<SeenRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

// Takes effect with the next request whose head has been read; a reply in progress uses the script
// it has already copied.
void LoopbackServer::set_script(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

void LoopbackServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 20 ms limit makes the loop look at `stop_` again even when nobody connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void LoopbackServer::handle(int fd) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_->ctx);
    SSL_set_fd(ssl, fd);
    // A failed handshake records no request, so `requests` shows only what got through.
    if (SSL_accept(ssl) != 1) {  // the client refused the certificate
      SSL_free(ssl);
      return;
    }
  }
  const auto read_some = [&](char* buf, int n) { return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(::read(fd, buf, n)); };
  // Repeats after partial writes and gives up quietly when the client is gone. The limit of 1 MiB
  // a call keeps the length within the `int` that `SSL_write` takes.
  const auto write_all = [&](std::string_view data) {
    while (!data.empty()) {
      const int n = ssl ? SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)))
                        : static_cast<int>(::write(fd, data.data(), data.size()));
      if (n <= 0) return;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  };
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    // OpenSSL may already hold decrypted bytes that the socket no longer reports as readable, so
    // these are checked before polling. After 5 seconds of silence the loop ends with whatever has
    // arrived.
    if (!(ssl && SSL_pending(ssl) > 0) && ::poll(&p, 1, 5000) <= 0) break;
    const int n = read_some(buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  SeenRequest req;
  std::size_t line_end = head.find("\r\n");
  if (line_end != std::string::npos) {
    const std::string line = head.substr(0, line_end);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is "GET" and the target the 2
    // characters from 4, "/a". With fewer than two spaces both stay empty.
    const std::size_t a = line.find(' '), b = line.rfind(' ');
    if (a != std::string::npos && b > a) {
      req.method = line.substr(0, a);
      req.target = line.substr(a + 1, b - a - 1);
    }
    std::size_t pos = line_end + 2;
    while (true) {
      const std::size_t e = head.find("\r\n", pos);
      // An empty line ends the headers, as does a line without its line break.
      if (e == std::string::npos || e == pos) break;
      const std::string h = head.substr(pos, e - pos);
      const std::size_t c = h.find(':');
      if (c != std::string::npos) {
        // Skips the spaces after the colon, so "Host: x" yields "x".
        std::size_t v = c + 1;
        while (v < h.size() && h[v] == ' ') ++v;
        req.headers.emplace_back(h.substr(0, c), h.substr(v));
      }
      pos = e + 2;
    }
  }
  Script script;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply is sent: a client that has its answer will find its request in
    // `requests`.
    seen_.push_back(req);
    script = script_;
  }
  // Called on a copy and outside the lock, so a script may itself call `requests` or `set_script`
  // without a deadlock.
  const Reply reply = script(req);
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  for (const auto& [n, v] : reply.headers) out += n + ": " + v + "\r\n";
  // A reply can announce a length that differs from its body, which lets a test imitate a download
  // that is cut short.
  out += "Content-Length: " + std::to_string(reply.content_length.value_or(reply.body.size())) +
         "\r\nConnection: close\r\n\r\n";
  write_all(out);
  write_all(reply.body);
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
}

// Tags and names go into the JSON unescaped, so they must not contain quotes or backslashes. An
// empty tag list gives "[]".
std::string release_list_json(const std::vector<std::string>& tags, std::string_view repository,
                              std::string_view web_origin) {
  std::string out = "[";
  for (const std::string& tag : tags) {
    if (out.size() > 1) out += ",";
    const std::string page = std::string(web_origin) + "/" + std::string(repository) + "/releases";
    // The tag "v1.5.0" gives version "1.5.0" and the file "olvenic-1.5.0-linux-x86_64.tar.gz",
    // while the addresses keep the full tag.
    const std::string version = tag.starts_with('v') ? tag.substr(1) : tag;
    const std::string file = "olvenic-" + version + "-linux-x86_64.tar.gz";
    // Size and digest are the same for each release and describe no real file; the 64 letters only
    // have the length of a SHA-256 in hex.
    out += R"({"tag_name":")" + tag + R"(","name":"Olvenic )" + version + R"(","draft":false,"prerelease":false,)" +
           R"("html_url":")" + page + "/tag/" + tag + R"(","body":"notes","published_at":"2026-01-02T03:04:05Z",)" +
           R"("assets":[{"name":")" + file + R"(","browser_download_url":")" + page + "/download/" + tag + "/" + file +
           R"(","size":1000,"digest":"sha256:)" + std::string(64, 'a') + R"("}]})";
  }
  return out + "]";
}

}  // namespace update_test
