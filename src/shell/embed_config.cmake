# Embeds the application configuration (JSON text) in the executable, with the project's version
# as its identity's version (the configuration file does not repeat it).
file(READ ${IN} text)
string(JSON text SET "${text}" identity version "\"${VERSION}\"")
string(FIND "${text}" ")cvlcfg\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the configuration contains the raw-string delimiter")
endif()
file(WRITE ${OUT}.tmp "// Generated at build time from config/app.json and the project's version. Do not edit.
#include <string_view>

namespace cvl::shell {
extern const std::string_view kAppConfigText;
const std::string_view kAppConfigText = R\"cvlcfg(${text})cvlcfg\";
}  // namespace cvl::shell
")
file(RENAME ${OUT}.tmp ${OUT})
