/*
 * Builds two synthetic 1920x1080 screens as lists of rectangles and text runs, and scores
 * recognised text against the lines those screens hold. In both builders a local `add` records
 * each string as truth and as a text run in one step, so the expected lines and the drawn ones
 * cannot drift apart, and the order of the `add` calls is the reading order. For scoring, both
 * texts are decoded to code points with white space folded, then compared by edit distance. The
 * per-line score reuses the whole-text score for each pair of lines.
 */
#include "screen.hpp"

#include <algorithm>
#include <sstream>

namespace cvl::bench {
namespace {

using test::Rgb;
using test::TextRun;

// Both screens draw on these paragraphs: one wraps each separately, the other runs all their words
// together. A change in length moves everything below the paragraphs on the first screen, because
// the positions there are computed from the number of wrapped lines.
const std::vector<std::string> kParagraphs = {
    "The quarterly review covers every service that answered requests during the period, the "
    "changes that were deployed to production, and the incidents that affected customers. "
    "Response times stayed within the agreed limits for most of the quarter, although the "
    "storage cluster in the northern region needed two unplanned maintenance windows.",
    "El equipo de operaciones revisó la configuración de las copias de seguridad y comprobó que "
    "cada base de datos se puede restaurar en menos de cuarenta minutos. La próxima revisión "
    "incluirá también los servidores de archivos y la réplica de la oficina de Valparaíso.",
    "Capacity planning for the next year assumes a steady growth of about eighteen percent in "
    "traffic, with peaks during the holiday season. Budget requests must be submitted before the "
    "end of the month; late requests will be considered in the following cycle only.",
    "Please report any discrepancy between these figures and your own dashboards to the platform "
    "team, including the name of the service, the time range and a short description of what "
    "you expected to see instead.",
};

// Greedy wrap that counts bytes, so an accented letter in UTF-8 uses two of `max_chars`. With a
// limit of 5, "aa bb cc" gives "aa bb" (2 + 1 + 2 = 5 still fits) and "cc". A word longer than the
// limit is kept whole on a line of its own.
std::vector<std::string> wrap(const std::string& text, std::size_t max_chars) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string word, line;
  while (in >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > max_chars) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Decodes UTF-8 so that an accented letter counts as one character in the scores, not as two
// bytes. The lead byte's high bits give the sequence length, and each following byte adds six
// bits: C3 B3 becomes (3 << 6) | 0x33 = 0xF3, "ó".
std::u32string to_u32(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1f; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0f; n = 3; }
    else { cp = c & 0x07; n = 4; }
    // The bound on `i + k` keeps a sequence cut off at the end of the string from reading past it;
    // the step by `n` then ends the outer loop.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
    out += cp;
    i += n;
  }
  return out;
}

std::u32string fold_space(const std::string& s) {
  std::u32string in = to_u32(s), out;
  bool space = false;
  for (char32_t c : in) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = true;
      continue;
    }
    // A space is written just before the next visible character, so leading and trailing white
    // space vanish: " a \n b " becomes "a b".
    if (space && !out.empty()) out += U' ';
    space = false;
    out += c;
  }
  return out;
}

// Levenshtein distance with two rows instead of a full table. While row `i` is filled, `prev[j]`
// is the distance from the first `i - 1` characters of `a` to the first `j` of `b`.
std::size_t edit_distance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of dropping a character of `a`, inserting one of `b`, or pairing the two,
      // which costs nothing when they are equal.
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(prev, cur);
  }
  // The swap leaves the last finished row in `prev`. With an empty `a` this is still the starting
  // row, which gives the length of `b`.
  return prev[b.size()];
}

}  // namespace

