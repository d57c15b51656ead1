// Shaping: a string becomes glyphs placed in visual order.
//
//  0. What cannot show is left out (Shown, face_impl.h): the code points of
//     a cluster past its first few dozen, controls past a few dozen in a
//     row, the text past its first 16 KiB or 2,048 letters.
//  1. The code points get their bidirectional levels (FriBidi; the fields a
//     screen joined are isolates); a string with no right-to-left character
//     skips this and stays at level 0.
//  2. Each grapheme cluster gets a font: the emoji face for a cluster that
//     asks for an emoji picture; else the primary one when it covers the
//     cluster; else the fallback face of the cluster's script, then the
//     symbols and emoji faces, then any fallback face already open, the
//     first that covers it. A cluster no font covers is "missing".
//  3. Runs of one level, font and script are shaped by HarfBuzz (kerning,
//     marks, joining, reordering), with the whole string as context; a run
//     of missing clusters becomes one missing-glyph box per cluster, and so
//     does a glyph its fallback face cannot load or render.
//  4. The runs are put in visual order (rule L2 of the bidirectional
//     algorithm: from the highest level down to the lowest odd one, every
//     sequence of runs at that level or above is reversed).
#include <fribidi.h>
#include <utf8proc.h>

#include <algorithm>

#include "app/draw/face_impl.h"
#include "app/draw/fallback.h"

namespace quorlin::draw {

namespace {

constexpr int kMissing = -1;

// Characters that draw nothing of their own (joiners, variation selectors,
// direction marks, ...): they never decide a cluster's font.
bool ignorable(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE0FFF);
}

// A label is one line: a tab or a line break pasted into a name draws as the
// space it stands for, not as a missing glyph, and does not start a new
// bidirectional paragraph.
char32_t oneLine(char32_t c) {
  return (c >= '\t' && c <= '\r') || c == 0x85 || c == 0x2028 || c == 0x2029 ? U' ' : c;
}

// A cluster beginning with c draws nothing of its own: a control, a format
// character, a mark with no letter to sit on. A tab or a line break draws a
// space, so it counts as a letter, not as part of a run of controls.
bool zeroWidth(char32_t c) {
  if (ignorable(c)) return true;
  if (oneLine(c) != c) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CC:
      return true;
    default:
      return false;
  }
}

// Calls keep(at, c, start) for each code point of s that can show (Shown),
// with its byte offset, the code point and whether it begins a cluster; with
// toEnd the text is read up to its end, from its last kMaxBytes on. Returns
// whether something was left out, and sets *stopped when the text ended
// early (began late, with toEnd).
template <class Keep>
bool walkShown(std::string_view s, bool toEnd, bool* stopped, Keep keep) {
  utf8proc_int32_t state = 0;
  char32_t prev = 0;
  size_t inCluster = 0, zeroRun = 0, clusters = 0, kept = 0;
  bool zeroCluster = false, dropCluster = false, cut = false;
  *stopped = false;
  size_t i = 0;
  // From the middle of a text, the first cluster may have begun before: it
  // is left out.
  bool partial = false;
  if (toEnd && s.size() > Shown::kMaxBytes) {
    i = s.size() - Shown::kMaxBytes;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    partial = cut = *stopped = true;
  }
  const size_t first = i;
  while (i < s.size()) {
    const size_t at = i;
    if (!toEnd && at >= Shown::kMaxBytes) {
      *stopped = true;
      return true;
    }
    const char32_t c = nextCodePoint(s, &i);
    const bool start = at == first || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                                                       static_cast<utf8proc_int32_t>(c), &state);
    prev = c;
    if (start) {
      inCluster = 0;
      zeroCluster = zeroWidth(c);
      if (!zeroCluster) {
        zeroRun = 0;
        if (!toEnd && clusters == Shown::kMaxClusters) {
          *stopped = true;
          return true;
        }
        ++clusters;
      }
      dropCluster = (zeroCluster && zeroRun >= Shown::kMaxZeroWidthRun) || (partial && at == first);
    }
    if (!toEnd && kept == Shown::kMaxCodePoints) {
      *stopped = true;
      return true;
    }
    if (dropCluster || inCluster == Shown::kMaxClusterCodePoints) {
      cut = true;
      continue;
    }
    ++inCluster;
    ++kept;
    if (zeroCluster) ++zeroRun;
    keep(at, c, start);
  }
  return cut;
}

}  // namespace

