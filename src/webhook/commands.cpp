// Commands of the webhook module.
#include "core/command.hpp"
#include "webhook/webhook.hpp"

namespace cvl::webhook {

// Reads each argument before sending, so one that fails to read ends the command with no request
// made. Optional ones stay std::optional, which lets send_webhook tell absent from empty.
void register_commands(Dispatcher& d) {
  d.on_record("send_webhook", [](Ctx&, Args& a) -> Result<OrderedJson> {
    WebhookArgs args;
    args.url = CVL_TRY(a.get<std::string>("url"));
    args.auth_header = CVL_TRY(a.opt<std::string>("authHeader"));
    args.auth_value = CVL_TRY(a.opt<std::string>("authValue"));
    args.image = CVL_TRY(a.opt<std::string>("image"));
    args.ocr_text = CVL_TRY(a.opt<std::string>("ocrText"));
    return send_webhook(args);
  });
}

}  // namespace cvl::webhook
