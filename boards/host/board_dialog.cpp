/*
 * Builds what the plug-in dialog shows from the machine's slot table. Board texts are read up to
 * their first NUL, each "&" is doubled, and the results are cut to fixed limits. Opening settings
 * hands the owner window to the board's own InfomationDialog export.
 */
#include "host/board_dialog.h"

#include "host/board_host.h"
#include "machine/machine.h"

#include <cstdio>

namespace kite {

namespace {

// kFieldLimit bounds each doubled field; kTextLimit bounds the joined text.
constexpr size_t kFieldLimit = 254;
constexpr size_t kTextLimit = 255;

} // namespace

std::vector<int> board_dialog_slots(const Machine& m) {
  std::vector<int> slots;
  for (int n = 0; n < BOARD_SLOT_COUNT; n++)
    if (board_slot_occupied(m, n)) slots.push_back(n);
  return slots;
}

std::string board_double_ampersands(const std::string& text, size_t limit) {
  std::string out;
  for (char c : text) {
    size_t need = c == '&' ? 2 : 1;
    // Stopping at an "&" that no longer fits, instead of skipping it, keeps pairs whole: "a&b"
    // with limit 2 gives "a".
    if (out.size() + need > limit) break;
    out.append(need, c);
  }
  return out;
}

std::string board_dialog_info_text(const Machine& m, int slot) {
  if (!board_slot_occupied(m, slot)) return "plugin is not installed.";
  const BoardInfo& info = *m.boards.slot[slot].info;
  auto field = [](const auto& f) { return board_double_ampersands(board_text(f), kFieldLimit); };
  std::string name = field(info.name);
  std::string notice = field(info.notice);
  std::string contact = field(info.contact);
  std::string web = field(info.web);

  std::string ports;
  char buf[48];
  if (info.port_count == 1) {
    std::snprintf(buf, sizeof buf, "\nrequired ports : $%02X", info.first_port);
    ports = buf;
  } else if (info.port_count > 1) {
    std::snprintf(buf, sizeof buf, "\nrequired ports : $%02X - $%02X", info.first_port,
                  (info.first_port + info.port_count - 1) & 0xFF);
    ports = buf;
  }
  std::string text = name + ports + "\n\n" + notice + "\n\n" + contact + "\n" + web + "\n";
  if (text.size() > kTextLimit) {
    text.resize(kTextLimit);
    // Every "&" in the text belongs to a pair: an odd run at the end is half a pair.
    size_t run = text.size() - (text.find_last_not_of('&') + 1);
    if (run % 2) text.pop_back();
  }
  return text;
}

bool board_dialog_has_settings(const Machine& m, int slot) {
  return board_slot_occupied(m, slot) && (m.boards.slot[slot].info->flags & BOARD_FLAG_HAS_DIALOG);
}

int board_dialog_open_settings(Machine& m, int slot, void* owner) {
  // A board that sets the flag but lacks the export gets 0.
  if (!board_dialog_has_settings(m, slot) || !m.boards.slot[slot].dialog) return 0;
  m.boards.slot[slot].dialog(owner);
  return 1;
}

} // namespace kite
