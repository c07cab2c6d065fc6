/*
 * Supplies the signing keys, signatures, certificates and HTTPS server that the updater's tests
 * run against. Keys and certificates come from running minisign and openssl through the shell,
 * with paths quoted first, and a tool that fails ends the test with an exception carrying its
 * output. The server answers on its own threads from a map of bodies that tests may replace at any
 * time, so the map and the hit counters share one mutex. Certificates must exist before the server
 * is constructed, and its port is known only after that, so URLs are built from the running
 * server.
 */
#include "fixtures.hpp"

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace cvl::test {

// Single quotes switch off all shell expansion, but a single quote cannot appear inside them. Each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string run_tool(const std::string& command_line) {
  // Sending stderr into the pipe puts the tool's own error message into the exception text.
  std::string cmd = command_line + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed");
  std::string out;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // The output is read to its end before this wait, so a tool that prints more than the pipe holds
  // cannot block forever.
  int rc = ::pclose(p);
  if (rc != 0) throw std::runtime_error("command failed: " + command_line + "\n" + out);
  return out;
}

std::string base64_of(const std::string& bytes) {
  // The encoded length counts the NUL that libsodium writes: 3 bytes need 4 characters plus 1, so
  // the string starts with 5 and is cut to 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name) {
  KeyPair k{dir / (name + ".pub"), dir / (name + ".key")};
  // -f overwrites an existing pair of the same name, and -W leaves the secret key without a
  // password, so signing never stops to ask for one.
  run_tool("minisign -G -f -W -p " + shell_quote(k.pub) + " -s " + shell_quote(k.sec));
  return k;
}

std::string sign_file(const KeyPair& key, const std::filesystem::path& file, bool legacy,
                      const std::string& trusted_comment) {
  auto sig = file.string() + ".minisig";
  run_tool(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + shell_quote(key.sec) +
           " -x " + shell_quote(sig) + " -t " + shell_quote(trusted_comment) + " -m " +
           shell_quote(file));
  return read_file(sig);
}

Certs make_certs(const std::filesystem::path& dir, const std::string& name) {
  Certs c{dir / (name + "-ca.pem"), dir / (name + "-server.pem"), dir / (name + "-server.key")};
  auto ca_key = dir / (name + "-ca.key");
  auto csr = dir / (name + "-server.csr");
  auto ext = dir / (name + "-ext.cnf");
  // The client connects to an IP address, so the certificate needs a subjectAltName of type IP; a
  // host name entry would not match.
  write_file(ext, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
  auto q = [](const std::filesystem::path& p) { return shell_quote(p.string()); };
  // The order matters: the CA's key and certificate must exist before the last command can use
  // them to sign the server's request.
  run_tool("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
           "'/CN=Throwaway test CA " + name + "' -keyout " + q(ca_key) + " -out " + q(c.ca_cert));
  run_tool("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=127.0.0.1' "
           "-keyout " + q(c.server_key) + " -out " + q(csr));
  run_tool("openssl x509 -req -in " + q(csr) + " -CA " + q(c.ca_cert) + " -CAkey " + q(ca_key) +
           " -CAcreateserial -days 2 -extfile " + q(ext) + " -out " + q(c.server_cert));
  return c;
}

HttpsServer::HttpsServer(const Certs& certs) {
  server_ = std::make_unique<httplib::SSLServer>(certs.server_cert.c_str(), certs.server_key.c_str());
  if (!server_->is_valid()) throw std::runtime_error("TLS server could not be set up");
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    // The hit is counted before the lookup, so requests answered with 404 count as well.
    ++hits_[req.path];
    auto it = bodies_.find(req.path);
    if (it == bodies_.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "application/octet-stream");
  });
  // Binding happens before the thread starts, so the port is fixed by the time listening begins.
  // The constructor then waits until the server runs, so callers can send requests at once.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

HttpsServer::~HttpsServer() {
  // stop() makes listen_after_bind return, which lets join finish. Both must come before the
  // members go, because the handler uses the mutex and the maps.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void HttpsServer::put(const std::string& path, std::string body) {
  std::lock_guard lock(mu_);
  bodies_[path] = std::move(body);
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

int HttpsServer::hits(const std::string& path) {
  std::lock_guard lock(mu_);
  // A path that was never requested gets a zero entry here, so the result is 0 and the method
  // cannot be const.
  return hits_[path];
}

}  // namespace cvl::test
