#pragma once
// The system clipboard (the X CLIPBOARD selection through GTK). Main thread only: the calls
// here never wait for another program.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/shell_api.hpp"

namespace cvl::shell::clipboard {

// UTF-8 text, under GTK's text targets.
Status set_text(const std::string& text);

// PNG bytes offered as image/png and handed out as they are at every paste: no decoding or
// encoding happens when another program asks for them.
Status offer_png(std::vector<std::uint8_t> png);

// Biggest image accepted from another program (encoded bytes).
inline constexpr std::size_t kMaxImageBytes = 256u << 20;

// Asks the clipboard's owner for its image: image/png when offered, else its first image type.
// `done` runs later on the main thread with the image, nothing when no image is offered, or
// the failure.
void request_image(std::function<void(Result<std::optional<ClipboardImage>>)> done);

}  // namespace cvl::shell::clipboard