Screen dense_screen() {
  Screen s;
  auto& c = s.canvas;
  c.width = 1920;
  c.height = 1080;
  auto add = [&](int x, int y, std::string text, int size, Rgb colour, bool bold = false,
                 std::string family = "DejaVu Sans") {
    // The copy into the truth must come before the run is built, since that moves `text` away.
    s.truth.push_back(text);
    c.runs.push_back(TextRun{.x = x, .y = y, .text = std::move(text), .family = std::move(family),
                             .pixel_size = size, .bold = bold, .colour = colour});
  };
  const Rgb ink{32, 32, 32};
  // Title bar.
  c.rects.push_back({0, 0, 1920, 48, Rgb{243, 243, 243}});
  add(20, 12, "Informe de operaciones - Semana 42 - Panel principal", 20, ink, true);
  // Sidebar.
  c.rects.push_back({0, 48, 360, 992, Rgb{250, 250, 250}});
  const char* items[] = {"Resumen general", "Servicios activos", "Incidentes abiertos",
                         "Despliegues recientes", "Copias de seguridad", "Capacidad y costes",
                         "Usuarios y permisos", "Registros de auditoría", "Alertas configuradas",
                         "Informes mensuales", "Preferencias", "Ayuda y soporte"};
  // The bound must match the length of `items`. The last entry starts at 72 + 11 * 34 = 446.
  for (int i = 0; i < 12; ++i) add(32, 72 + i * 34, items[i], 16, ink);
  // Heading and paragraphs.
  add(400, 66, "Quarterly operations summary", 30, ink, true);
  int y = 124;
  for (std::size_t p = 0; p < kParagraphs.size(); ++p) {
    for (auto& line : wrap(kParagraphs[p], 150)) {
      add(400, y, line, 15, ink);
      y += 24;
    }
    y += 14;
  }
  // Light-on-dark code block.
  const int dark_top = y + 10;
  const std::vector<std::string> code = {
      "$ deploy --service billing --region north --version 4.12.0",
      "Checking configuration files ... ok",
      "Uploading release artifacts (23 files, 148 MB) ... done",
      "Running database migrations: 0042_add_invoice_index ... done",
      "Restarting 6 instances in rolling mode, batch size 2",
      "Health check passed on billing-north-01, billing-north-02",
      "Health check passed on billing-north-03, billing-north-04",
      "Deployment finished in 3 min 27 s without errors",
      "Next scheduled maintenance: Sunday 02:00 UTC",
  };
  // The block is laid out twice from the same start: this pass finds its height and fills
  // `dark_truth`, the later one adds the runs. Both must use the same step of 24, or the text and
  // its background part. `add` also puts these lines into `truth`, so they appear in both lists.
  int code_y = dark_top + 14;
  for (auto& line : code) {
    s.dark_truth.push_back(line);
    code_y += 24;
  }
  // Nine lines give a height of 14 + 9 * 24 + 12 = 242.
  c.rects.push_back({400, dark_top, 1480, code_y - dark_top + 12, Rgb{30, 30, 30}});
  code_y = dark_top + 14;
  for (auto& line : code) {
    add(420, code_y, line, 14, Rgb{212, 212, 212}, false, "DejaVu Sans Mono");
    code_y += 24;
  }
  // Small grey notes under the block.
  int note_y = code_y + 30;
  add(400, note_y, "Last updated 14 minutes ago by the monitoring service. Figures are rounded to "
                   "the nearest whole unit.", 13, Rgb{102, 102, 102});
  add(400, note_y + 22, "Para más información, consulte la guía de operación o escriba al equipo "
                        "de plataforma.", 13, Rgb{102, 102, 102});
  // Status bar, white on blue.
  c.rects.push_back({0, 1040, 1920, 40, Rgb{0, 122, 204}});
  add(16, 1051, "Conectado a produccion  |  42 servicios  |  3 alertas  |  CPU 37%  |  "
                "Memoria 61%", 13, Rgb{255, 255, 255});
  return s;
}

Screen dense_columns_screen() {
  Screen s;
  auto& c = s.canvas;
  c.width = 1920;
  c.height = 1080;
  const Rgb ink{32, 32, 32};
  auto add = [&](int x, int y, std::string text, int size, bool bold = false) {
    s.truth.push_back(text);
    c.runs.push_back(TextRun{.x = x, .y = y, .text = std::move(text), .pixel_size = size,
                             .bold = bold, .colour = ink});
  };
  add(40, 18, "Informe trimestral de operaciones - tres equipos, una vista", 26, true);
  // Every paragraph has five lines in every column, so the paragraph gaps of the three columns
  // line up into blank rows across the page.
  std::vector<std::string> words;
  for (const auto& p : kParagraphs) {
    std::istringstream in(p);
    for (std::string w; in >> w;) words.push_back(w);
  }
  std::size_t next = 0;
  // Takes words from where the previous line stopped, across paragraphs and columns, and starts
  // over at the first word when the list runs out. A word that does not fit leaves `next`
  // unchanged and so opens the following line. An empty line accepts any word, so each call makes
  // progress.
  auto line_of = [&](std::size_t max_chars) {
    std::string line;
    while (true) {
      const std::string& w = words[next % words.size()];
      if (!line.empty() && line.size() + 1 + w.size() > max_chars) break;
      if (!line.empty()) line += ' ';
      line += w;
      ++next;
    }
    return line;
  };
  for (int col = 0; col < 3; ++col) {
    // The columns start at 40, 670 and 1300.
    const int x = 40 + col * 630;
    int y = 80;
    for (int para = 0; para < 6; ++para) {
      for (int l = 0; l < 5; ++l) {
        add(x, y, line_of(64), 15);
        y += 24;
      }
      // Paragraphs repeat every 5 * 24 + 34 = 154 pixels, so the sixth starts at 850 and its last
      // line at 946.
      y += 34;
    }
  }
  return s;
}

double char_accuracy(const std::string& truth, const std::string& text) {
  auto a = fold_space(truth), b = fold_space(text);
  // An empty truth would divide by zero, so it scores 1 against empty text and 0 against anything
  // else.
  if (a.empty()) return b.empty() ? 1.0 : 0.0;
  double d = static_cast<double>(edit_distance(a, b));
  // Extra text can make the distance exceed the truth's length: "ab" against "wxyz" gives 1 - 4 /
  // 2 = -1, which is raised to 0.
  return std::max(0.0, 1.0 - d / static_cast<double>(a.size()));
}

// Each truth line weighs the same whatever its length. One line of the text may be the best match
// for several truth lines, and surplus lines cost nothing. Every pair is compared, so the work
// grows with the product of both line counts.
double line_accuracy(const std::vector<std::string>& truth, const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  double sum = 0;
  for (const auto& t : truth) {
    double best = 0;
    for (const auto& l : lines) best = std::max(best, char_accuracy(t, l));
    sum += best;
  }
  return truth.empty() ? 1.0 : sum / static_cast<double>(truth.size());
}

}  // namespace cvl::bench
