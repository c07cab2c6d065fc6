#pragma once
// The command-line words: help, version and the console capture mode.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace cvl::cli {

extern const std::string_view kHelpText;  // 593 bytes, ends with two line feeds

enum class Word { None, Help, Version, Capture };
// Only the first argument chooses, by exact match.
Word launch_word(const std::vector<std::string>& args);

struct CaptureOptions {
  bool ocr = false;
  std::optional<std::string> out;
};
// Parses the arguments after "capture"; the error is the message after "error: ".
Result<CaptureOptions> parse_capture_options(const std::vector<std::string>& args);

// What the capture mode needs of the rest of the program, injectable for tests. The capture
// hands over the PNG file's bytes as encoded: no data URL on this road.
struct CaptureDeps {
  std::function<Result<std::vector<std::uint8_t>>()> capture_primary_png;
  std::function<Result<std::string>(const std::vector<std::uint8_t>&)> ocr_png;
  std::function<Status(const std::string&, const std::vector<std::uint8_t>&)> write_file;
};

struct Outcome {
  int exit_code = 0;
  std::string out;                // text for standard output
  std::vector<std::uint8_t> png;  // image bytes for standard output, after `out`
  std::string err;                // bytes for standard error
};
// Runs the whole capture mode without touching the process's streams.
Outcome run_capture(const std::vector<std::string>& args, const CaptureDeps& deps);

// Serves a launch word on the real streams and answers the exit code; nullopt means the
// windowed application starts.
std::optional<int> serve_launch_word(const std::vector<std::string>& args, const CaptureDeps& deps);

}  // namespace cvl::cli
