#include "app/cli_deps.hpp"

namespace cvl::app {

cli::CaptureDeps cli_capture_deps() {
  cli::CaptureDeps d;
  d.capture_primary_data_url = []() -> Result<std::string> {
    return fail("la captura de pantalla todavía no está disponible en esta versión");
  };
  d.decode_data_url = [](std::string_view) -> Result<std::vector<std::uint8_t>> {
    return fail("data URL PNG inválida");
  };
  d.ocr_png = [](const std::vector<std::uint8_t>&) -> Result<std::string> {
    return fail("el reconocimiento de texto todavía no está disponible en esta versión");
  };
  d.write_file = [](const std::string&, const std::vector<std::uint8_t>&) -> Status {
    return fail("la escritura de archivos todavía no está disponible en esta versión");
  };
  return d;
}

}  // namespace cvl::app
