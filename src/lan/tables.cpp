/*
 * Applies time-limited, size-capped rules to pending image slots, heard names, reported errors and
 * announced peers. Expiry needs no timer: callers pass `now`, and stale entries are dropped or
 * ignored when a decision is made. The three classes with a mutex hold it for a whole call, so
 * check and update are one step; AnnouncedPeers has none and must stay on one thread. LanTables
 * joins the pieces, feeding the shared image count and id counter into PendingSlots.
 */
#include "lan/tables.hpp"

#include "lan/protocol.hpp"

#include <algorithm>
#include <memory>
#include <new>

namespace cvl::lan {

std::optional<std::uint64_t> PendingSlots::reserve(std::size_t pending,
                                                   std::atomic<std::uint64_t>& next_id,
                                                   Instant now) {
  std::lock_guard lock(mu_);
  // Purging first lets a reservation that was not released stop counting after 60 s. With a cap of
  // 4 and one live slot, a `pending` of 2 is granted and 3 is refused.
  std::erase_if(slots_, [&](const Slot& s) { return age(s.granted_at, now) >= kSlotLife; });
  // Written so a huge `pending` from the pages cannot wrap the sum around.
  if (slots_.size() >= kMaxWaitingImages || pending >= kMaxWaitingImages - slots_.size()) {
    return std::nullopt;
  }
  std::uint64_t id = next_id.fetch_add(1);
  slots_.push_back({id, now});
  return id;
}

void PendingSlots::release(std::uint64_t id) {
  std::lock_guard lock(mu_);
  std::erase_if(slots_, [&](const Slot& s) { return s.id == id; });
}

std::size_t PendingSlots::size() {
  std::lock_guard lock(mu_);
  return slots_.size();
}

void PendingSlots::clear() {
  std::lock_guard lock(mu_);
  slots_.clear();
}

void PeerNames::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

void ErrorThrottle::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

void PeerNames::heard(const IpAddr& from, const std::string& name, Instant now) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const Entry& e) {
    return e.addr == from || age(e.seen_at, now) >= kPeerFresh;
  });
  // Re-adding at the back on each hearing keeps the vector oldest first, so the front is the one
  // to evict.
  if (entries_.size() >= kMaxPeerNames) entries_.erase(entries_.begin());
  entries_.push_back({name, from, now});
}

std::optional<std::string> PeerNames::known(const IpAddr& from, Instant now) {
  std::lock_guard lock(mu_);
  for (const auto& e : entries_) {
    if (e.addr == from && age(e.seen_at, now) < kPeerFresh) return e.name;
  }
  return std::nullopt;
}

bool ErrorThrottle::admit(const std::string& host, Instant now) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const Entry& e) { return age(e.reported_at, now) >= kThrottleLife; });
  bool listed = std::any_of(entries_.begin(), entries_.end(),
                            [&](const Entry& e) { return e.host == host; });
  // A refusal leaves `reported_at` alone, so repeats do not prolong the silence: admitted at 0 s,
  // refused at 3 s, admitted again at 5 s if there is room.
  if (listed || entries_.size() >= kMaxThrottle) return false;
  entries_.push_back({host, now});
  return true;
}

std::size_t AnnouncedPeers::live_at(const IpAddr& here, Instant now,
                                    const std::string* except) const {
  std::size_t n = 0;
  for (const auto& [key, e] : entries_) {
    if (except && key == *except) continue;
    if (e.addr == here && age(e.seen_at, now) < kPeerFresh) ++n;
  }
  return n;
}

bool AnnouncedPeers::decide(const std::string& id, const IpAddr& here, Instant now) {
  auto it = entries_.find(id);
  if (it != entries_.end() && it->second.addr != here) {
    // An id that is live at one address is not taken from another, and a move may not make a
    // third live id at the new address.
    if (age(it->second.seen_at, now) < kPeerFresh) return false;
    if (live_at(here, now, &id) >= 2) return false;
    it->second.addr = here;
    // A moved id is emitted at once; its last emission from the old address must not hold it back
    // for a second.
    it->second.last_emitted_at.reset();
  }
  if (it != entries_.end()) {
    Entry& e = it->second;
    e.seen_at = now;
    if (e.last_emitted_at && age(*e.last_emitted_at, now) < std::chrono::seconds(1)) return false;
    e.last_emitted_at = now;
    return true;
  }
  if (entries_.size() >= kMaxAnnounced || live_at(here, now, nullptr) >= 2) {
    // live_at already ignores stale ids, so this purge can only help against the total cap.
    std::erase_if(entries_, [&](const auto& kv) { return age(kv.second.seen_at, now) >= kPeerFresh; });
    if (entries_.size() >= kMaxAnnounced || live_at(here, now, nullptr) >= 2) return false;
  }
  entries_.emplace(id, Entry{now, now, here});
  return true;
}

std::optional<std::uint64_t> LanTables::reserve_pending_slot() {
  return pending_slots.reserve(pending_count.load(), next_reservation_id, Clock::now());
}

void LanTables::release_pending_slot(std::uint64_t id) { pending_slots.release(id); }

std::optional<std::string> LanTables::known_peer_name(const IpAddr& addr, Instant now) {
  return peer_names.known(addr, now);
}

}  // namespace cvl::lan
