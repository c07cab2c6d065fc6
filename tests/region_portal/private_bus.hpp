#pragma once
// A D-Bus session bus of the test's own: a dbus-daemon with a configuration that lists no
// service folders, so nothing on it can be started by activation (the desktop's real portal
// never comes up), stopped when the object goes away.
#include <memory>
#include <string>

#include "core/result.hpp"
#include "support/temp_dir.hpp"

namespace cvl::test {

class PrivateBus {
 public:
  static Result<std::unique_ptr<PrivateBus>> start();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  PrivateBus() = default;
  TempDir dir_{"cvl-portal-bus"};
  std::string address_;
  int pid_ = -1;
};

}  // namespace cvl::test
