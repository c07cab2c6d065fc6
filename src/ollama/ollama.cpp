/*
 * Speaks to an Ollama server over HTTP in two ways: a POST to /api/generate has a model describe a
 * PNG, and a GET of /api/tags lists the models. Both build their address with
 * normalize_ollama_host, send through the shared HTTP client under a time and body limit, and
 * check the nesting depth before parsing. The description ends in collapse_repeated_lines and
 * reports trouble as a failed Result, while the listing passes through models_from_tags and
 * sort_ollama_models and reports trouble inside the record it returns.
 */
#include "ollama/ollama.hpp"

#include "core/json_limits.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "http/client.hpp"
#include "http/text.hpp"
#include "http/url.hpp"

namespace cvl::ollama {
namespace {

constexpr std::string_view kPngPrefix = "data:image/png;base64,";
constexpr std::string_view kRepeatNotice =
    "\u2026 (el modelo repiti\u00f3 la l\u00ednea anterior muchas veces; salida recortada)";

// Looked up as substrings of the lower-cased model name, so each entry must be lower case. A short
// entry reaches far: "ocr" also matches a name such as "my-ocr:7b".
constexpr std::string_view kVisionMarkers[] = {
    "llava",     "vision",   "moondream", "minicpm-v", "bakllava",     "llama3.2-vision",
    "qwen2-vl",  "qwen2.5-vl", "qwen3-vl", "cogvlm",   "glm-4v",       "glm-ocr",
    "internvl",  "gemma3",   "pixtral",   "ocr",       "got-ocr",      "dots.ocr",
    "deepseek-vl", "smolvlm", "mistral-small3"};
constexpr std::string_view kFamilyMarkers[] = {"clip", "mllama", "vision"};

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string lower_name(std::string_view s) { return http::to_lower_full(s); }

// Null stands for NaN, the infinities and whatever would round to infinity, since JSON has no way
// to write them.
Json temperature_value(double t) {
  // The server reads a 32-bit float: the value is rounded to one and widened back, so 0.7 is
  // sent as 0.699999988079071. Beyond the float range (after rounding) it becomes null.
  constexpr double kOverflow = 0x1.ffffffp127;  // half an ulp above the largest float
  // The comparison includes kOverflow itself: a value exactly halfway rounds to even, which here
  // means up to infinity.
  if (std::isnan(t) || std::fabs(t) >= kOverflow) return nullptr;
  // What lies between the largest float and kOverflow rounds back to the largest float. It is set
  // by hand because converting a double outside the float range is undefined in C++.
  if (std::fabs(t) > std::numeric_limits<float>::max()) {
    return static_cast<double>(std::copysign(std::numeric_limits<float>::max(), t));
  }
  return static_cast<double>(static_cast<float>(t));
}

}  // namespace

std::string normalize_ollama_host(const std::optional<std::string>& host) {
  std::string h = host ? std::string(http::trim_ws(*host)) : std::string();
  if (h.empty()) h = "http://localhost:11434";
  while (!h.empty() && h.back() == '/') h.pop_back();
  if (h.find("://") == std::string::npos) h = "http://" + h;
  return h;
}

bool is_loopback_host(std::string_view host) {
  // An IPv6 host stands in brackets in a URL, and inet_pton takes it only without them.
  if (host.starts_with('[')) host.remove_prefix(1);
  if (host.ends_with(']')) host.remove_suffix(1);
  std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&v6);
  }
  // Neither kind of address, so it is compared as a name; no DNS lookup takes place.
  const std::string lower = lower_ascii(h);
  return lower == "localhost" || lower.ends_with(".localhost");
}

