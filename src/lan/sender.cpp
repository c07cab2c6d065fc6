// The sender: one connection per image, the frame, and the peer's one-byte answer.
#include <sys/socket.h>

#include <cerrno>

#include "capture/data_url.hpp"
#include "lan/protocol.hpp"
#include "lan/service.hpp"

namespace cvl::lan {

namespace {
constexpr auto kConnectLimit = std::chrono::seconds(8);
constexpr auto kIoLimit = std::chrono::milliseconds(20000);
}  // namespace

// Waits for the single reply byte. A missing answer is kept apart from a refusal, because the
// image may or may not have arrived.
Status read_lan_reply(int fd) {
  std::uint8_t code = 0;
  for (;;) {
    ssize_t n = ::recv(fd, &code, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return fail(std::string(kUnconfirmedText));  // closed, timed out or failed
    break;
  }
  if (code == kReplyAccepted) return ok();
  if (code == kReplyBusy) return fail(std::string(kBusyText));
  // A code other than accepted or busy counts as a rejection, unknown ones included.
  return fail(std::string(kRejectedText));
}

// Sends one image over its own connection and returns the peer's verdict. The data URL is decoded
// first, so a bad one fails without contacting the peer. The connection closes on each way out,
// since conn owns it.
Status lan_send_blocking(const SendRequest& req) {
  auto png = CVL_TRY(capture::decode_png_data_url(req.data_url));
  const std::string where = req.host + ":" + std::to_string(req.port);
  auto addr = parse_socket_address(where);
  if (!addr) return fail("dirección inválida: " + where);
  auto conn = connect_with_deadline(*addr, kConnectLimit);
  if (!conn) return fail("no se pudo conectar con " + where + ": " + conn.error());
  CVL_TRY_VOID(set_timeout(conn->get(), SO_SNDTIMEO, kIoLimit));
  CVL_TRY_VOID(set_timeout(conn->get(), SO_RCVTIMEO, kIoLimit));

  std::string header = build_transfer_header(req.filename, req.name, png.size());
  // The receiver refuses longer headers, so this fails before a byte is sent.
  if (header.size() > kMaxHeaderBytes) return fail(std::string(kHeaderTooBigText));
  // Magic, length and header go out as one buffer: a 100-byte header makes 108 bytes. The length
  // covers the header alone; the image size travels inside it.
  std::string head(kMagic, 4);
  std::uint8_t len[4];
  write_be32(len, static_cast<std::uint32_t>(header.size()));
  head.append(reinterpret_cast<const char*>(len), 4);
  head += header;
  CVL_TRY_VOID(send_all(conn->get(), head));
  CVL_TRY_VOID(send_all(conn->get(), png));
  return read_lan_reply(conn->get());
}

}  // namespace cvl::lan
