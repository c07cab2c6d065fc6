#pragma once
// Talks to an Ollama model server: describes a capture with a vision model and lists the
// server's models, marking those that take images.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cvl::ollama {

inline constexpr std::size_t kDescribeBodyLimit = 4'194'304;
inline constexpr std::size_t kStatusBodyLimit = 524'288;

// Blank gives "http://localhost:11434"; trailing "/" dropped; "http://" put in front of a
// text that names no scheme.
std::string normalize_ollama_host(const std::optional<std::string>& host);

// The host part of a URL names this machine: 127.0.0.0/8, ::1, localhost or *.localhost.
bool is_loopback_host(std::string_view host);

// A line repeated back to back stands at most three times, followed once by a notice.
std::string collapse_repeated_lines(std::string_view text);

struct OllamaModel {
  std::string name;
  std::uint64_t size = 0;
  std::vector<std::string> families;
  bool supports_vision = false;
};
bool model_supports_vision(std::string_view name, const std::vector<std::string>& families);
// Vision-capable models first, then by name in byte order; stable.
void sort_ollama_models(std::vector<OllamaModel>& models);
// The models of a parsed /api/tags answer (empty when it has no `models` array).
std::vector<OllamaModel> models_from_tags(const Json& tags);

// The exact JSON text of the describe request.
std::string describe_request_body(const std::string& model, const std::string& prompt,
                                  std::string_view image_base64,
                                  std::optional<double> temperature);

struct DescribeArgs {
  std::string model;
  std::string prompt;
  std::string data_url;
  std::optional<std::string> host;
  std::optional<double> temperature;
};
Result<std::string> ollama_describe(const DescribeArgs& args);

// OllamaStatus {running, models, error?}; never fails.
OrderedJson ollama_status(const std::optional<std::string>& host);

}  // namespace cvl::ollama
