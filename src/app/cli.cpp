/*
 * Turns the command-line words into output and an exit code, or answers nullopt so the caller can
 * go on when no word matches. serve_launch_word classifies the first argument, prints help or
 * version itself, and for a capture hands the remaining arguments to run_capture. That function
 * parses them, calls the injected capture, recognition and file functions, and gathers text, image
 * bytes and messages in an Outcome, which serve_launch_word then writes out.
 */
#include "app/cli.hpp"

#include <unistd.h>

#include "core/file_io.hpp"
#include "core/identity.hpp"

namespace cvl::cli {

const std::string_view kHelpText =
    "Corvalinth Screen Capture 1.7.0 \xE2\x80\x94 modo CLI\n"
    "\n"
    "USO:\n"
    "<binario> capture [--ocr] [--out <ruta>]\n"
    "\n"
    "COMANDOS:\n"
    "capture            Captura el monitor primario.\n"
    "--ocr            Imprime a stdout el texto reconocido (OCR nativo) y termina.\n"
    "--out <ruta>     Guarda el PNG en <ruta>. Sin --out (ni --ocr) vuelca el PNG a stdout.\n"
    "\n"
    "--help, -h         Muestra esta ayuda.\n"
    "--version, -V      Muestra la versi\xC3\xB3n.\n"
    "\n"
    "EJEMPLOS:\n"
    "<binario> capture --ocr                 # texto de la pantalla a stdout\n"
    "<binario> capture --out ~/captura.png   # guarda un PNG\n"
    "<binario> capture > captura.png         # PNG por stdout\n"
    "\n";

Word launch_word(const std::vector<std::string>& args) {
  if (args.empty()) return Word::None;
  const auto& a = args.front();
  if (a == "-h" || a == "--help" || a == "help") return Word::Help;
  if (a == "-V" || a == "--version") return Word::Version;
  if (a == "capture") return Word::Capture;
  return Word::None;
}

Result<CaptureOptions> parse_capture_options(const std::vector<std::string>& args) {
  CaptureOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a == "--ocr") {
      o.ocr = true;
    } else if (a == "--out" || a == "-o") {
      if (i + 1 >= args.size()) return fail("--out requiere una ruta");
      // The increment makes the loop skip the path: with "--out", "a.png", "--ocr" the next
      // argument examined is "--ocr". The path is taken as it stands, even when it begins with a
      // dash, and a repeated option keeps the last path.
      o.out = args[++i];
    } else {
      return fail("argumento desconocido: " + a);
    }
  }
  return o;
}

Outcome run_capture(const std::vector<std::string>& args, const CaptureDeps& deps) {
  Outcome r;
  auto failed = [&](const std::string& msg) {
    r.exit_code = 1;
    r.err += "error: " + msg + "\n";
    return r;
  };
  auto opts = parse_capture_options(args);
  if (!opts) return failed(opts.error());
  auto png = deps.capture_primary_png();
  if (!png) return failed("captura: " + png.error());
  // Recognition is tested first and returns, so when both --ocr and --out are given the text is
  // printed and no file is written.
  if (opts->ocr) {
    auto text = deps.ocr_png(*png);
    if (!text) return failed("OCR: " + text.error());
    r.out = *text + "\n";
    return r;
  }
  if (opts->out) {
    auto w = deps.write_file(*opts->out, *png);
    if (!w) return failed("al escribir " + *opts->out + ": " + w.error());
    r.err = "Captura guardada en " + *opts->out + "\n";
    return r;
  }
  r.png = std::move(*png);
  return r;
}

std::optional<int> serve_launch_word(const std::vector<std::string>& args, const CaptureDeps& deps) {
  switch (launch_word(args)) {
    case Word::None:
      return std::nullopt;
    case Word::Help:
      (void)write_all(STDOUT_FILENO, kHelpText);
      return 0;
    case Word::Version:
      (void)write_all(STDOUT_FILENO, std::string(kVersion) + "\n");
      return 0;
    case Word::Capture: {
      // launch_word answers Capture only when a first argument exists, so begin() + 1 is a valid
      // position even if nothing follows it.
      std::vector<std::string> rest(args.begin() + 1, args.end());
      Outcome o = run_capture(rest, deps);
      // A failed run fills only err, and a saved file reports there too, so in both cases standard
      // output is left untouched.
      if (!o.out.empty() || !o.png.empty()) {
        auto w = write_all(STDOUT_FILENO, o.out);
        if (w) {
          w = write_all(STDOUT_FILENO, std::span<const std::uint8_t>(o.png));
        }
        if (!w && o.exit_code == 0) {
          (void)write_all(STDERR_FILENO, "error: al escribir stdout: " + w.error() + "\n");
          return 1;
        }
      }
      (void)write_all(STDERR_FILENO, o.err);
      return o.exit_code;
    }
  }
  return std::nullopt;
}

}  // namespace cvl::cli
