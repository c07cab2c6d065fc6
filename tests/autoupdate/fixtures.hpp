#pragma once
// Real signatures and a real TLS server for the updater's tests: key pairs and signatures made
// with the minisign tool, a throwaway CA and server certificate made with openssl, and an HTTPS
// server on 127.0.0.1 at a port the system picks.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace cvl::test {

// Runs a shell command line; throws with its output when it fails.
std::string run_tool(const std::string& command_line);
std::string shell_quote(const std::string& s);
std::string base64_of(const std::string& bytes);

struct KeyPair {
  std::filesystem::path pub, sec;
  std::string pub_text() const { return read_file(pub); }
};

// minisign -G into dir/name.{pub,key}, without a password.
KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name);
// minisign -S: the .minisig text. legacy signs the file itself ("Ed"), else its hash ("ED").
std::string sign_file(const KeyPair& key, const std::filesystem::path& file, bool legacy,
                      const std::string& trusted_comment = "timestamp:1 file:pkg");

struct Certs {
  std::filesystem::path ca_cert, server_cert, server_key;
};
// A CA and a certificate for 127.0.0.1 that it signed.
Certs make_certs(const std::filesystem::path& dir, const std::string& name);

// Serves fixed bodies by path over HTTPS on 127.0.0.1.
class HttpsServer {
 public:
  explicit HttpsServer(const Certs& certs);
  ~HttpsServer();
  void put(const std::string& path, std::string body);
  std::string url(const std::string& path) const;
  int hits(const std::string& path);

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, int> hits_;
};

}  // namespace cvl::test
