#pragma once
// "image.encodePng": the page posts a finished picture's RGBA pixels as the body of a facility
// call (shell/body_call.hpp) with {width, height}, and gets back a PNG data URL made by the
// core's parallel encoder on a worker thread. The page is less trusted than the core: the size
// is checked, and the body's length fixed by it, before anything is read or allocated.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/image.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"
#include "shell/facility.hpp"

namespace cvl::capture {

inline constexpr const char* kEncodePngOp = "image.encodePng";

// The number of pixel bytes the arguments ({width, height}) describe, or the refusal text.
Result<std::size_t> encode_body_length(const Json& args);

// The image the arguments and the body make, or the refusal text.
Result<RgbaImage> encode_request_image(const Json& args, std::vector<std::uint8_t> pixels);

std::shared_ptr<shell::Facility> make_encode_facility(Runtime& runtime);

}  // namespace cvl::capture
