#include "capture/encode_facility.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "capture/data_url.hpp"
#include "png_reader.hpp"

namespace cvl::capture {
namespace {

Json size(Json width, Json height) { return Json{{"width", std::move(width)}, {"height", std::move(height)}}; }

// Answers the facility's one reply, waiting at most a few seconds for its worker.
Result<Json> call(shell::Facility& f, const Json& args, std::vector<std::uint8_t> body) {
  std::promise<Result<Json>> answer;
  auto future = answer.get_future();
  f.call_with_body("main", kEncodePngOp, args, std::move(body),
                   [&answer](Result<Json> r) { answer.set_value(std::move(r)); });
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return fail("no answer");
  return future.get();
}

// The body's length is fixed by the size before the shell reads a byte of it; a size out of
// bounds is refused before anything is allocated.
TEST(EncodeFacility, BodyLengthFollowsOnlyACheckedSize) {
  struct Case {
    const char* name;
    Json args;
    Result<std::size_t> expected;
  } cases[] = {
      {"one pixel", size(1, 1), 4},
      {"4K", size(3840, 2160), std::size_t{3840} * 2160 * 4},
      {"odd sides", size(3, 5), 60},
      {"not an object", Json::array({2, 2}), fail("argumentos inválidos para image.encodePng")},
      {"no width", Json{{"height", 2}}, fail("argumentos inválidos para image.encodePng: width")},
      {"width as text", size("2", 2), fail("argumentos inválidos para image.encodePng: width")},
      {"negative height", size(2, -2), fail("argumentos inválidos para image.encodePng: height")},
      {"fractional width", size(2.5, 2), fail("argumentos inválidos para image.encodePng: width")},
      {"zero width", size(0, 2), fail("imagen fuera de los límites")},
      {"side over the limit", size(40'001, 1), fail("imagen fuera de los límites")},
      {"area over the limit", size(40'000, 40'000), fail("imagen fuera de los límites")},
      // Read from text (as the shell reads the query), a number past 64 bits is not an integer.
      {"huge side from text", Json::parse(R"({"width":18446744073709551617,"height":1})"),
       fail("argumentos inválidos para image.encodePng: width")},
  };
  ManualMainLoop loop;
  Runtime runtime(loop);
  auto f = make_encode_facility(runtime);
  EXPECT_TRUE(f->handles("image.encodePng"));
  EXPECT_FALSE(f->handles("image.fromRgba"));
  for (const auto& c : cases) {
    EXPECT_EQ(encode_body_length(c.args), c.expected) << c.name;
    EXPECT_EQ(f->body_length(kEncodePngOp, c.args), c.expected) << c.name;
  }
}

TEST(EncodeFacility, RefusesPixelsThatDoNotMatchTheSize) {
  struct Case {
    const char* name;
    Json args;
    std::size_t bytes;
    const char* error;
  } cases[] = {
      {"one byte short", size(2, 2), 15, "los píxeles no coinciden con el tamaño de la imagen"},
      {"one byte over", size(2, 2), 17, "los píxeles no coinciden con el tamaño de la imagen"},
      {"rows of another width", size(4, 1), 8, "los píxeles no coinciden con el tamaño de la imagen"},
      {"no pixels", size(1, 1), 0, "los píxeles no coinciden con el tamaño de la imagen"},
      {"bad size", size(0, 1), 0, "imagen fuera de los límites"},
  };
  ManualMainLoop loop;
  Runtime runtime(loop);
  auto f = make_encode_facility(runtime);
  for (const auto& c : cases) {
    auto r = call(*f, c.args, std::vector<std::uint8_t>(c.bytes, 7));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  // The message route carries text only: pixels never come that way.
  std::promise<Result<Json>> answer;
  f->call("main", kEncodePngOp, size(1, 1), [&answer](Result<Json> r) { answer.set_value(std::move(r)); });
  auto r = answer.get_future().get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "image.encodePng: los píxeles van como datos de la petición");
}

// The answer decodes, with an independent decoder, to exactly the pixels handed in: alpha and
// odd sizes included, and a picture large enough to be cut into many strips.
TEST(EncodeFacility, AnswersPngDataUrlOfTheSamePixels) {
  ManualMainLoop loop;
  Runtime runtime(loop);
  auto f = make_encode_facility(runtime);
  for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {3, 5}, {1920, 1080}}) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    for (std::size_t i = 0; i < px.size() / 4; i += 3) px[i * 4 + 3] = 0;  // transparent pixels keep colour
    auto r = call(*f, size(w, h), px);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->is_string());
    const auto& url = r->get_ref<const std::string&>();
    EXPECT_TRUE(url.starts_with(kPngDataUrlPrefix));
    auto png = decode_png_data_url(url);
    ASSERT_TRUE(png) << png.error();
    std::string error;
    auto decoded = test::libpng_decode(*png, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->image.width, w);
    EXPECT_EQ(decoded->image.height, h);
    EXPECT_TRUE(decoded->image.pixels == px) << w << "x" << h;
  }
}

}  // namespace
}  // namespace cvl::capture
