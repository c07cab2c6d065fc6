/*
 * Checks the step from the page's menu description to the form GTK takes. Accelerator strings are
 * parsed and written back as GTK text, and JSON entry lists become MenuItemDef values whose
 * accelerator went through the same parser. Failures come back as Spanish messages that quote the
 * bad text or the entry's position.
 */
#include "menu/menu_model.hpp"

#include <gtest/gtest.h>

namespace cvl::menu {
namespace {

// The output has a fixed modifier order whatever the input order: Ctrl+Alt+Shift+S gives Control,
// Shift, Alt. Letters come out in lower case, and in "Ctrl++" the last plus is the key.
TEST(Accelerator, ReadsThePageFormsIntoGtkText) {
  struct Case {
    const char* text;
    const char* gtk;
  } cases[] = {
      {"CommandOrControl+Shift+2", "<Control><Shift>2"},
      {"CmdOrCtrl+Shift+7", "<Control><Shift>7"},
      {"Ctrl+Shift+8", "<Control><Shift>8"},
      {"CmdOrCtrl+O", "<Control>o"},
      {"Ctrl+Alt+Shift+S", "<Control><Shift><Alt>s"},
      {"Ctrl+,", "<Control>comma"},
      {"Ctrl+Enter", "<Control>Return"},
      {"Ctrl++", "<Control>plus"},
      {"Shift+F10", "<Shift>F10"},
      {"Ctrl+Digit2", "<Control>2"},
      {"Ctrl+KeyS", "<Control>s"},
      {"Escape", "Escape"},
  };
  for (const auto& c : cases) {
    auto a = parse_accelerator(c.text);
    ASSERT_TRUE(a) << c.text << ": " << a.error();
    EXPECT_EQ(gtk_accelerator_text(*a), c.gtk) << c.text;
  }
}

TEST(Accelerator, RefusesWhatIsNoCombination) {
  // A lone "+" is refused although "Ctrl++" is accepted, and F25 is refused although F10 is
  // accepted.
  for (const char* text : {"", "Ctrl+", "Hyper+2", "Ctrl+Shift+NoSuchKey", "Ctrl+F25", "+", "Ctrl+ñ"}) {
    auto a = parse_accelerator(text);
    ASSERT_FALSE(a) << text;
    EXPECT_EQ(a.error(), std::string("atajo inválido: ") + text);
  }
}

TEST(MenuItems, ReadsEntriesWithTheirDefaults) {
  Json items = Json::parse(R"([
    {"kind": "item", "id": "show", "text": "Mostrar ventana"},
    {"kind": "separator"},
    {"id": "screen", "text": "Capturar pantalla", "accelerator": "CmdOrCtrl+Shift+2"},
    {"kind": "item", "id": "update", "text": "Buscando…", "enabled": false},
    {"kind": "check", "id": "autosave", "text": "Guardar automáticamente", "checked": true}
  ])");
  auto r = parse_menu_items(items);
  ASSERT_TRUE(r) << r.error();
  // Stops here on a wrong count, since the indexing below would run past the end.
  ASSERT_EQ(r->size(), 5u);
  const auto& v = *r;
  EXPECT_EQ(v[0].kind, MenuItemDef::Kind::Item);
  EXPECT_EQ(v[0].id, "show");
  EXPECT_TRUE(v[0].enabled);
  EXPECT_EQ(v[1].kind, MenuItemDef::Kind::Separator);
  // The entry holds the GTK text, not the page's spelling.
  EXPECT_EQ(v[2].accelerator, "<Control><Shift>2");
  EXPECT_FALSE(v[3].enabled);
  EXPECT_EQ(v[4].kind, MenuItemDef::Kind::Check);
  EXPECT_TRUE(v[4].checked);
}

TEST(MenuItems, RefusesBrokenEntriesNamingThem) {
  // Positions count from zero: the separator at 0 passes without id or text, so the error names
  // entry 1.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"id": "x"})", "menú inválido: se esperaba una lista de entradas"},
      {R"([1])", "menú inválido: entrada 0: no es un objeto"},
      {R"([{"kind": "separator"}, {"text": "sin id"}])", "menú inválido: entrada 1: falta el id"},
      {R"([{"id": "a"}])", "menú inválido: entrada 0: falta el texto"},
      {R"([{"id": "a", "text": "A", "kind": "radio"}])", "menú inválido: entrada 0: tipo desconocido radio"},
      {R"([{"id": "a", "text": "A", "enabled": "no"}])", "menú inválido: entrada 0: enabled no es booleano"},
      {R"([{"id": "a", "text": "A", "accelerator": "Ctrl+Nope"}])",
       "menú inválido: entrada 0: atajo inválido: Ctrl+Nope"},
  };
  for (const auto& c : cases) {
    auto r = parse_menu_items(Json::parse(c.json));
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
}  // namespace cvl::menu