// Splits into lines, then copies them while counting repeats of the last reference line. Five
// lines "x" give three "x" and one notice: the first sets the reference, counts 1 and 2 are kept,
// 3 writes the notice, 4 writes nothing. CRLF comes out as LF, and a final line break is dropped.
std::string collapse_repeated_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  std::string out;
  bool first = true;
  auto keep = [&](std::string_view line) {
    // A flag rather than a test for empty output: when the first line is empty, the second still
    // needs its separator.
    if (!first) out += '\n';
    out += line;
    first = false;
  };
  std::optional<std::string_view> reference;
  int count = 0;
  for (auto line : lines) {
    // Blank lines take the other branch, so runs of them stay whole, and each one resets the
    // reference: "x", "", "x" holds no repeat.
    if (reference && line == *reference && !http::is_blank(line)) {
      ++count;
      if (count <= 2) {
        keep(line);
      } else if (count == 3) {
        keep(kRepeatNotice);
      }
    } else {
      keep(line);
      reference = line;
      count = 0;
    }
  }
  return out;
}

// A guess from names alone: one marker in the model name or in one of its families is enough, and
// the server is not asked.
bool model_supports_vision(std::string_view name, const std::vector<std::string>& families) {
  const std::string n = lower_name(name);
  for (auto m : kVisionMarkers) {
    if (n.find(m) != std::string::npos) return true;
  }
  for (const auto& f : families) {
    const std::string lf = lower_name(f);
    for (auto m : kFamilyMarkers) {
      if (lf.find(m) != std::string::npos) return true;
    }
  }
  return false;
}

void sort_ollama_models(std::vector<OllamaModel>& models) {
  std::stable_sort(models.begin(), models.end(), [](const OllamaModel& a, const OllamaModel& b) {
    if (a.supports_vision != b.supports_vision) return a.supports_vision;
    return a.name < b.name;
  });
}

std::vector<OllamaModel> models_from_tags(const Json& tags) {
  std::vector<OllamaModel> out;
  if (!tags.is_object()) return out;
  auto it = tags.find("models");
  if (it == tags.end() || !it->is_array()) return out;
  // An entry yields a model even when it is malformed: fields that are absent or of the wrong type
  // keep their defaults, an empty name, size 0 and no families.
  for (const auto& entry : *it) {
    OllamaModel m;
    if (entry.is_object()) {
      if (auto n = entry.find("name"); n != entry.end() && n->is_string()) {
        m.name = n->get<std::string>();
      }
      if (auto s = entry.find("size"); s != entry.end()) {
        // The parser stores non-negative integers as unsigned; the signed case serves values built
        // in code. Negative or fractional sizes leave 0.
        if (s->is_number_unsigned()) {
          m.size = s->get<std::uint64_t>();
        } else if (s->is_number_integer() && s->get<std::int64_t>() >= 0) {
          m.size = static_cast<std::uint64_t>(s->get<std::int64_t>());
        }
      }
      if (auto d = entry.find("details"); d != entry.end() && d->is_object()) {
        if (auto f = d->find("families"); f != d->end() && f->is_array()) {
          for (const auto& fam : *f) {
            if (fam.is_string()) m.families.push_back(fam.get<std::string>());
          }
        }
      }
    }
    // Must come after name and families are read, as both decide it.
    m.supports_vision = model_supports_vision(m.name, m.families);
    out.push_back(std::move(m));
  }
  return out;
}

