// The receiver: accepts transfers, checks the frame strictly, decodes the image within limits
// and hands it to the pages, answering the peer with one reply byte.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "capture/data_url.hpp"
#include "core/diag.hpp"
#include "imaging/decode.hpp"
#include "lan/protocol.hpp"
#include "lan/service.hpp"
#include "lan/tables.hpp"

namespace cvl::lan {

namespace {

// The listener does not block, so this pause is also the polling interval: a waiting connection or
// a stale run is noticed within about 200 ms.
constexpr auto kAcceptPause = std::chrono::milliseconds(200);
constexpr auto kTransferLimit = std::chrono::seconds(60);
// A shorter limit for the first four bytes, so that a connection that sends nothing does not hold
// one of the few places for the whole transfer limit.
constexpr auto kGreetingLimit = std::chrono::seconds(10);
constexpr auto kDecodeLimit = std::chrono::seconds(15);
// Upper bound of a single recv. The buffer grows with what has arrived, so a peer cannot make a
// large allocation merely by announcing a large size.
constexpr std::size_t kPiece = 65536;

// How a connection ended. The kind and text matter only when accepted is false, since an accepted
// transfer is not reported as an error.
struct Outcome {
  LanErrorKind kind = LanErrorKind::Silent;
  std::string text;
  bool accepted = false;
};

Outcome end_as(LanErrorKind kind, std::string text = {}) { return {kind, std::move(text), false}; }

void send_reply(int fd, std::uint8_t code) {
  // A peer that already left is no concern of ours; MSG_NOSIGNAL keeps it from being one.
  [[maybe_unused]] auto n = ::send(fd, &code, 1, MSG_NOSIGNAL);
}

// Takes one connection through the frame in wire order: magic, header length, header, image. It
// leaves closing the socket and reporting the outcome to its caller. Failures of reading or header
// parsing end without a reply byte; the peer gets one from the size check onwards, when the frame
// could be understood but is refused, or when the image is accepted.
Outcome serve(int fd, const IpAddr& peer, const std::string& host, const Run& run) {
  using enum LanErrorKind;
  if (auto r = set_blocking(fd, true); !r) return end_as(Failed, r.error());
  // The one-second receive timeout is what lets read_exact_until look at the run and its deadline
  // again while the peer is quiet.
  if (auto r = set_timeout(fd, SO_RCVTIMEO, std::chrono::milliseconds(1000)); !r) {
    return end_as(Failed, r.error());
  }
  if (auto r = set_timeout(fd, SO_SNDTIMEO, std::chrono::milliseconds(20000)); !r) {
    return end_as(Failed, r.error());
  }
  const auto start = Clock::now();
  const auto transfer_deadline = start + kTransferLimit;
  const auto greeting_deadline = std::min(transfer_deadline, start + kGreetingLimit);

  auto magic = read_exact_until(fd, 4, greeting_deadline, run);
  // Whatever does not greet with the right bytes, or fails while doing so, is only noted in the
  // diagnostics and raises no event for the user.
  if (!magic || !std::equal(magic->begin(), magic->end(), kMagic)) return end_as(Silent);

  auto len_bytes = read_exact_until(fd, 4, transfer_deadline, run);
  if (!len_bytes) return end_as(Failed, len_bytes.error());
  std::uint32_t header_len = read_be32(len_bytes->data());
  // The length is bounded before the header is read, so at most 8192 bytes are collected for it.
  if (header_len == 0 || header_len > kMaxHeaderBytes) {
    return end_as(Failed, std::string(kBadHeaderText));
  }

  auto header_bytes = read_exact_until(fd, header_len, transfer_deadline, run);
  if (!header_bytes) return end_as(Failed, header_bytes.error());
  auto header = parse_header_json(
      std::string_view(reinterpret_cast<const char*>(header_bytes->data()), header_bytes->size()));
  if (!header) return end_as(Failed, header.error());

  auto fields = read_header_fields(*header);
  if (!fields) {
    send_reply(fd, kReplyRejected);
    return end_as(NotImage, bad_size_text());
  }

  auto image_bytes = read_exact_until(fd, fields->size, transfer_deadline, run);
  if (!image_bytes) return end_as(Failed, image_bytes.error());
  // The decode time starts once the image is complete and includes waiting for the gate, but it
  // cannot outlast the transfer. An image complete after 50 seconds has until second 60, not 65.
  const auto decode_deadline = std::min(transfer_deadline, Clock::now() + kDecodeLimit);

  if (!sniff_image_kind(*image_bytes)) {
    send_reply(fd, kReplyRejected);
    return end_as(NotImage, std::string(kNotImageText));
  }

  std::string data_url;
  {
    // One received image is decoded at a time.
    std::unique_lock gate(run.tables->decode_gate);
    // Checked after taking the lock, because waiting behind other images may have used up the
    // time.
    if (Clock::now() >= decode_deadline) {
      // The gate is released before replying, so a peer that is slow to take the byte does not
      // hold up other decodes.
      gate.unlock();
      send_reply(fd, kReplyRejected);
      return end_as(Late);
    }
    auto image = imaging::decode_image_limited(*image_bytes);
    if (!image) {
      gate.unlock();
      send_reply(fd, kReplyRejected);
      return end_as(NotImage, image.error());
    }
    // The received bytes are no longer needed once decoded; freeing them here lowers the peak
    // memory while the PNG is encoded.
    image_bytes->clear();
    image_bytes->shrink_to_fit();
    auto url = capture::encode_png_data_url(*image);
    if (!url) return end_as(Failed, url.error());
    data_url = std::move(*url);
  }
  // Decoding and encoding are not interrupted, so time spent in them is only noticed here.
  if (Clock::now() >= decode_deadline) {
    send_reply(fd, kReplyRejected);
    return end_as(Late);
  }
  // The run may have been stopped during the decode; its image is then dropped before it takes a
  // pending slot.
  if (!run.current()) return end_as(Silent);

  auto slot = run.tables->reserve_pending_slot();
  if (!slot) {
    send_reply(fd, kReplyBusy);
    return end_as(Busy);
  }
  auto known = run.tables->known_peer_name(peer, Clock::now());
  Json event = {
      {"from", fields->name},
      {"host", host},
      {"knownName", known ? Json(*known) : Json(nullptr)},
      {"filename", fields->filename},
      {"dataUrl", std::move(data_url)},
      {"size", fields->size},
      {"reservationId", *slot},
  };
  // The peer hears "accepted" only after emit has reported no error. On failure the slot must be
  // given back here, or it would stay taken by an image that was not handed over.
  if (auto sent = run.hub->emit("lan-incoming", event); !sent) {
    run.tables->release_pending_slot(*slot);
    send_reply(fd, kReplyRejected);
    return end_as(Failed, sent.error());
  }
  send_reply(fd, kReplyAccepted);
  return {Silent, {}, true};
}

void handle_lan_connection(const Run& run, Fd conn, IpAddr peer, std::string host) {
  // The connection's place among the 8 is given back however this ends.
  struct Place {
    LanTables& tables;
    ~Place() { --tables.connection_count; }
  } place{*run.tables};
  Outcome o;
  try {
    o = serve(conn.get(), peer, host, run);
  } catch (const std::exception& e) {
    o = end_as(LanErrorKind::Failed, e.what());
  }
  // The socket is closed before reporting, so the peer does not wait for the event to be sent. The
  // place is still held until this function returns.
  conn.reset();
  if (!o.accepted) report_lan_error(run, host, o.kind, o.text);
}

// Raises the count only if it is still below the limit. A failed exchange reloads cur, so the
// limit is tested again against the fresh value; separate test and increment steps would let two
// threads both take the last place.
bool take_connection_place(LanTables& tables) {
  auto& count = tables.connection_count;
  std::size_t cur = count.load();
  while (cur < kMaxConnections) {
    if (count.compare_exchange_weak(cur, cur + 1)) return true;
  }
  return false;
}

}  // namespace

std::string_view kind_name(LanErrorKind kind) {
  switch (kind) {
    case LanErrorKind::Silent: return "silent";
    case LanErrorKind::NotImage: return "notImage";
    case LanErrorKind::Busy: return "busy";
    case LanErrorKind::Late: return "late";
    case LanErrorKind::Failed: return "failed";
  }
  return "failed";
}

// Silent outcomes only reach the diagnostics. The others are logged each time while the run is
// current, but the event to the windows also has to pass a throttle keyed by host, so a peer that
// keeps failing does not flood the user.
void report_lan_error(const Run& run, const std::string& host, LanErrorKind kind,
                      const std::string& error) {
  if (kind == LanErrorKind::Silent) {
    diag("[lan] conexión de " + host + " descartada en silencio");
    return;
  }
  if (!run.current()) return;  // a stopped service leaves no trace with the user
  bool carries_text = kind == LanErrorKind::NotImage || kind == LanErrorKind::Failed;
  // Busy and late carry no text; for them the kind alone tells the windows what happened.
  std::string text = carries_text ? error : std::string();
  diag("[lan] " + host + ": " + std::string(kind_name(kind)) + " " + text);
  if (!run.tables->error_throttle.admit(host, Clock::now())) return;
  Json event = {{"host", host}, {"kind", std::string(kind_name(kind))}, {"error", text}};
  (void)run.hub->emit("lan-error", event);
}

// Loops over recv until n bytes are in, testing the run and the deadline before each call. A
// blocked recv is not cut short, so the deadline can be overrun by up to the socket's receive
// timeout. Asking for 0 bytes succeeds at once, without either test.
Result<std::vector<std::uint8_t>> read_exact_until(int fd, std::size_t n, Instant deadline,
                                                   const Run& run) {
  std::vector<std::uint8_t> buf;
  if (n == 0) return buf;
  std::size_t got = 0;
  while (got < n) {
    if (!run.current()) return fail(std::string(kRunEndedText));
    if (Clock::now() >= deadline) return fail(std::string(kDeadlineText));
    std::size_t want = std::min(n - got, kPiece);
    // With n at 300000 and full reads, the capacity goes 65536, 131072, 262144 and then 300000,
    // not 524288.
    if (got + want > buf.capacity()) {
      // Grow geometrically, but never past what the frame announced.
      buf.reserve(std::min(n, std::max(buf.capacity() * 2, got + want)));
    }
    // Makes room for the next read. After a short read the unused tail is overwritten, because the
    // next size is computed from got and not from the buffer's size.
    buf.resize(got + want);
    ssize_t r = ::recv(fd, buf.data() + got, want, 0);
    if (r < 0) {
      // The receive timeout shows up as EAGAIN, so an idle second or a signal only leads back to
      // the two tests above.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      if (errno == ESHUTDOWN) return fail(std::string(kCutText));
      return fail(last_os_error());
    }
    if (r == 0) return fail(std::string(kCutText));
    got += static_cast<std::size_t>(r);
  }
  buf.resize(got);
  return buf;
}

void lan_accept_loop(Run run, Fd listener) {
  while (run.current()) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int c = ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    // Covers both real errors and the ordinary case of no connection waiting; the pause keeps
    // either from spinning.
    if (c < 0) {
      std::this_thread::sleep_for(kAcceptPause);
      continue;
    }
    Fd conn(c);
    IpAddr peer = IpAddr::from(ss);
    std::string host = peer.text();
    // The place is taken before the thread starts, so the limit also counts connections whose
    // thread has not run yet. From then on the handler gives it back, or the branch below if no
    // thread could be started.
    if (!take_connection_place(*run.tables)) {
      conn.reset();  // closed at once, no reply byte
      report_lan_error(run, host, LanErrorKind::Busy, {});
      continue;
    }
    auto started = spawn_run_thread(run, [run, conn = std::move(conn), peer, host]() mutable {
      handle_lan_connection(run, std::move(conn), peer, host);
    });
    if (!started) {
      // The body (and with it the connection) is gone; give the place back.
      --run.tables->connection_count;
      report_lan_error(run, host, LanErrorKind::Failed, started.error());
    }
  }
  // The listener closes here, as the run's accept thread ends.
}

}  // namespace cvl::lan
