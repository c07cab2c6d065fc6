/*
 * Asks the X server for its monitors, the pointer and the resource text, using an XCB connection
 * that lasts for one call. The monitor list comes from RandR when the server has version 1.5 or
 * later, else from the screen size, and a last pass settles which monitor is primary. The scale is
 * read as text from the root window and handed to a parser that needs no display. Failed monitor
 * and pointer queries return errors, while the scale falls back to 1.0.
 */
#include <xcb/randr.h>

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/display.hpp"
#include "platform/linux/xcb.hpp"

namespace cvl::platform {

Result<std::vector<Monitor>> list_monitors() {
  auto conn = CVL_TRY(x11::Connection::open());
  xcb_connection_t* c = conn.get();
  std::vector<Monitor> out;

  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
  bool randr15 = false;
  if (ext && ext->present) {
    x11::Reply<xcb_randr_query_version_reply_t> v(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // GetMonitors arrived with RandR 1.5, so 1.4 takes the whole-screen path below and 2.0 passes.
    randr15 = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
  }
  if (randr15) {
    xcb_generic_error_t* err = nullptr;
    auto* raw = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, conn.root(), 1), &err);
    auto reply = CVL_TRY(x11::take(raw, err));
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
      const auto* m = it.data;
      Monitor mon;
      mon.id = m->name;
      mon.x = m->x;
      mon.y = m->y;
      mon.width = m->width;
      mon.height = m->height;
      mon.primary = m->primary != 0;
      out.push_back(mon);
      // Only the request is sent here; the replies are collected in the next loop, so the names do
      // not cost one round trip each. names[i] belongs to out[i], so the two vectors must grow
      // together.
      names.push_back(xcb_get_atom_name(c, m->name));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      xcb_generic_error_t* e = nullptr;
      auto name = CVL_TRY(x11::take(xcb_get_atom_name_reply(c, names[i], &e), e));
      // The name in the reply has no terminating zero, hence the explicit length.
      out[i].name.assign(xcb_get_atom_name_name(name.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
    }
  }
  // Also reached when RandR reports no monitors, so out.front() below has an element.
  if (out.empty()) {
    Monitor whole;
    whole.name = "default";
    whole.width = conn.screen()->width_in_pixels;
    whole.height = conn.screen()->height_in_pixels;
    out.push_back(whole);
  }
  bool any_primary = false;
  for (auto& m : out) {
    if (m.primary && any_primary) m.primary = false;  // one primary only
    any_primary = any_primary || m.primary;
  }
  if (!any_primary) out.front().primary = true;
  return out;
}

Result<std::pair<std::int32_t, std::int32_t>> cursor_position() {
  auto conn = CVL_TRY(x11::Connection::open());
  xcb_generic_error_t* err = nullptr;
  auto* raw = xcb_query_pointer_reply(conn.get(), xcb_query_pointer(conn.get(), conn.root()), &err);
  auto r = CVL_TRY(x11::take(raw, err));
  if (!r->same_screen) return fail("el puntero está en otra pantalla");
  return std::pair<std::int32_t, std::int32_t>{r->root_x, r->root_y};
}

std::optional<double> scale_from_resources(std::string_view db) {
  constexpr std::string_view key = "Xft.dpi:";
  constexpr std::string_view blanks = " \t\r";
  while (!db.empty()) {
    std::size_t nl = db.find('\n');
    std::string_view line = db.substr(0, nl);
    // Without the npos test, npos + 1 would wrap to 0 and the last line would be read forever.
    db = nl == std::string_view::npos ? std::string_view{} : db.substr(nl + 1);
    // The key must open the line. The first such line decides: a bad value there ends the search.
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    line.remove_prefix(first);
    double dpi = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), dpi);
    const std::string_view rest(end, static_cast<std::size_t>(line.data() + line.size() - end));
    // "120x", "inf", "nan", 0 and negative values are not a resolution.
    if (ec != std::errc() || rest.find_first_not_of(blanks) != std::string_view::npos) return std::nullopt;
    if (!std::isfinite(dpi) || dpi <= 0) return std::nullopt;
    // A line with 144 gives 1.5.
    return dpi / 96.0;
  }
  return std::nullopt;
}

double display_scale() {
  auto conn = x11::Connection::open();
  if (!conn) return 1.0;
  xcb_connection_t* c = conn->get();
  x11::Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, conn->root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                       1u << 20),
      nullptr));
  // A missing property has format 0 and ends here too.
  if (!p || p->format != 8) return 1.0;
  // The view points into the reply, so p must outlive the parsing.
  std::string_view db(static_cast<const char*>(xcb_get_property_value(p.get())),
                      static_cast<std::size_t>(xcb_get_property_value_length(p.get())));
  return scale_from_resources(db).value_or(1.0);
}

}  // namespace cvl::platform