Shown Shown::Of(std::string_view s) {
  Shown out;
  out.cut = walkShown(s, false, &out.stopped, [&](size_t at, char32_t c, bool start) {
    out.offsets.push_back(static_cast<uint32_t>(at));
    out.cps.push_back(c);
    out.starts.push_back(start);
  });
  return out;
}

std::string_view shownText(std::string_view s, bool toEnd, std::string* owned, bool* stopped) {
  // Built only from the first code point left out: until then the kept text
  // is s itself.
  size_t next = 0;  // where the code point after the last kept one begins
  bool copying = false;
  const bool cut = walkShown(s, toEnd, stopped, [&](size_t at, char32_t c, bool) {
    if (at != next && !copying) {
      copying = true;
      owned->assign(s.substr(0, next));
    }
    size_t end = at;
    nextCodePoint(s, &end);
    if (copying) {
      // Invalid bytes, beside other bytes than before, could join them into
      // another character: written as what they decode to.
      if (c == 0xFFFD) {
        *owned += "\xEF\xBF\xBD";
      } else {
        owned->append(s.substr(at, end - at));
      }
    }
    next = end;
  });
  if (!cut) return s;
  if (!copying) return s.substr(0, next);
  return *owned;
}

namespace {

// Only these can make a level other than 0 (FriBidi's strong right-to-left
// classes, Arabic numbers and the explicit embeddings and isolates).
bool mayNeedBidi(FriBidiCharType t) {
  return FRIBIDI_IS_RTL(t) || t == FRIBIDI_TYPE_AN || FRIBIDI_IS_EXPLICIT(t) || FRIBIDI_IS_ISOLATE(t);
}

struct Run {
  size_t begin, end;  // code points [begin, end)
  int level;
  int font;  // 0 primary, k fallback k - 1, kMissing
  hb_script_t script;
};

bool pictographic(char32_t c) {
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  return p->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || p->boundclass == UTF8PROC_BOUNDCLASS_E_ZWG ||
         p->boundclass == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR || c == 0x20E3;
}

bool isolateMark(char32_t c) { return c >= 0x2066 && c <= 0x2069; }

}  // namespace

std::string joinFields(const std::vector<std::string_view>& fields) {
  constexpr std::string_view kFSI = "\u2068", kPDI = "\u2069", kDot = " \u00b7 ";
  std::string out;
  for (std::string_view field : fields) {
    // No more of a line than its first kMaxBytes can show (Shown): a field
    // past that is cut there, on a code point, so a huge note costs the
    // joining no more than a short one.
    if (field.size() > Shown::kMaxBytes) {
      size_t cut = Shown::kMaxBytes;
      while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) --cut;
      field = field.substr(0, cut);
    }
    if (field.empty()) continue;
    if (!out.empty()) out += kDot;
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < field.size();) cps.push_back(nextCodePoint(field, &i));
    std::vector<FriBidiCharType> types(cps.size());
    fribidi_get_bidi_types(cps.data(), static_cast<FriBidiStrIndex>(cps.size()), types.data());
    if (std::none_of(types.begin(), types.end(), mayNeedBidi)) {
      out += field;  // left to right whatever surrounds it: no isolate needed
      continue;
    }
    // The field's own isolate marks are balanced inside it, so that none of
    // them closes the field's isolate early or leaves it open.
    out += kFSI;
    int open = 0;
    for (size_t i = 0; i < field.size();) {
      const size_t at = i;
      const char32_t c = nextCodePoint(field, &i);
      if (c == 0x2069 && open == 0) continue;
      if (isolateMark(c)) open += c == 0x2069 ? -1 : 1;
      out += field.substr(at, i - at);
    }
    for (; open > 0; --open) out += kPDI;
    out += kPDI;
  }
  return out;
}

std::vector<size_t> clusterStarts(std::string_view s) {
  std::vector<size_t> starts;
  utf8proc_int32_t state = 0;
  char32_t prev = 0;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    char32_t c = nextCodePoint(s, &i);
    if (at == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                                     static_cast<utf8proc_int32_t>(c), &state)) {
      starts.push_back(at);
    }
    prev = c;
  }
  return starts;
}

