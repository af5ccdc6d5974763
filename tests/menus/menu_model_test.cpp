// The menus as data: every item's label in both languages as the window shows them, the
// pop-ups, and the refresh of check marks and greyed items over machine states.
#include "commands_fixture.h"
#include "disk/disk.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "tape/tape.h"
#include "tape/tape_image.h"
#include "ui/menu_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace kite::test {
namespace {

TEST(MenuModel, EveryItemHasItsLabelsInBothLanguages) {
  struct Label {
    int id;
    const char* en;
    const char* ja;
  };
  const Label labels[] = {
      {40001, "&Change...", "挿入/交換(&C)..."},
      {40002, "&Change...", "挿入/交換(&C)..."},
      {40003, "&Color\tAlt+C", "ｶﾗｰ(&C)\tAlt+C"},
      {40004, "&Green\tAlt+G", "ｸﾞﾘｰﾝ(&G)\tAlt+G"},
      {40005, "&Reset\tAlt+F11", "ﾘｾｯﾄ(&R)\tAlt+F11"},
      {40006, "&Hardware Speed Settings...", "ﾊｰﾄﾞｳｴｱ速度設定(&H)..."},
      {40007, "&Pause\tAlt+P or Alt+F1", "一時停止(&P)\tAlt+P or Alt+F1"},
      {40008, "&IPL Reset\tAlt+F12", "IPLﾘｾｯﾄ(&I)\tAlt+F12"},
      {40009, "Se&ttings...", "設定(&T)..."},
      {40010, "MZ-&80B/80B2", "MZ-&80B/80B2"},
      {40011, "MZ-&2000/2200", "MZ-&2000/2200"},
      {40015, "Cursor Keys = &2468\tAlt+1", "ｶｰｿﾙｷｰを&2468\tAlt+1"},
      {40016, "Cursor Keys = [00]&135\tAlt+2", "ｶｰｿﾙｷｰを[00]&135\tAlt+2"},
      {40017, "Ten Keys &0 = [00]\tAlt+3", "ﾃﾝｷｰ&0を[00]\tAlt+3"},
      {40019, "&Writeback", "ﾃﾞｰﾀ更新(&W)"},
      {40020, "&Writeback", "ﾃﾞｰﾀ更新(&W)"},
      {40021, "&Change...", "挿入/交換(&C)..."},
      {40022, "&Writeback", "ﾃﾞｰﾀ更新(&W)"},
      {40023, "&Change...", "挿入/交換(&C)..."},
      {40024, "&Writeback", "ﾃﾞｰﾀ更新(&W)"},
      {40026, "&Eject", "取り出し(&E)"},
      {40027, "&Eject", "取り出し(&E)"},
      {40028, "&Eject", "取り出し(&E)"},
      {40029, "&Eject", "取り出し(&E)"},
      {40030, "&Eject\tAlt+\\", "取り出し(&E)\tAlt+\\"},
      {40031, "&About", "ﾊﾞｰｼﾞｮﾝ情報(&A)"},
      {40032, "&Change or Exec...", "ﾃｰﾌﾟ挿入/実行(&C)..."},
      {40033, "E&xit", "終了(&X)"},
      {40034, "&15KHz\tAlt+N", "&15KHz\tAlt+N"},
      {40035, "&24KHz\tAlt+B", "&24KHz\tAlt+B"},
      {40036, "&Full Screen mode\tAlt+Enter", "全画面(&F)\tAlt+Enter"},
      {40041, "&V-Blank Special mode", "特殊Vﾌﾞﾗﾝｸﾓｰﾄﾞ(&V)"},
      {40042, "En. Spea&ker and Slow", "1倍速/ｽﾋﾟｰｶｰ(&K)"},
      {40043, "&IPL Memory Initialize", "IPL時ﾒﾓﾘ初期化(&I)"},
      {40044, "Rew to &Head(|<<)", "先頭(&H) |<<"},
      {40045, "Enable &Sounds mode\tAlt+S or Alt+F3", "ｻｳﾝﾄﾞ有効(&S)\tAlt+S or Alt+F3"},
      {40046, "Use &English Font", "英語ﾌｫﾝﾄ(&E)"},
      {40047, "Drop &Auto IPL mode", "ﾄﾞﾛｯﾌﾟ自動IPL(&A)"},
      {40049, "&Stop([])\tAlt+/", "停止(&S) []\tAlt+/"},
      {40050, "&Rew(<<)\tAlt+<", "巻き戻し(&R) <<\tAlt+<"},
      {40051, "&FF(>>)\tAlt+>", "早送り(&F) >>\tAlt+>"},
      {40052, "&Plugins Supports Settings...", "ﾌﾟﾗｸﾞｲﾝ設定(&P)..."},
      {40053, "States &Save\tAlt+F8", "状態ﾌｧｲﾙ保存(&S)\tAlt+F8"},
      {40054, "States &Load...", "状態ﾌｧｲﾙ読込(&L)..."},
      {40055, "States Save &As...", "名前をつけて状態保存(&A)..."},
      {40056, "Enable &IF", "ｲﾝﾀｰﾌｪｰｽ有効(&I)"},
      {40058, "Use &8x16 24KHz Font", "8x16 24KHzﾌｫﾝﾄ(&8)"},
      {40059, "MZ-&2000/2200/80B", "MZ-&2000/2200/80B"},
      {40060, "&bytes", "&bytes"},
      {40061, "&Kbytes", "&Kbytes"},
      {40062, "MZ-2&500", "MZ-2&500"},
      {40063, "Force Read &Only mode", "読み込み専用強制(&O)"},
      {40064, "&Change...", "挿入/交換(&C)..."},
      {40065, "&Eject", "取り出し(&E)"},
      {40067, "&ZX <-> TAB/SPACE\tAlt+4", "&ZXとTAB/SPACEを入替\tAlt+4"},
      {40069, "&GRPH <-> TAB\tAlt+5", "&GRPHとTABを入替\tAlt+5"},
      {40070, "Drop to &FD2 mode", "ﾄﾞﾛｯﾌﾟ先はFD2(&F)"},
      {40071, "Drop &Auto IPL mode", "ﾄﾞﾛｯﾌﾟ自動IPL(&A)"},
      {40072, "Enable S&ounds mode", "効果音(&O)"},
      {40073, "Enable &Sounds mode", "効果音(&S)"},
      {40074, "Co&ns. Rev. Blank on Color", "ｶﾗｰ画面反転時ﾌﾞﾗﾝｸ(&N)"},
      {40075, "Window Size x &1", "ｳｲﾝﾄﾞｳｻｲｽﾞ 等倍(&1)"},
      {40076, "Window Size x &2", "ｳｲﾝﾄﾞｳｻｲｽﾞ 2倍(&2)"},
      {40077, "&4MHz\tAlt+]", "&4MHz\tAlt+]"},
      {40078, "&6MHz", "&6MHz"},
      {40079, "&8MHz", "&8MHz"},
      {40080, "4&00MHz", "4&00MHz"},
      {40082, "Devic&e Configurations...", "ﾃﾊﾞｲｽ設定(&E)..."},
      {40083, "&Automatics", "自動(&Automatics)"},
      {40084, "&English", "英語(&English)"},
      {40085, "&Japanese", "日本語(&Japanese)"},
      {40086, "&Copy to Clipboard", "ｺﾋﾟｰ(&C) (ｸﾘｯﾌﾟﾎﾞｰﾄﾞ)"},
      {40087, "Pas&te", "貼り付け(&T)"},
      {40088, "&Auto Init. I/O on Reset", "ﾘｾｯﾄ時I/O自動初期化(&A)"},
      {40091, "Paste S&ettings...", "貼り付け設定(&E)..."},
      {40092, "Paste St&op", "貼り付け中断(&O)"},
      {40093, "Fast &Running mode", "高速ｱｸｾｽﾓｰﾄﾞ(&R)"},
      {40094, "I&gnore Read CRC Checks", "読込時CRCﾁｪｯｸ無視(&G)"},
      {40095, "In format, &erase 17sct/CRC", "ﾌｫｰﾏｯﾄ時17ｾｸﾀCRC消去(&E)"},
      {40096, "Memory Init. is &Zero clear", "ﾒﾓﾘ初期化時はｾﾞﾛｸﾘｱ(&Z)"},
      {40097, "Window Size x 1.&5", "ｳｲﾝﾄﾞｳｻｲｽﾞ 1.5倍(&5)"},
      {40098, "Ten Keys 1 2 &3 = 0 [00] .\tAlt+6", "ﾃﾝｷｰ1 2 &3を0 [00] .\tAlt+6"},
      {40100, "Sound Time Interpolations(&0)", "ｻｳﾝﾄﾞ時間軸補完(&0)"},
  };
  std::set<int> seen;
  for (const Label& l : labels) {
    SCOPED_TRACE(l.id);
    const MenuNode* n = menu_find(l.id);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(menu_label(*n, 0), l.en);
    EXPECT_STREQ(menu_label(*n, 1), l.ja);
    seen.insert(l.id);
  }
  // No item beyond the table, and each command once.
  std::set<int> ids;
  for (const MenuNode* n : menu_items()) EXPECT_TRUE(ids.insert(n->id).second) << n->id;
  EXPECT_EQ(ids, seen);
}

TEST(MenuModel, PopUpsInTheirPlaces) {
  const auto& bar = menu_bar();
  struct Top {
    const char* en;
    const char* ja;
    int first_item; // the first command inside, found depth first
  };
  const Top tops[] = {
      {"&File", "ﾌｧｲﾙ(&F)", 40007},      {"Cas&Tape", "ｶｾｯﾄﾃｰﾌﾟ(&T)", 40032},
      {"F&D", "ﾌﾛｯﾋﾟｰﾃﾞｨｽｸ(&D)", 40001}, {"&QD", "ｸｲｯｸﾃﾞｨｽｸ(&Q)", 40064},
      {"Too&ls", "ﾂｰﾙ(&L)", 40052},      {"&View", "表示(&V)", 40075},
      {"&Help", "ﾍﾙﾌﾟ(&H)", 40031},
  };
  ASSERT_EQ(bar.size(), std::size(tops));
  std::function<int(const MenuNode&)> first = [&](const MenuNode& n) {
    if (n.kind == MenuKind::Item) return n.id;
    for (const MenuNode& c : n.children)
      if (int id = first(c)) return id;
    return 0;
  };
  for (size_t i = 0; i < bar.size(); ++i) {
    EXPECT_EQ(bar[i].kind, MenuKind::Popup);
    EXPECT_STREQ(menu_label(bar[i], 0), tops[i].en);
    EXPECT_STREQ(menu_label(bar[i], 1), tops[i].ja);
    EXPECT_EQ(first(bar[i]), tops[i].first_item);
  }

  // The nested pop-ups and the items they hold.
  struct Nested {
    const char* en;
    const char* ja;
    std::vector<int> items;
  };
  const Nested nested[] = {
      {"&UI Languages", "UI Lang/言語(&U)", {40083, 40084, 40085}},
      {"Co&unter Types", "ｶｳﾝﾀ選択(&U)", {40059, 40062, 40061, 40060}},
      {"Drive &1", "ﾄﾞﾗｲﾌﾞ&1", {40001, 40026, 40019}},
      {"Drive &2", "ﾄﾞﾗｲﾌﾞ&2", {40002, 40027, 40020}},
      {"Drive &3", "ﾄﾞﾗｲﾌﾞ&3", {40021, 40028, 40022}},
      {"Drive &4", "ﾄﾞﾗｲﾌﾞ&4", {40023, 40029, 40024}},
      {"&Keydef. Selects", "ｷｰ割り当て(&K)", {40015, 40016, 40017, 40067, 40069, 40098}},
      {"&Display Colors", "ﾃﾞｨｽﾌﾟﾚｲ色ﾓｰﾄﾞ(&D)", {40004, 40003}},
      {"Display &Resolutions", "ﾃﾞｨｽﾌﾟﾚｲ解像度(&R)", {40034, 40035}},
      {"Select &Fonts", "ﾌｫﾝﾄ選択(&F)", {40046, 40058}},
      {"System &Clock", "ｼｽﾃﾑｸﾛｯｸ(&C)", {40077, 40078, 40079, 40080, 40006}},
  };
  std::function<const MenuNode*(const std::vector<MenuNode>&, const char*)> find =
      [&](const std::vector<MenuNode>& nodes, const char* en) -> const MenuNode* {
    for (const MenuNode& n : nodes) {
      if (n.kind != MenuKind::Popup) continue;
      if (std::string(menu_label(n, 0)) == en) return &n;
      if (const MenuNode* f = find(n.children, en)) return f;
    }
    return nullptr;
  };
  for (const Nested& want : nested) {
    SCOPED_TRACE(want.en);
    const MenuNode* n = find(bar, want.en);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(menu_label(*n, 1), want.ja);
    std::vector<int> items;
    for (const MenuNode& c : n->children)
      if (c.kind == MenuKind::Item) items.push_back(c.id);
    EXPECT_EQ(items, want.items);
  }
}

// A machine with its deck and drives, and a one-second wave tape and an empty D88 image at
// hand.
struct RefreshRig {
  TempDir dir;
  TestMachine t;
  StderrFrontEnd front;
  RefreshRig() {
    t.m.frontend = &front;
    tape_init(t.m);
    disk_init(t.m);
  }
  ~RefreshRig() {
    tape_unload(t.m);
    disk_shutdown(t.m);
  }
  void load_tape() {
    const std::string path = (dir / "t.wav").string();
    ASSERT_TRUE(write_file(path, CommandRig::wave()));
    ASSERT_EQ(tape_change(t.m, path.c_str(), 1), kTapeWav);
  }
  void load_disk(int drive) {
    std::vector<uint8_t> image(0x2B0, 0);
    const uint32_t size = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i) image[0x1C + i] = static_cast<uint8_t>(size >> (8 * i));
    std::string name = "d0.d88";
    name[1] = static_cast<char>('0' + drive);
    const std::string path = (dir / name).string();
    ASSERT_TRUE(write_file(path, image));
    ASSERT_EQ(disk_load(t.m, drive, path, 1, 1, 0), 1);
  }
};

