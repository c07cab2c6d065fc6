#pragma once
// The LAN module's tables and counters. The tables are classes so their rules can be checked
// with chosen instants; the service uses those of its managed state (LanTables below), which
// start empty and are shared by every run of the service.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lan/net.hpp"

namespace cvl::lan {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// Age of an instant; one that lies after `now` has age zero.
inline Clock::duration age(Instant then, Instant now) {
  return now > then ? now - then : Clock::duration::zero();
}

inline constexpr auto kPeerFresh = std::chrono::seconds(15);
inline constexpr auto kSlotLife = std::chrono::seconds(60);
inline constexpr auto kThrottleLife = std::chrono::seconds(5);
inline constexpr std::size_t kMaxPeerNames = 64;
inline constexpr std::size_t kMaxAnnounced = 32;
inline constexpr std::size_t kMaxThrottle = 16;

// Reservations of places among the images waiting for the user.
class PendingSlots {
 public:
  // Granted (a new id from `next_id`) while `pending` plus the live slots stay under 4.
  std::optional<std::uint64_t> reserve(std::size_t pending, std::atomic<std::uint64_t>& next_id,
                                       Instant now);
  void release(std::uint64_t id);
  std::size_t size();
  void clear();

 private:
  struct Slot {
    std::uint64_t id;
    Instant granted_at;
  };
  std::mutex mu_;
  std::vector<Slot> slots_;
};

// Names of recently heard peers by address (at most 64, one per address, oldest first).
class PeerNames {
 public:
  void heard(const IpAddr& from, const std::string& name, Instant now);
  std::optional<std::string> known(const IpAddr& from, Instant now);
  void clear();

 private:
  struct Entry {
    std::string name;
    IpAddr addr;
    Instant seen_at;
  };
  std::mutex mu_;
  std::vector<Entry> entries_;
};

// At most one lan-error event per host every 5 s, and at most 16 hosts at a time.
class ErrorThrottle {
 public:
  bool admit(const std::string& host, Instant now);
  void clear();

 private:
  struct Entry {
    std::string host;
    Instant reported_at;
  };
  std::mutex mu_;
  std::vector<Entry> entries_;
};

// The discovery thread's own table of peer ids: at most one lan-peer per id per second, at most
// two live ids per address, at most 32 ids.
class AnnouncedPeers {
 public:
  // Applies the table's rules to an accepted datagram; answers whether to send the event.
  bool decide(const std::string& id, const IpAddr& here, Instant now);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Instant seen_at;
    std::optional<Instant> last_emitted_at;
    IpAddr addr;
  };
  std::size_t live_at(const IpAddr& here, Instant now, const std::string* except) const;
  std::unordered_map<std::string, Entry> entries_;
};

// The tables and counters of one LanState. They outlive a stop and a start of the service (the
// images waiting for the user, the names heard and the errors reported stay), and the threads
// of a run hold them too, so a thread still ending after its state is gone uses live tables.
struct LanTables {
  // Images the pages still hold for the user (lan_set_pending).
  std::atomic<std::size_t> pending_count{0};
  std::atomic<std::uint64_t> next_reservation_id{1};
  // Connections being served, at most 8.
  std::atomic<std::size_t> connection_count{0};
  // One received image is decoded at a time.
  std::mutex decode_gate;
  PendingSlots pending_slots;
  PeerNames peer_names;
  ErrorThrottle error_throttle;

  std::optional<std::uint64_t> reserve_pending_slot();
  void release_pending_slot(std::uint64_t id);
  std::optional<std::string> known_peer_name(const IpAddr& addr, Instant now);
};

}  // namespace cvl::lan
