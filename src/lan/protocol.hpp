#pragma once
// The LAN wire formats: discovery datagrams, the transfer frame and its header, the reply
// byte, and the pure rules around them. No sockets here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::lan {

inline constexpr std::uint16_t kDefaultLanPort = 49737;
inline constexpr std::uint16_t kDevLanPort = 49736;
inline constexpr char kMagic[4] = {'C', 'R', 'V', 'L'};
inline constexpr std::uint32_t kMaxHeaderBytes = 8192;
inline constexpr std::uint64_t kMaxImageBytes = 25ull * 1024 * 1024;
inline constexpr std::size_t kMaxWaitingImages = 4;
inline constexpr std::size_t kMaxConnections = 8;
inline constexpr std::size_t kDatagramBuffer = 2048;

inline constexpr std::uint8_t kReplyRejected = 0;
inline constexpr std::uint8_t kReplyAccepted = 1;
inline constexpr std::uint8_t kReplyBusy = 2;

inline constexpr std::string_view kDefaultPeerName = "Equipo";
inline constexpr std::string_view kDefaultFileName = "captura.png";

// Texts of the receiver.
inline constexpr std::string_view kBadHeaderText = "header inválido";
inline constexpr std::string_view kNotImageText = "lo recibido no es una imagen";
inline constexpr std::string_view kRunEndedText = "la sesión de recepción terminó";
inline constexpr std::string_view kDeadlineText = "la transferencia superó el tiempo máximo";
inline constexpr std::string_view kCutText = "la conexión se cortó antes de recibir la imagen";
// Texts of the sender.
inline constexpr std::string_view kHeaderTooBigText = "header demasiado grande";
inline constexpr std::string_view kBusyText =
    "el receptor ya tiene varias imágenes esperando que las acepten. Probá de nuevo en un momento.";
inline constexpr std::string_view kRejectedText =
    "el receptor rechazó el envío (no es una imagen válida o supera el límite)";
inline constexpr std::string_view kUnconfirmedText =
    "no pude confirmar la entrega: el receptor cortó sin responder. La imagen puede no haber "
    "llegado; probá de nuevo.";

// "tamaño inválido o supera el límite (25 MB)"
std::string bad_size_text();

// 49736 when the application identifier is at least 4 bytes long and ends with ".dev".
std::uint16_t lan_port_for(std::string_view identifier);

// Process id, "-", nanoseconds since 1970 (0 before it) in decimal.
std::string make_instance_id();

// {"id":..,"name":..,"t":..,"v":1}, compact, keys in byte order.
std::string build_lan_datagram(std::string_view t, std::string_view id, std::string_view name);

struct Datagram {
  std::string id;
  std::string name;            // "Equipo" when absent or not a string
  std::optional<std::string> t;  // absent when missing or not a string
};
// The fields a receiver reads; nothing when the bytes are not a JSON object with a non-empty
// string `id`.
std::optional<Datagram> parse_lan_datagram(std::string_view bytes);

// Last path component (after "/" or "\"), trimmed; "captura.png" for "", "." and "..".
std::string sanitize_lan_filename(std::string_view name);

// PNG, JPEG, GIF, BMP or WebP by their first bytes.
bool sniff_image_kind(std::span<const std::uint8_t> bytes);

// The JSON reader's text: its message, " at line {line} column {column}".
std::string json_error_text(const nlohmann::json::parse_error& e, std::string_view input);
Result<Json> parse_header_json(std::string_view bytes);

struct HeaderFields {
  std::uint64_t size = 0;
  std::string name;
  std::string filename;  // sanitised
};
// Size rule: a non-negative JSON integer from 1 to 25 MiB; anything else (a header that is not
// an object included) answers nothing.
std::optional<std::uint64_t> header_size(const Json& header);
std::optional<HeaderFields> read_header_fields(const Json& header);

// {"filename","name","size","v":1} in that order, compact; the filename sanitised.
std::string build_transfer_header(std::string_view filename, std::string_view name,
                                  std::uint64_t size);

// Big-endian unsigned 32-bit.
std::uint32_t read_be32(const std::uint8_t* p);
void write_be32(std::uint8_t* p, std::uint32_t v);

}  // namespace cvl::lan
