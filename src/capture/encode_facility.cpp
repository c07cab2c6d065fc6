#include "capture/encode_facility.hpp"

#include <string>

#include "capture/data_url.hpp"
#include "imaging/decode.hpp"

namespace cvl::capture {
namespace {

// The same bounds every decoded picture meets, so whatever the page composites can be encoded
// and read back.
Result<std::uint32_t> side(const Json& args, const char* name) {
  const auto it = args.find(name);
  // Whole numbers only; a literal built in code is signed, one read from text unsigned.
  if (it == args.end() || !it->is_number_integer() || (!it->is_number_unsigned() &&
                                                       it->get<std::int64_t>() < 0)) {
    return fail(std::string("argumentos inválidos para image.encodePng: ") + name);
  }
  const auto v = it->get<std::uint64_t>();
  if (v == 0 || v > imaging::kMaxSide) return fail("imagen fuera de los límites");
  return static_cast<std::uint32_t>(v);
}

struct Size {
  std::uint32_t width, height;
};

Result<Size> request_size(const Json& args) {
  if (!args.is_object()) return fail("argumentos inválidos para image.encodePng");
  const std::uint32_t width = CVL_TRY(side(args, "width"));
  const std::uint32_t height = CVL_TRY(side(args, "height"));
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > imaging::kMaxPixels || pixels * 4 > imaging::kMaxBytes) return fail("imagen fuera de los límites");
  return Size{width, height};
}

class EncodeFacility final : public shell::Facility {
 public:
  explicit EncodeFacility(Runtime& runtime) : runtime_(runtime) {}

  bool handles(std::string_view op) const override { return op == kEncodePngOp; }

  // The pixels are bytes: the message route, which carries JSON text only, cannot bring them.
  void call(const std::string&, const std::string&, const Json&, shell::FacilityDone done) override {
    done(fail("image.encodePng: los píxeles van como datos de la petición"));
  }

  Result<std::size_t> body_length(std::string_view, const Json& args) const override {
    return encode_body_length(args);
  }

  void call_with_body(const std::string&, const std::string&, const Json& args, std::vector<std::uint8_t> body,
                      shell::FacilityDone done) override {
    auto image = encode_request_image(args, std::move(body));
    if (!image) return done(fail(image.error()));
    // Encoding uses every core for tens of milliseconds: never on the main loop.
    runtime_.spawn_blocking([image = std::move(*image), done = std::move(done)] {
      auto url = encode_png_data_url(image);
      done(url ? Result<Json>(Json(std::move(*url))) : Result<Json>(fail(url.error())));
    });
  }

 private:
  Runtime& runtime_;
};

}  // namespace

Result<std::size_t> encode_body_length(const Json& args) {
  const Size size = CVL_TRY(request_size(args));
  return std::size_t{size.width} * size.height * 4;
}

Result<RgbaImage> encode_request_image(const Json& args, std::vector<std::uint8_t> pixels) {
  const Size size = CVL_TRY(request_size(args));
  if (pixels.size() != std::size_t{size.width} * size.height * 4) {
    return fail("los píxeles no coinciden con el tamaño de la imagen");
  }
  return RgbaImage{size.width, size.height, std::move(pixels)};
}

std::shared_ptr<shell::Facility> make_encode_facility(Runtime& runtime) {
  return std::make_shared<EncodeFacility>(runtime);
}

}  // namespace cvl::capture