std::string describe_request_body(const std::string& model, const std::string& prompt,
                                  std::string_view image_base64,
                                  std::optional<double> temperature) {
  Json options = {{"num_predict", 2048}};
  // Left out when not given, so the server applies its own default.
  if (temperature) options["temperature"] = temperature_value(*temperature);
  Json body = {{"images", Json::array({std::string(image_base64)})},
               {"model", model},
               {"options", std::move(options)},
               {"prompt", prompt},
               {"stream", false}};
  // The replace handler turns invalid UTF-8 in the prompt or model into U+FFFD; the default
  // handler would throw.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Sends one request and waits for the whole answer, up to three minutes. Failures are sorted by
// stage: bad image URL, no contact, answer too long, error named by the server, and last an answer
// of unexpected form.
Result<std::string> ollama_describe(const DescribeArgs& args) {
  const std::string host = normalize_ollama_host(args.host);
  if (args.data_url.size() <= 21 || !args.data_url.starts_with(kPngPrefix)) {
    return fail("data URL PNG inv\u00e1lida");
  }
  http::Request req;
  req.method = "POST";
  req.url = host + "/api/generate";
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = describe_request_body(args.model, args.prompt,
                                   std::string_view(args.data_url).substr(kPngPrefix.size()),
                                   args.temperature);
  req.timeout = std::chrono::seconds(180);
  req.body_limit = kDescribeBodyLimit;

  auto resp = http::shared_http_client().send(req);
  if (!resp) return fail("No se pudo contactar a Ollama: " + resp.error());
  if (resp->body.truncated) return fail("la respuesta de Ollama supera 4 MB y se cort\u00f3");

  const std::string& text = resp->body.text;
  // A server's answer is outside input: values nested without bound would overflow the stack
  // when copied or written back out, so such answers count as not JSON.
  Json parsed = json_depth_within(text) ? Json::parse(text, nullptr, false)
                                        : Json(Json::value_t::discarded);
  // Text that is too deep or not JSON is a discarded value here, which is no object, so it falls
  // through to the last failure.
  if (parsed.is_object()) {
    // Looked at before the HTTP status, so the server's own message wins over the generic one,
    // even with a 2xx status.
    if (auto e = parsed.find("error"); e != parsed.end()) {
      if (e->is_string()) return fail("Ollama: " + e->get<std::string>());
      if (e->is_object()) {
        if (auto m = e->find("message"); m != e->end() && m->is_string()) {
          return fail("Ollama: " + m->get<std::string>());
        }
      }
      return fail("Ollama: " + e->dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    if (resp->status >= 200 && resp->status <= 299) {
      if (auto r = parsed.find("response"); r != parsed.end() && r->is_string()) {
        const std::string response = r->get<std::string>();
        return collapse_repeated_lines(http::trim_ws(response));
      }
    }
  }
  // Shows at most the first 2000 characters of the raw body, so the user can tell what answered,
  // for example a proxy's error page.
  return fail("Ollama devolvi\u00f3 una respuesta inesperada (HTTP " +
              std::to_string(resp->status) + ").\n\n" +
              std::string(http::first_chars(http::trim_ws(text), 2000)));
}

OrderedJson ollama_status(const std::optional<std::string>& host) {
  const std::string url = normalize_ollama_host(host) + "/api/tags";
  OrderedJson out;
  // Fills the shared record and returns a copy of it. It runs before "running" is set to true, so
  // no half-filled success leaves with an error.
  auto failed = [&out](std::string error) {
    out["running"] = false;
    out["models"] = OrderedJson::array();
    out["error"] = std::move(error);
    return out;
  };

  auto parts = http::parse_url(url);
  // A URL that does not parse counts as remote and gets the longer wait; a server on this machine
  // should answer quickly, so its absence shows after 1.2 seconds.
  const bool loopback = parts && parts->host && is_loopback_host(*parts->host);
  http::Request req;
  req.method = "GET";
  req.url = url;
  req.timeout = loopback ? std::chrono::milliseconds(1200) : std::chrono::milliseconds(5000);
  req.body_limit = kStatusBodyLimit;

  auto resp = http::shared_http_client().send(req);
  if (!resp) return failed(resp.error());
  if (resp->body.truncated) {
    return failed(
        "la lista de modelos de Ollama supera 512 KB: \u00bfes de verdad un Ollama el host "
        "configurado?");
  }
  Json tags;
  if (!json_depth_within(resp->body.text)) return failed("la respuesta de Ollama no es JSON válido");
  // Parses with exceptions, unlike ollama_describe, because the parser's message becomes the error
  // text.
  try {
    tags = Json::parse(resp->body.text);
  } catch (const Json::parse_error& e) {
    return failed(e.what());
  }
  auto models = models_from_tags(tags);
  sort_ollama_models(models);
  // Means that JSON came back: an answer without a "models" array still gives true, with an empty
  // list.
  out["running"] = true;
  out["models"] = OrderedJson::array();
  for (const auto& m : models) {
    OrderedJson jm;
    jm["name"] = m.name;
    jm["size"] = m.size;
    jm["families"] = m.families;
    jm["supports_vision"] = m.supports_vision;
    out["models"].push_back(std::move(jm));
  }
  return out;
}

}  // namespace cvl::ollama