Shaped Face::Impl::shapeNow(std::string_view s) const {
  shapedBytes += s.size();
  // 0. The code points that can show, with their byte offsets, and where
  // clusters begin; a tab or a line break stands for a space.
  const Shown shown = Shown::Of(s);
  std::vector<uint32_t> cps = shown.cps;
  for (uint32_t& c : cps) c = oneLine(c);
  const std::vector<uint32_t>& offsets = shown.offsets;
  const std::vector<bool>& starts = shown.starts;
  const size_t n = cps.size();

  // 1. Levels. A line takes the direction of its first strong character
  // (an Arabic name reads from the right); the fields a screen joined
  // (joinFields) come wrapped in first-strong isolates, so each is resolved
  // on its own in its place, and an amount after an Arabic field stays an
  // amount on its right instead of joining the Arabic run. Nothing is
  // searched for in the text itself: a middle dot the user typed is text.
  std::vector<FriBidiLevel> levels(n, 0);
  {
    std::vector<FriBidiCharType> types(n);
    fribidi_get_bidi_types(cps.data(), static_cast<FriBidiStrIndex>(n), types.data());
    if (std::any_of(types.begin(), types.end(), mayNeedBidi)) {
      std::vector<FriBidiBracketType> brackets(n);
      fribidi_get_bracket_types(cps.data(), static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
      FriBidiParType dir = FRIBIDI_PAR_WLTR;
      if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), static_cast<FriBidiStrIndex>(n), &dir,
                                              levels.data()) == 0) {
        std::fill(levels.begin(), levels.end(), 0);
      }
    }
  }

  // 2. A font per cluster.
  std::vector<int> fontOf(n, 0);
  auto coversAll = [&](const Font& f, size_t a, size_t b) {
    for (size_t i = a; i < b; ++i) {
      if (!ignorable(cps[i]) && !f.covers(cps[i])) return false;
    }
    return true;
  };
  for (size_t a = 0; a < n;) {
    size_t b = a + 1;
    while (b < n && !starts[b]) ++b;
    int chosen = 0;
    const bool emoji = emojiCluster(cps.data() + a, b - a);
    if (emoji || !coversAll(primary, a, b)) {
      chosen = kMissing;
      size_t base = a;
      while (base + 1 < b && ignorable(cps[base])) ++base;
      // The emoji face first for what asks for a picture; then the face of
      // the character's script; then the faces that have it, whatever its
      // block (symbols, emoji shown as text characters).
      auto tryFace = [&](int k) {
        if (chosen != kMissing || k < 0) return;
        if (Font* f = fallback(static_cast<size_t>(k)); f != nullptr && f->covers(cps[base])) chosen = k + 1;
      };
      if (emoji) tryFace(emojiFace());
      if (chosen == kMissing && coversAll(primary, a, b)) chosen = 0;
      tryFace(fallbackFor(cps[base]));
      for (int k : coverageFaces()) {
        // The emoji face has pictographs and the few characters of their
        // sequences only: it is not opened for any other character.
        if (k != emojiFace() || pictographic(cps[base])) tryFace(k);
      }
      // Last, any face already open that has it (costs no opening).
      for (size_t k = 0; k < fallbacks.size() && chosen == kMissing; ++k) {
        if (fallbacks[k] && fallbacks[k]->covers(cps[base])) chosen = static_cast<int>(k) + 1;
      }
      if (chosen == kMissing && primary.covers(cps[base])) chosen = 0;
    }
    std::fill(fontOf.begin() + static_cast<long>(a), fontOf.begin() + static_cast<long>(b), chosen);
    a = b;
  }

  // 3. Runs. Characters common to several scripts (spaces, digits, marks)
  // take the script around them.
  hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(n);
  hb_script_t last = HB_SCRIPT_COMMON;
  for (size_t i = 0; i < n; ++i) {
    hb_script_t sc = hb_unicode_script(ufuncs, cps[i]);
    if (sc == HB_SCRIPT_COMMON || sc == HB_SCRIPT_INHERITED || sc == HB_SCRIPT_UNKNOWN) sc = last;
    scripts[i] = last = sc;
  }
  for (size_t i = n; i-- > 0;) {  // a leading common stretch takes what follows
    if (scripts[i] == HB_SCRIPT_COMMON && i + 1 < n) scripts[i] = scripts[i + 1];
  }
  std::vector<Run> runs;
  for (size_t i = 0; i < n; ++i) {
    if (runs.empty() || runs.back().level != levels[i] || runs.back().font != fontOf[i] ||
        (runs.back().script != scripts[i] && fontOf[i] != kMissing)) {
      runs.push_back({i, i, levels[i], fontOf[i], scripts[i]});
    }
    runs.back().end = i + 1;
  }

  // Each run shaped on its own, glyphs in visual order, x from the run's start.
  std::vector<std::vector<PlacedGlyph>> shaped(runs.size());
  std::vector<int32_t> widths(runs.size(), 0);
  static const hb_language_t language = hb_language_from_string("und", -1);
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    std::vector<PlacedGlyph>& out = shaped[r];
    int32_t pen = 0;
    if (run.font == kMissing) {
      // One box per cluster, whatever the cluster holds.
      const int32_t adv = primary.glyph(0).advance;
      for (size_t i = run.begin; i < run.end; ++i) {
        if (!starts[i]) continue;
        out.push_back({0, 0, pen, 0, adv, offsets[i]});
        pen += adv;
      }
      if (run.level % 2 == 1) {
        std::reverse(out.begin(), out.end());
        for (size_t k = 0; k < out.size(); ++k) out[k].x = static_cast<int32_t>(k) * adv;
      }
      widths[r] = pen;
      continue;
    }
    Font& font = this->font(static_cast<uint16_t>(run.font));
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_codepoints(buffer, cps.data(), static_cast<int>(n), static_cast<unsigned>(run.begin),
                             static_cast<int>(run.end - run.begin));
    hb_buffer_set_direction(buffer, run.level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, run.script);
    hb_buffer_set_language(buffer, language);
    int flags = HB_BUFFER_FLAG_DEFAULT;
    if (run.begin == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (run.end == n) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(flags));
    font.activate();
    hb_shape(font.hb, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    out.reserve(count);
    for (unsigned g = 0; g < count; ++g) {
      const uint32_t cluster = offsets[std::min<size_t>(info[g].cluster, n - 1)];
      // A fallback face read from a file may be cut short or damaged: a
      // glyph it cannot load or render becomes the missing-glyph box (one
      // per cluster), never an empty space.
      if (run.font != 0 && font.glyph(info[g].codepoint).failed) {
        if (!out.empty() && out.back().font == 0 && out.back().index == 0 && out.back().cluster == cluster) continue;
        const int32_t box = primary.glyph(0).advance;
        out.push_back({0, 0, pen, 0, box, cluster});
        pen += box;
        continue;
      }
      // Pictures are scaled, not hinted: their advances are put on whole
      // pixels as hinted glyphs' are.
      const int32_t advance = font.color ? (pos[g].x_advance + 32) & ~63 : pos[g].x_advance;
      out.push_back({static_cast<uint16_t>(run.font), info[g].codepoint, pen + pos[g].x_offset, pos[g].y_offset,
                     advance, cluster});
      pen += advance;
    }
    widths[r] = pen;
  }

  // 4. Visual order of the runs.
  std::vector<size_t> order(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) order[r] = r;
  int maxLevel = 0, minOdd = 1000;
  for (const Run& run : runs) {
    maxLevel = std::max(maxLevel, run.level);
    if (run.level % 2 == 1) minOdd = std::min(minOdd, run.level);
  }
  for (int lvl = maxLevel; lvl >= minOdd && lvl > 0; --lvl) {
    for (size_t r = 0; r < order.size();) {
      if (runs[order[r]].level < lvl) {
        ++r;
        continue;
      }
      size_t e = r;
      while (e < order.size() && runs[order[e]].level >= lvl) ++e;
      std::reverse(order.begin() + static_cast<long>(r), order.begin() + static_cast<long>(e));
      r = e;
    }
  }

  Shaped result;
  for (size_t r : order) {
    for (PlacedGlyph g : shaped[r]) {
      g.x += result.advance;
      result.glyphs.push_back(g);
    }
    result.advance += widths[r];
  }
  return result;
}

std::shared_ptr<const Shaped> Face::Impl::shape(std::string_view s) const {
  if (s.size() > kCacheMaxBytes) return std::make_shared<const Shaped>(shapeNow(s));
  if (auto it = current.find(s); it != current.end()) return it->second;
  std::shared_ptr<const Shaped> found;
  if (auto it = previous.find(s); it != previous.end()) {
    found = it->second;
  } else {
    found = std::make_shared<const Shaped>(shapeNow(s));
  }
  if (current.size() >= kCacheGeneration) {
    previous = std::move(current);
    current.clear();
  }
  current.emplace(std::string(s), found);
  return found;
}

}  // namespace quorlin::draw