// The state of one item after the refresh of `position`: {checked, greyed}, -1 untouched.
std::pair<int, int> item_state(RefreshRig& r, const MenuFacts& f, int position, int id) {
  std::pair<int, int> out{-1, -1};
  for (const MenuItemState& s : menu_refresh(r.t.m, f, position))
    if (s.id == id) {
      if (s.checked >= 0) out.first = s.checked;
      if (s.greyed >= 0) out.second = s.greyed;
    }
  return out;
}

TEST(MenuModel, RefreshFollowsTheMachineState) {
  struct Case {
    const char* what;
    std::function<void(RefreshRig&, MenuFacts&)> set;
    int position;
    int id;
    int checked, greyed; // -1: the refresh leaves it alone
  };
  auto ctx = [](RefreshRig& r) -> MachineContext& { return r.t.m.ctx; };
  const std::vector<Case> cases = {
      {"running", [](RefreshRig&, MenuFacts&) {}, 0, 40007, 0, -1},
      {"paused", [&](RefreshRig& r, MenuFacts&) { ctx(r).paused = 1; }, 0, 40007, 1, -1},
      {"MZ-2000 checked", [](RefreshRig&, MenuFacts&) {}, 0, 40011, 1, -1},
      {"MZ-80B unchecked", [](RefreshRig&, MenuFacts&) {}, 0, 40010, 0, -1},
      {"MZ-80B model", [&](RefreshRig& r, MenuFacts&) { ctx(r).mzmode = 1; }, 0, 40010, 1, -1},
      {"states: save while a program runs", [](RefreshRig&, MenuFacts&) {}, 0, 40053, -1, 0},
      {"states: save as greyed while the IPL runs",
       [&](RefreshRig& r, MenuFacts&) { ctx(r).run_state = 1; }, 0, 40055, -1, 1},
      {"states: load is always offered", [&](RefreshRig& r, MenuFacts&) { ctx(r).run_state = 1; },
       0, 40054, -1, -1},
      {"copy without a clipboard", [](RefreshRig&, MenuFacts&) {}, 0, 40086, -1, 1},
      {"copy", [](RefreshRig&, MenuFacts& f) { f.paste = true; }, 0, 40086, -1, 0},
      {"paste without clipboard text", [](RefreshRig&, MenuFacts& f) { f.paste = true; }, 0,
       40087, -1, 1},
      {"paste with clipboard text",
       [](RefreshRig&, MenuFacts& f) { f.paste = f.clipboard_text = true; }, 0, 40087, -1, 0},
      {"paste while pasting",
       [](RefreshRig& r, MenuFacts& f) {
         f.paste = f.clipboard_text = true;
         r.t.m.keys.paste_running = 1;
       },
       0, 40087, -1, 1},
      {"paste stop while pasting",
       [](RefreshRig& r, MenuFacts& f) {
         f.paste = true;
         r.t.m.keys.paste_running = 1;
       },
       0, 40092, -1, 0},
      {"paste stop idle", [](RefreshRig&, MenuFacts& f) { f.paste = true; }, 0, 40092, -1, 1},
      {"language automatic", [](RefreshRig&, MenuFacts&) {}, 0, 40083, 1, -1},
      {"language English", [&](RefreshRig& r, MenuFacts&) { ctx(r).UI_Language = 0; }, 0, 40084,
       1, -1},
      {"language Japanese", [&](RefreshRig& r, MenuFacts&) { ctx(r).UI_Language = 1; }, 0,
       40085, 1, -1},
      {"automatic unchecked for Japanese",
       [&](RefreshRig& r, MenuFacts&) { ctx(r).UI_Language = 1; }, 0, 40083, 0, -1},

      {"tape eject without a tape", [](RefreshRig&, MenuFacts&) {}, 1, 40030, -1, 0},
      {"tape eject locked", [](RefreshRig& r, MenuFacts&) { tape_set_lock(r.t.m, 1); }, 1, 40030,
       -1, 1},
      {"stop without a tape", [](RefreshRig&, MenuFacts&) {}, 1, 40049, -1, 1},
      {"rewind with a tape", [](RefreshRig& r, MenuFacts&) { r.load_tape(); }, 1, 40050, -1, 0},
      {"rewind to head locked",
       [](RefreshRig& r, MenuFacts&) {
         r.load_tape();
         tape_set_lock(r.t.m, 1);
       },
       1, 40044, -1, 1},
      {"speaker", [&](RefreshRig& r, MenuFacts&) { ctx(r).tapespeaker = 1; }, 1, 40042, 1, -1},
      {"counter MZ-2500", [&](RefreshRig& r, MenuFacts&) { ctx(r).tapecounter_mode = 1; }, 1,
       40062, 1, -1},
      {"counter bytes", [&](RefreshRig& r, MenuFacts&) { ctx(r).tapecounter_mode = 3; }, 1,
       40060, 1, -1},
      {"counter MZ-2000 off", [&](RefreshRig& r, MenuFacts&) { ctx(r).tapecounter_mode = 2; }, 1,
       40059, 0, -1},
      {"tape drop auto IPL", [](RefreshRig&, MenuFacts&) {}, 1, 40071, 1, -1},
      {"tape sounds off", [&](RefreshRig& r, MenuFacts&) { ctx(r).enable_soundtape = 0; }, 1,
       40072, 0, -1},

      {"drive 1 empty: eject greyed", [](RefreshRig&, MenuFacts&) {}, 2, 40026, -1, 1},
      {"drive 3 loaded: eject", [](RefreshRig& r, MenuFacts&) { r.load_disk(2); }, 2, 40028, -1,
       0},
      {"drive 3 loaded: writeback greyed", [](RefreshRig& r, MenuFacts&) { r.load_disk(2); }, 2,
       40022, -1, 1},
      {"drive 4 modified: writeback",
       [](RefreshRig& r, MenuFacts&) {
         r.load_disk(3);
         r.t.m.disk.drive[3].modified = 1;
       },
       2, 40024, -1, 0},
      {"floppy interface", [&](RefreshRig& r, MenuFacts&) { ctx(r).enable_fddif = 1; }, 2, 40056,
       1, -1},
      {"fast", [&](RefreshRig& r, MenuFacts&) { ctx(r).fd_exec_fast = 1; }, 2, 40093, 1, -1},
      {"ignore CRC", [&](RefreshRig& r, MenuFacts&) { ctx(r).fd_ignore_crc = 1; }, 2, 40094, 1,
       -1},
      {"erase 17", [&](RefreshRig& r, MenuFacts&) { ctx(r).fd_erase_sct17crc = 1; }, 2, 40095, 1,
       -1},
      {"drop to FD2", [&](RefreshRig& r, MenuFacts&) { ctx(r).droptofd2 = 1; }, 2, 40070, 1, -1},
      {"drop auto IPL", [](RefreshRig&, MenuFacts&) {}, 2, 40047, 1, 0},
      {"drop auto IPL greyed by FD2", [&](RefreshRig& r, MenuFacts&) { ctx(r).droptofd2 = 1; }, 2,
       40047, 1, 1},
      {"floppy sounds", [](RefreshRig&, MenuFacts&) {}, 2, 40073, 1, -1},

      {"no Quick Disk board: change", [](RefreshRig&, MenuFacts&) {}, 3, 40064, -1, 1},
      {"no Quick Disk board: eject", [](RefreshRig&, MenuFacts&) {}, 3, 40065, -1, 1},

      {"plug-in dialog", [](RefreshRig&, MenuFacts& f) { f.plugins = true; }, 4, 40052, -1, 0},
      {"key bit 0", [&](RefreshRig& r, MenuFacts&) { ctx(r).keyboard_mode = 1; }, 4, 40015, 1, -1},
      {"key bit 1", [&](RefreshRig& r, MenuFacts&) { ctx(r).keyboard_mode = 2; }, 4, 40016, 1, -1},
      {"key bit 2", [&](RefreshRig& r, MenuFacts&) { ctx(r).keyboard_mode = 4; }, 4, 40017, 1, -1},
      {"key bit 3", [&](RefreshRig& r, MenuFacts&) { ctx(r).keyboard_mode = 8; }, 4, 40067, 1, -1},
      {"key bit 4", [&](RefreshRig& r, MenuFacts&) { ctx(r).keyboard_mode = 16; }, 4, 40069, 1,
       -1},
      {"key bit 5", [&](RefreshRig& r, MenuFacts&) { ctx(r).keyboard_mode = 32; }, 4, 40098, 1,
       -1},
      {"key bit 5 off", [&](RefreshRig& r, MenuFacts&) { ctx(r).keyboard_mode = 31; }, 4, 40098,
       0, -1},
      {"green monitor", [](RefreshRig&, MenuFacts&) {}, 4, 40004, 1, -1},
      {"colour monitor", [&](RefreshRig& r, MenuFacts&) { ctx(r).displaymode = 1; }, 4, 40003, 1,
       -1},
      {"24 kHz", [](RefreshRig&, MenuFacts&) {}, 4, 40035, 1, -1},
      {"15 kHz", [&](RefreshRig& r, MenuFacts&) { ctx(r).screen_highreso = 0; }, 4, 40034, 1, -1},
      {"8x16 font", [&](RefreshRig& r, MenuFacts&) { ctx(r).font_select = 1; }, 4, 40058, 1, -1},
      {"English font", [&](RefreshRig& r, MenuFacts&) { ctx(r).font_english = 1; }, 4, 40046, 1,
       -1},
      {"4 MHz", [](RefreshRig&, MenuFacts&) {}, 4, 40077, 1, -1},
      {"6 MHz", [&](RefreshRig& r, MenuFacts&) { ctx(r).nowZ80Clock = 6000; }, 4, 40078, 1, -1},
      {"8 MHz", [&](RefreshRig& r, MenuFacts&) { ctx(r).nowZ80Clock = 8000; }, 4, 40079, 1, -1},
      {"400 MHz", [&](RefreshRig& r, MenuFacts&) { ctx(r).nowZ80Clock = 400000; }, 4, 40080, 1,
       -1},
      {"a custom clock checks the speed settings",
       [&](RefreshRig& r, MenuFacts&) { ctx(r).nowZ80Clock = 5000; }, 4, 40006, 1, -1},
      {"a custom clock checks no clock item",
       [&](RefreshRig& r, MenuFacts&) { ctx(r).nowZ80Clock = 5000; }, 4, 40077, 0, -1},
      {"speed settings unchecked at 4 MHz", [](RefreshRig&, MenuFacts&) {}, 4, 40006, 0, -1},
      {"reverse blank", [&](RefreshRig& r, MenuFacts&) { ctx(r).consoler_cblank = 1; }, 4, 40074,
       1, -1},
      {"V-blank special", [&](RefreshRig& r, MenuFacts&) { ctx(r).vblankspecial = 1; }, 4, 40041,
       1, -1},
      {"force read-only", [&](RefreshRig& r, MenuFacts&) { ctx(r).forcereadonly = 1; }, 4, 40063,
       1, -1},
      {"auto init I/O", [](RefreshRig&, MenuFacts&) {}, 4, 40088, 1, -1},
      {"IPL memory init", [](RefreshRig&, MenuFacts&) {}, 4, 40043, 1, -1},
      {"zero clear", [](RefreshRig&, MenuFacts&) {}, 4, 40096, 0, -1},
      {"sound", [&](RefreshRig& r, MenuFacts&) { ctx(r).soundmode = 0; }, 4, 40045, 0, -1},
      {"interpolation", [](RefreshRig&, MenuFacts&) {}, 4, 40100, 1, -1},

      {"x1 window", [](RefreshRig&, MenuFacts&) {}, 5, 40075, 1, 0},
      {"x1.5 window",
       [](RefreshRig&, MenuFacts& f) {
         f.picture_w = 960;
         f.picture_h = 600;
       },
       5, 40097, 1, 0},
      {"a size between is none of them",
       [](RefreshRig&, MenuFacts& f) {
         f.picture_w = 1280;
         f.picture_h = 801;
       },
       5, 40076, 0, 0},
      {"full screen greys the sizes", [](RefreshRig&, MenuFacts& f) { f.fullscreen = true; }, 5,
       40076, 0, 1},
      {"full screen checked", [](RefreshRig&, MenuFacts& f) { f.fullscreen = true; }, 5, 40036, 1,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefreshRig r;
    MenuFacts f;
    c.set(r, f);
    EXPECT_EQ(item_state(r, f, c.position, c.id), std::make_pair(c.checked, c.greyed));
  }
}

TEST(MenuModel, EachPositionRefreshesOnlyItsOwnItems) {
  RefreshRig r;
  MenuFacts f;
  // Every refreshed item belongs to the top-level pop-up at that position.
  const auto& bar = menu_bar();
  std::function<void(const MenuNode&, std::set<int>&)> ids = [&](const MenuNode& n,
                                                                 std::set<int>& out) {
    if (n.kind == MenuKind::Item) out.insert(n.id);
    for (const MenuNode& c : n.children) ids(c, out);
  };
  for (int pos = 0; pos < 6; ++pos) {
    std::set<int> own;
    ids(bar[static_cast<size_t>(pos)], own);
    const auto states = menu_refresh(r.t.m, f, pos);
    EXPECT_FALSE(states.empty());
    for (const MenuItemState& s : states) EXPECT_TRUE(own.count(s.id)) << pos << " " << s.id;
  }
  EXPECT_TRUE(menu_refresh(r.t.m, f, 6).empty()) << "help has nothing to refresh";
}

} // namespace
} // namespace kite::test
