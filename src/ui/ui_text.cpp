/*
 * Gives the Japanese for the program's English interface texts by looking them up in tables of
 * English and Japanese pairs. ui_label indexes the label table directly by the enum value. ui_text
 * tries an exact match first, then a filter of the form "words (patterns)" whose words are
 * translated and whose patterns are kept, then a title that starts with a known prefix and ends in
 * a drive number. Anything unmatched, and every text when the language is not 1, comes back
 * unchanged.
 */
#include "ui/ui_text.h"

#include <cstring>

namespace kite {
namespace {

struct Twin {
  const char* en;
  const char* ja;
};

// ui_label indexes this table by UiLabel's value, so the entries must stay in the enum's order.
constexpr Twin kLabels[] = {
    {"Look in:", "ファイルの場所:"},
    {"File name:", "ファイル名:"},
    {"Files of type:", "ファイルの種類:"},
    {"&Open", "開く(&O)"},
    {"&Save", "保存(&S)"},
    {"Cancel", "キャンセル"},
    {"Open as &read-only", "読み取り専用で開く(&R)"},
    {"OK", "OK"},
    {"&Yes", "はい(&Y)"},
    {"&No", "いいえ(&N)"},
};

// Whole texts, and the words before the patterns of a filter.
constexpr Twin kTexts[] = {
    {"Select a tape image file", "テープイメージファイルの選択"},
    {"Select MZ states file", "MZ状態ファイルの選択"},
    {"Select a quick disk image file", "クイックディスクイメージファイルの選択"},
    {"All tape images", "すべてのテープイメージ"},
    {"All disk images", "すべてのディスクイメージ"},
    {"All Files", "すべてのファイル"},
    {"States save data", "状態保存データ"},
    {"old Kite-2000 states save data", "旧Kite-2000状態保存データ"},
    {"States", "状態ファイル"},
    {"Kite-2000 Initializing...", "Kite-2000 初期化中..."},
    {"Please restart this application after change this",
     "この変更はアプリケーションの再起動後に有効になります"},
};

// Titles followed by a drive number.
constexpr Twin kNumbered[] = {
    {"Select a disk image file for drives ", "ドライブ%sのディスクイメージファイルの選択"},
};

// A linear search for an exact English match; nullptr when there is none.
const char* twin(const Twin* table, size_t n, const std::string& en) {
  for (size_t i = 0; i < n; ++i)
    if (en == table[i].en) return table[i].ja;
  return nullptr;
}

} // namespace

const char* ui_label(UiLabel label, int language) {
  const Twin& t = kLabels[static_cast<int>(label)];
  // Only language 1 selects the Japanese text.
  return language == 1 ? t.ja : t.en;
}

std::string ui_text(const std::string& english, int language) {
  if (language != 1) return english;
  constexpr size_t kTexts_n = sizeof kTexts / sizeof kTexts[0];
  if (const char* ja = twin(kTexts, kTexts_n, english)) return ja;
  // A filter: "words (patterns)".
  const size_t open = english.rfind(" (");
  if (open != std::string::npos && english.back() == ')')
    if (const char* ja = twin(kTexts, kTexts_n, english.substr(0, open)))
      return ja + english.substr(open);
  // The text must be longer than the prefix, and what follows the prefix replaces "%s". For
  // example, "Select a disk image file for drives 2" becomes "ドライブ2のディスクイメージファイルの選択".
  for (const Twin& t : kNumbered) {
    const size_t n = std::strlen(t.en);
    if (english.size() > n && english.compare(0, n, t.en) == 0) {
      std::string out = t.ja;
      out.replace(out.find("%s"), 2, english.substr(n));
      return out;
    }
  }
  return english;
}

} // namespace kite
