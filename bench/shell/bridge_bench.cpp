// Round trips over the real command bridge: the packaged page in a real web view calls commands
// through the same script message handler the front end uses, and times them itself.
//   no-op: `screen_capture_allowed` (answers true on the main thread)
//   8 MB:  `get_pending_capture`, bound here to a handler answering an 8 MB string
// The page reports its figures through `set_app_language`, bound here to receive them.
// Needs DISPLAY (bench_shell.py starts a private Xvfb) and temporary XDG folders.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/app_commands.hpp"
#include "core/command.hpp"
#include "core/runtime.hpp"
#include "core/states.hpp"
#include "shell/app_config.hpp"
#include "shell/glib_loop.hpp"
#include "shell/shell.hpp"

namespace {

const char* kScript = R"JS(
(async () => {
  const port = window.webkit.messageHandlers.cvl;
  const call = (cmd, args) => port.postMessage({cmd, args: args || {}});
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[s.length >> 1]; };
  const time = async (n, cmd, check) => {
    const out = [];
    for (let i = 0; i < n; i++) {
      const t0 = performance.now();
      const v = await call(cmd);
      out.push(performance.now() - t0);
      if (!check(v)) throw new Error('wrong answer from ' + cmd);
    }
    return out;
  };
  for (let i = 0; i < 50; i++) await call('screen_capture_allowed');
  const tick = [];
  for (let i = 0; i < 200; i++) { const t0 = performance.now(); await new Promise((r) => setTimeout(r, 0)); tick.push(performance.now() - t0); }
  const noop = await time(2000, 'screen_capture_allowed', (v) => v === true);
  await time(3, 'get_pending_capture', (v) => v.length === 8388608);
  const big = await time(30, 'get_pending_capture', (v) => v.length === 8388608);
  await call('set_app_language', {lang: JSON.stringify({
    timer_tick_median_ms: median(tick), noop_median_ms: median(noop), noop_p90_ms: [...noop].sort((a, b) => a - b)[Math.floor(noop.length * 0.9)],
    reply_8mb_median_ms: median(big), reply_8mb_min_ms: Math.min(...big)})});
})().catch((e) => call('set_app_language', {lang: JSON.stringify({error: String(e)})}));
)JS";

}  // namespace

int main() {
  using namespace cvl;
  shell::GlibMainLoop loop;
  Runtime runtime(loop);
  States states;
  std::string result;
  shell::Hooks hooks;
  bool started = false;
  hooks.page_load = [&](shell::Shell&, std::string_view) {};
  hooks.setup = [](shell::Shell& s) { (void)s.window_show("main"); };
  shell::Shell* shell_ptr = nullptr;
  shell::Shell shell(shell::app_config(), loop, std::move(hooks), {{"bench"}, false});
  shell_ptr = &shell;
  Dispatcher d(Ctx{runtime, shell, states});
  app::register_application_commands(d, nullptr);
  const std::string big(8u << 20, 'A');
  d.on_value("get_pending_capture", [&big](Ctx&, Args&) -> Result<Json> { return Json(big); });
  d.on("set_app_language", [&](Ctx& ctx, Args& a, Reply r) {
    result = a.get<std::string>("lang").value_or("{}");
    r.ok(nullptr);
    ctx.shell.exit(0);
  });
  shell.set_dispatcher(&d);
  auto b = shell.build();
  if (!b || *b != shell::Shell::BuildOutcome::Run) {
    std::fprintf(stderr, "build failed: %s\n", b ? "another instance" : b.error().c_str());
    return 1;
  }
  // Start measuring once the page has loaded (polled: the bundle installs its event hook).
  std::function<void()> kick;
  kick = [&] {
    if (!started) {
      started = true;
      (void)shell_ptr->evaluate_script("main", kScript);
    }
  };
  g_timeout_add(1500, [](gpointer p) -> gboolean {
    (*static_cast<std::function<void()>*>(p))();
    return G_SOURCE_REMOVE;
  }, &kick);
  int code = shell.run();
  std::printf("%s\n", result.c_str());
  std::fflush(stdout);
  ::_exit(code);
}
