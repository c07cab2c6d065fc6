// Commands of the Ollama module: the model list probe and the image description.
#include "core/command.hpp"
#include "ollama/ollama.hpp"

namespace cvl::ollama {

void register_commands(Dispatcher& d) {
  d.on_record("ollama_status", [](Ctx&, Args& a) -> Result<OrderedJson> {
    auto host = CVL_TRY(a.opt<std::string>("host"));
    return ollama_status(host);
  });
  d.on_value("ollama_describe", [](Ctx&, Args& a) -> Result<Json> {
    DescribeArgs args;
    args.model = CVL_TRY(a.get<std::string>("model"));
    args.prompt = CVL_TRY(a.get<std::string>("prompt"));
    args.data_url = CVL_TRY(a.get<std::string>("dataUrl"));
    args.host = CVL_TRY(a.opt<std::string>("host"));
    args.temperature = CVL_TRY(a.opt<double>("temperature"));
    return Json(CVL_TRY(ollama_describe(args)));
  });
}

}  // namespace cvl::ollama
