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

// Looks up each row's command with menu_find and compares label 0 with the English text and label
// 1 with the Japanese text. It then walks menu_items to check that the menu and the table hold the
// same command ids.
TEST(MenuModel, EveryItemHasItsLabelsInBothLanguages) {
  struct Label {
    int id;
    const char* en;
    const char* ja;
  };
  // Row order does not matter, because the final check compares sets of ids. Ampersands mark the
  // access key and a tab separates the shortcut text, so both must match exactly.
  const Label labels[] = {
      {cmd::kDiskChange1, "&Change...", "挿入/交換(&C)..."},
      {cmd::kDiskChange2, "&Change...", "挿入/交換(&C)..."},
      {cmd::kColor, "&Color\tAlt+C", "ｶﾗｰ(&C)\tAlt+C"},
      {cmd::kGreen, "&Green\tAlt+G", "ｸﾞﾘｰﾝ(&G)\tAlt+G"},
      {cmd::kReset, "&Reset\tAlt+F11", "ﾘｾｯﾄ(&R)\tAlt+F11"},
      {cmd::kHardwareSpeed, "&Hardware Speed Settings...", "ﾊｰﾄﾞｳｴｱ速度設定(&H)..."},
      {cmd::kPause, "&Pause\tAlt+P or Alt+F1", "一時停止(&P)\tAlt+P or Alt+F1"},
      {cmd::kIplReset, "&IPL Reset\tAlt+F12", "IPLﾘｾｯﾄ(&I)\tAlt+F12"},
      {cmd::kTapeSettings, "Se&ttings...", "設定(&T)..."},
      {cmd::kModel80B, "MZ-&80B/80B2", "MZ-&80B/80B2"},
      {cmd::kModel2000, "MZ-&2000/2200", "MZ-&2000/2200"},
      {cmd::kKeyCursor2468, "Cursor Keys = &2468\tAlt+1", "ｶｰｿﾙｷｰを&2468\tAlt+1"},
      {cmd::kKeyCursor00135, "Cursor Keys = [00]&135\tAlt+2", "ｶｰｿﾙｷｰを[00]&135\tAlt+2"},
      {cmd::kKeyTen0Is00, "Ten Keys &0 = [00]\tAlt+3", "ﾃﾝｷｰ&0を[00]\tAlt+3"},
      {cmd::kDiskWriteback1, "&Writeback", "ﾃﾞｰﾀ更新(&W)"},
      {cmd::kDiskWriteback2, "&Writeback", "ﾃﾞｰﾀ更新(&W)"},
      {cmd::kDiskChange3, "&Change...", "挿入/交換(&C)..."},
      {cmd::kDiskWriteback3, "&Writeback", "ﾃﾞｰﾀ更新(&W)"},
      {cmd::kDiskChange4, "&Change...", "挿入/交換(&C)..."},
      {cmd::kDiskWriteback4, "&Writeback", "ﾃﾞｰﾀ更新(&W)"},
      {cmd::kDiskEject1, "&Eject", "取り出し(&E)"},
      {cmd::kDiskEject2, "&Eject", "取り出し(&E)"},
      {cmd::kDiskEject3, "&Eject", "取り出し(&E)"},
      {cmd::kDiskEject4, "&Eject", "取り出し(&E)"},
      {cmd::kTapeEject, "&Eject\tAlt+\\", "取り出し(&E)\tAlt+\\"},
      {cmd::kAbout, "&About", "ﾊﾞｰｼﾞｮﾝ情報(&A)"},
      {cmd::kTapeChange, "&Change or Exec...", "ﾃｰﾌﾟ挿入/実行(&C)..."},
      {cmd::kExit, "E&xit", "終了(&X)"},
      {cmd::k15KHz, "&15KHz\tAlt+N", "&15KHz\tAlt+N"},
      {cmd::k24KHz, "&24KHz\tAlt+B", "&24KHz\tAlt+B"},
      {cmd::kFullScreen, "&Full Screen mode\tAlt+Enter", "全画面(&F)\tAlt+Enter"},
      {cmd::kVBlankSpecial, "&V-Blank Special mode", "特殊Vﾌﾞﾗﾝｸﾓｰﾄﾞ(&V)"},
      {cmd::kTapeSpeaker, "En. Spea&ker and Slow", "1倍速/ｽﾋﾟｰｶｰ(&K)"},
      {cmd::kIplMemoryInit, "&IPL Memory Initialize", "IPL時ﾒﾓﾘ初期化(&I)"},
      {cmd::kTapeRewindToHead, "Rew to &Head(|<<)", "先頭(&H) |<<"},
      {cmd::kSound, "Enable &Sounds mode\tAlt+S or Alt+F3", "ｻｳﾝﾄﾞ有効(&S)\tAlt+S or Alt+F3"},
      {cmd::kEnglishFont, "Use &English Font", "英語ﾌｫﾝﾄ(&E)"},
      {cmd::kFdDropAutoIpl, "Drop &Auto IPL mode", "ﾄﾞﾛｯﾌﾟ自動IPL(&A)"},
      {cmd::kTapeStop, "&Stop([])\tAlt+/", "停止(&S) []\tAlt+/"},
      {cmd::kTapeRewind, "&Rew(<<)\tAlt+<", "巻き戻し(&R) <<\tAlt+<"},
      {cmd::kTapeFastForward, "&FF(>>)\tAlt+>", "早送り(&F) >>\tAlt+>"},
      {cmd::kPlugins, "&Plugins Supports Settings...", "ﾌﾟﾗｸﾞｲﾝ設定(&P)..."},
      {cmd::kStatesSave, "States &Save\tAlt+F8", "状態ﾌｧｲﾙ保存(&S)\tAlt+F8"},
      {cmd::kStatesLoad, "States &Load...", "状態ﾌｧｲﾙ読込(&L)..."},
      {cmd::kStatesSaveAs, "States Save &As...", "名前をつけて状態保存(&A)..."},
      {cmd::kFdInterface, "Enable &IF", "ｲﾝﾀｰﾌｪｰｽ有効(&I)"},
      {cmd::kFont8x16, "Use &8x16 24KHz Font", "8x16 24KHzﾌｫﾝﾄ(&8)"},
      {cmd::kCounter2000, "MZ-&2000/2200/80B", "MZ-&2000/2200/80B"},
      {cmd::kCounterBytes, "&bytes", "&bytes"},
      {cmd::kCounterKbytes, "&Kbytes", "&Kbytes"},
      {cmd::kCounter2500, "MZ-2&500", "MZ-2&500"},
      {cmd::kForceReadOnly, "Force Read &Only mode", "読み込み専用強制(&O)"},
      {cmd::kQdChange, "&Change...", "挿入/交換(&C)..."},
      {cmd::kQdEject, "&Eject", "取り出し(&E)"},
      {cmd::kKeyZxTabSpace, "&ZX <-> TAB/SPACE\tAlt+4", "&ZXとTAB/SPACEを入替\tAlt+4"},
      {cmd::kKeyGrphTab, "&GRPH <-> TAB\tAlt+5", "&GRPHとTABを入替\tAlt+5"},
      {cmd::kDropToFd2, "Drop to &FD2 mode", "ﾄﾞﾛｯﾌﾟ先はFD2(&F)"},
      {cmd::kTapeDropAutoIpl, "Drop &Auto IPL mode", "ﾄﾞﾛｯﾌﾟ自動IPL(&A)"},
      {cmd::kTapeSounds, "Enable S&ounds mode", "効果音(&O)"},
      {cmd::kFdSounds, "Enable &Sounds mode", "効果音(&S)"},
      {cmd::kReverseBlank, "Co&ns. Rev. Blank on Color", "ｶﾗｰ画面反転時ﾌﾞﾗﾝｸ(&N)"},
      {cmd::kWindowX1, "Window Size x &1", "ｳｲﾝﾄﾞｳｻｲｽﾞ 等倍(&1)"},
      {cmd::kWindowX2, "Window Size x &2", "ｳｲﾝﾄﾞｳｻｲｽﾞ 2倍(&2)"},
      {cmd::kClock4, "&4MHz\tAlt+]", "&4MHz\tAlt+]"},
      {cmd::kClock6, "&6MHz", "&6MHz"},
      {cmd::kClock8, "&8MHz", "&8MHz"},
      {cmd::kClock400, "4&00MHz", "4&00MHz"},
      {cmd::kDeviceConfig, "Devic&e Configurations...", "ﾃﾊﾞｲｽ設定(&E)..."},
      {cmd::kLanguageAuto, "&Automatics", "自動(&Automatics)"},
      {cmd::kLanguageEnglish, "&English", "英語(&English)"},
      {cmd::kLanguageJapanese, "&Japanese", "日本語(&Japanese)"},
      {cmd::kCopy, "&Copy to Clipboard", "ｺﾋﾟｰ(&C) (ｸﾘｯﾌﾟﾎﾞｰﾄﾞ)"},
      {cmd::kPaste, "Pas&te", "貼り付け(&T)"},
      {cmd::kAutoInitIo, "&Auto Init. I/O on Reset", "ﾘｾｯﾄ時I/O自動初期化(&A)"},
      {cmd::kPasteSettings, "Paste S&ettings...", "貼り付け設定(&E)..."},
      {cmd::kPasteStop, "Paste St&op", "貼り付け中断(&O)"},
      {cmd::kFdFast, "Fast &Running mode", "高速ｱｸｾｽﾓｰﾄﾞ(&R)"},
      {cmd::kFdIgnoreCrc, "I&gnore Read CRC Checks", "読込時CRCﾁｪｯｸ無視(&G)"},
      {cmd::kFdErase17, "In format, &erase 17sct/CRC", "ﾌｫｰﾏｯﾄ時17ｾｸﾀCRC消去(&E)"},
      {cmd::kIplMemoryZero, "Memory Init. is &Zero clear", "ﾒﾓﾘ初期化時はｾﾞﾛｸﾘｱ(&Z)"},
      {cmd::kWindowX15, "Window Size x 1.&5", "ｳｲﾝﾄﾞｳｻｲｽﾞ 1.5倍(&5)"},
      {cmd::kKeyTen123, "Ten Keys 1 2 &3 = 0 [00] .\tAlt+6", "ﾃﾝｷｰ1 2 &3を0 [00] .\tAlt+6"},
      {cmd::kSoundInterpolation, "Sound Time Interpolations(&0)", "ｻｳﾝﾄﾞ時間軸補完(&0)"},
      {cmd::kDebugger, "De&bugger\tAlt+D", "ﾃﾞﾊﾞｯｶﾞ(&B)\tAlt+D"},
      {cmd::kInfoScreen, "System &Information\tAlt+F2", "ｼｽﾃﾑ情報(&I)\tAlt+F2"},
      {cmd::kMonitorToggle, "Green/Color &Monitor\tAlt+F4", "ｸﾞﾘｰﾝ/ｶﾗｰ切替(&M)\tAlt+F4"},
      {cmd::kClockDown, "Clock &Down 1MHz\tAlt+F9", "ｸﾛｯｸ1MHz減(&D)\tAlt+F9"},
      {cmd::kClockUp, "Clock &Up 1MHz\tAlt+F10", "ｸﾛｯｸ1MHz増(&U)\tAlt+F10"},
      {cmd::kGettingStarted, "&Getting started", "はじめに(&G)"},
      {cmd::kKeyboardMap, "&Keyboard map", "ｷｰﾎﾞｰﾄﾞ配置(&K)"},
  };
  std::set<int> seen;
  for (const Label& l : labels) {
    // Failures inside the loop then print the command id, which tells which of the many rows went
    // wrong.
    SCOPED_TRACE(l.id);
    const MenuNode* n = menu_find(l.id);
    // This is an ASSERT rather than an EXPECT because the next lines dereference n, and a missing
    // command would otherwise crash the test.
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(menu_label(*n, 0), l.en);
    EXPECT_STREQ(menu_label(*n, 1), l.ja);
    // These are the ids the table covers; they are compared with the menu's own ids once the loop
    // ends.
    seen.insert(l.id);
  }
  // No item beyond the table, and each command once.
  std::set<int> ids;
  // insert(...).second is false when the id was already in the set. A command placed in two menu
  // items therefore fails here and prints its id.
  for (const MenuNode* n : menu_items()) EXPECT_TRUE(ids.insert(n->id).second) << n->id;
  // Every table id was already found by menu_find, so inequality here means the menu holds an item
  // with no row in the table.
  EXPECT_EQ(ids, seen);
}

// Checks that the bar holds exactly seven pop-ups in this order, with both labels for each. Each
// pop-up is identified by the first command reached depth first inside it.
TEST(MenuModel, PopUpsInTheirPlaces) {
  const auto& bar = menu_bar();
  struct Top {
    const char* en;
    const char* ja;
    int first_item; // the first command inside, found depth first
  };
  const Top tops[] = {
      {"&File", "ﾌｧｲﾙ(&F)", cmd::kPause},
      {"Cas&Tape", "ｶｾｯﾄﾃｰﾌﾟ(&T)", cmd::kTapeChange},
      {"F&D", "ﾌﾛｯﾋﾟｰﾃﾞｨｽｸ(&D)", cmd::kDiskChange1},
      {"&QD", "ｸｲｯｸﾃﾞｨｽｸ(&Q)", cmd::kQdChange},
      {"Too&ls", "ﾂｰﾙ(&L)", cmd::kPlugins},
      {"&View", "表示(&V)", cmd::kWindowX1},
      {"&Help", "ﾍﾙﾌﾟ(&H)", cmd::kGettingStarted},
  };
  // This is an ASSERT so that the loop below can index tops[i] with i running over the bar.
  ASSERT_EQ(bar.size(), std::size(tops));
  // The lambda is held in a std::function so it can call itself. It returns an item's own id, or
  // descends into the children in order. It returns 0 when a subtree holds no item, and the if
  // then moves on to the next sibling. For example, File yields kPause.
  std::function<int(const MenuNode&)> first = [&](const MenuNode& n) {
    if (n.kind == MenuKind::Item) return n.id;
    for (const MenuNode& c : n.children)
      if (int id = first(c)) return id;
    return 0;
  };
  // Position i in the bar is the same index that menu_refresh takes as its position in the tests
  // below, so the order checked here also fixes those positions.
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
  // Each nested pop-up is looked up anywhere under the bar by its English label. Its direct item
  // children are then compared in order; separators and deeper pop-ups are left out of the list.
  const Nested nested[] = {
      {"&UI Languages",
       "UI Lang/言語(&U)",
       {cmd::kLanguageAuto, cmd::kLanguageEnglish, cmd::kLanguageJapanese}},
      {"Co&unter Types",
       "ｶｳﾝﾀ選択(&U)",
       {cmd::kCounter2000, cmd::kCounter2500, cmd::kCounterKbytes, cmd::kCounterBytes}},
      {"Drive &1", "ﾄﾞﾗｲﾌﾞ&1", {cmd::kDiskChange1, cmd::kDiskEject1, cmd::kDiskWriteback1}},
      {"Drive &2", "ﾄﾞﾗｲﾌﾞ&2", {cmd::kDiskChange2, cmd::kDiskEject2, cmd::kDiskWriteback2}},
      {"Drive &3", "ﾄﾞﾗｲﾌﾞ&3", {cmd::kDiskChange3, cmd::kDiskEject3, cmd::kDiskWriteback3}},
      {"Drive &4", "ﾄﾞﾗｲﾌﾞ&4", {cmd::kDiskChange4, cmd::kDiskEject4, cmd::kDiskWriteback4}},
      {"&Keydef. Selects",
       "ｷｰ割り当て(&K)",
       {cmd::kKeyCursor2468, cmd::kKeyCursor00135, cmd::kKeyTen0Is00, cmd::kKeyZxTabSpace,
        cmd::kKeyGrphTab, cmd::kKeyTen123}},
      {"&Display Colors", "ﾃﾞｨｽﾌﾟﾚｲ色ﾓｰﾄﾞ(&D)", {cmd::kGreen, cmd::kColor}},
      {"Display &Resolutions", "ﾃﾞｨｽﾌﾟﾚｲ解像度(&R)", {cmd::k15KHz, cmd::k24KHz}},
      {"Select &Fonts", "ﾌｫﾝﾄ選択(&F)", {cmd::kEnglishFont, cmd::kFont8x16}},
      {"System &Clock",
       "ｼｽﾃﾑｸﾛｯｸ(&C)",
       {cmd::kClock4, cmd::kClock6, cmd::kClock8, cmd::kClock400, cmd::kHardwareSpeed}},
  };
  // A depth-first search over pop-ups only, returning the first one whose English label matches
  // exactly, or nullptr when none does.
  std::function<const MenuNode*(const std::vector<MenuNode>&, const char*)> find =
      [&](const std::vector<MenuNode>& nodes, const char* en) -> const MenuNode* {
    for (const MenuNode& n : nodes) {
      // Items hold no children and are not what is searched for, so only pop-ups are compared and
      // descended into.
      if (n.kind != MenuKind::Popup) continue;
      if (std::string(menu_label(n, 0)) == en) return &n;
      // If a child pop-up holds the match, it is returned at once; otherwise the search goes on
      // with the next sibling.
      if (const MenuNode* f = find(n.children, en)) return f;
    }
    return nullptr;
  };
  for (const Nested& want : nested) {
    SCOPED_TRACE(want.en);
    const MenuNode* n = find(bar, want.en);
    // This is an ASSERT because n is dereferenced on the next lines.
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(menu_label(*n, 1), want.ja);
    std::vector<int> items;
    // Only Item nodes are kept, so a separator between items does not change the list compared
    // below.
    for (const MenuNode& c : n->children)
      if (c.kind == MenuKind::Item) items.push_back(c.id);
    // Vector equality checks count and order, so an item moved within its pop-up fails here even
    // if it is still present.
    EXPECT_EQ(items, want.items);
  }
}

// A machine with its deck and drives, and a one-second wave tape and an empty D88 image at
// hand.
struct RefreshRig {
  // Holds the wave and D88 files that load_tape and load_disk write.
  TempDir dir;
  TestMachine t;
  StderrFrontEnd front;
  RefreshRig() {
    // The front end is attached before tape_init and disk_init run.
    t.m.frontend = &front;
    tape_init(t.m);
    disk_init(t.m);
  }
  // The destructor body runs before the members are destroyed (front, then t, then dir). The tape
  // and drives are therefore released while the temporary directory still exists.
  ~RefreshRig() {
    tape_unload(t.m);
    disk_shutdown(t.m);
  }
  // Writes the fixture's one-second wave to t.wav and requires tape_change to report it as a wave
  // tape. An ASSERT failure here returns from this helper only, but the failure is still recorded
  // against the test.
  void load_tape() {
    const std::string path = (dir / "t.wav").string();
    ASSERT_TRUE(write_file(path, CommandRig::wave()));
    ASSERT_EQ(tape_change(t.m, path.c_str(), 1), kTapeWav);
  }
  // Builds a 0x2B0 (688) byte image that is all zeros except its own length, written little-endian
  // at offset 0x1C (the D88 disk-size field). It then loads the image into the zero-based drive
  // given.
  void load_disk(int drive) {
    std::vector<uint8_t> image(0x2B0, 0);
    const uint32_t size = static_cast<uint32_t>(image.size());
    // Worked example: size 0x2B0 gives bytes 0xB0, 0x02, 0x00, 0x00 at offsets 0x1C to 0x1F.
    for (int i = 0; i < 4; ++i) image[0x1C + i] = static_cast<uint8_t>(size >> (8 * i));
    std::string name = "d0.d88";
    // Replacing the second character gives each drive its own file. Drive 2 writes d2.d88. This
    // needs drive to be in the range 0 to 9 to stay a single digit.
    name[1] = static_cast<char>('0' + drive);
    const std::string path = (dir / name).string();
    ASSERT_TRUE(write_file(path, image));
    // disk_load must return 1 for the case to describe a loaded drive.
    ASSERT_EQ(disk_load(t.m, drive, path, 1, 1, 0), 1);
  }
};

// The state of one item after the refresh of `position`: {checked, greyed}, -1 untouched.
std::pair<int, int> item_state(RefreshRig& r, const MenuFacts& f, int position, int id) {
  // Both fields start at -1, meaning that nothing in the refresh touched them.
  std::pair<int, int> out{-1, -1};
  // menu_refresh returns states for the pop-up at position. Every entry for id is merged in, and a
  // field is only overwritten when that entry sets it (0 or more). A check set by one entry and a
  // grey set by another therefore both appear in the result.
  for (const MenuItemState& s : menu_refresh(r.t.m, f, position))
    if (s.id == id) {
      if (s.checked >= 0) out.first = s.checked;
      if (s.greyed >= 0) out.second = s.greyed;
    }
  return out;
}

// Each case changes one machine setting or menu fact, refreshes one top-level position, and checks
// one item's {checked, greyed} pair. Cases with an empty setter pin the defaults of a fresh
// machine: Pause unchecked, MZ-2000 checked, language automatic, green, 24 kHz, 4 MHz, floppy drop
// auto IPL checked but enabled, and x1 window.
TEST(MenuModel, RefreshFollowsTheMachineState) {
  struct Case {
    const char* what;
    std::function<void(RefreshRig&, MenuFacts&)> set;
    int position;
    int id;
    int checked, greyed; // -1: the refresh leaves it alone
  };
  // Shortens the path to the machine's context. Setters that use it capture it by reference ([&]),
  // while the others capture nothing.
  auto ctx = [](RefreshRig& r) -> MachineContext& { return r.t.m.ctx; };
  // Cases are grouped by position in bar order: 0 File, 1 CasTape, 2 FD, 3 QD, 4 Tools and 5 View.
  const std::vector<Case> cases = {
      {"running", [](RefreshRig&, MenuFacts&) {}, 0, cmd::kPause, 0, -1},
      {"paused", [&](RefreshRig& r, MenuFacts&) { ctx(r).run.paused = 1; }, 0, cmd::kPause, 1, -1},
      {"MZ-2000 checked", [](RefreshRig&, MenuFacts&) {}, 0, cmd::kModel2000, 1, -1},
      {"MZ-80B unchecked", [](RefreshRig&, MenuFacts&) {}, 0, cmd::kModel80B, 0, -1},
      {"MZ-80B model", [&](RefreshRig& r, MenuFacts&) { ctx(r).run.mzmode = 1; }, 0, cmd::kModel80B, 1, -1},
      {"states: save while a program runs", [](RefreshRig&, MenuFacts&) {}, 0, cmd::kStatesSave, -1, 0},
      {"states: save as greyed while the IPL runs",
       [&](RefreshRig& r, MenuFacts&) { ctx(r).run.run_state = 1; }, 0, cmd::kStatesSaveAs, -1, 1},
      {"states: load is always offered", [&](RefreshRig& r, MenuFacts&) { ctx(r).run.run_state = 1; },
       0, cmd::kStatesLoad, -1, -1},
      {"copy without a clipboard", [](RefreshRig&, MenuFacts&) {}, 0, cmd::kCopy, -1, 1},
      {"copy", [](RefreshRig&, MenuFacts& f) { f.paste = true; }, 0, cmd::kCopy, -1, 0},
      {"paste without clipboard text", [](RefreshRig&, MenuFacts& f) { f.paste = true; }, 0,
       cmd::kPaste, -1, 1},
      {"paste with clipboard text",
       [](RefreshRig&, MenuFacts& f) { f.paste = f.clipboard_text = true; }, 0, cmd::kPaste, -1, 0},
      {"paste while pasting",
       [](RefreshRig& r, MenuFacts& f) {
         // Paste is allowed and the clipboard has text. A paste already running still greys Paste,
         // so it cannot be started twice.
         f.paste = f.clipboard_text = true;
         r.t.m.keys.paste_running = 1;
       },
       0, cmd::kPaste, -1, 1},
      {"paste stop while pasting",
       [](RefreshRig& r, MenuFacts& f) {
         // A running paste is what enables Paste Stop. The "paste stop idle" case shows it greyed
         // otherwise.
         f.paste = true;
         r.t.m.keys.paste_running = 1;
       },
       0, cmd::kPasteStop, -1, 0},
      {"paste stop idle", [](RefreshRig&, MenuFacts& f) { f.paste = true; }, 0, cmd::kPasteStop, -1, 1},
      {"language automatic", [](RefreshRig&, MenuFacts&) {}, 0, cmd::kLanguageAuto, 1, -1},
      {"language English", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.UI_Language = 0; }, 0, cmd::kLanguageEnglish,
       1, -1},
      {"language Japanese", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.UI_Language = 1; }, 0,
       cmd::kLanguageJapanese, 1, -1},
      {"automatic unchecked for Japanese",
       [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.UI_Language = 1; }, 0, cmd::kLanguageAuto, 0, -1},

      {"tape eject without a tape", [](RefreshRig&, MenuFacts&) {}, 1, cmd::kTapeEject, -1, 0},
      {"tape eject locked", [](RefreshRig& r, MenuFacts&) { tape_set_lock(r.t.m, 1); }, 1, cmd::kTapeEject,
       -1, 1},
      {"stop without a tape", [](RefreshRig&, MenuFacts&) {}, 1, cmd::kTapeStop, -1, 1},
      {"rewind with a tape", [](RefreshRig& r, MenuFacts&) { r.load_tape(); }, 1, cmd::kTapeRewind, -1, 0},
      {"rewind to head locked",
       [](RefreshRig& r, MenuFacts&) {
         // Compared with "rewind with a tape", the lock alone turns a loaded deck's rewind-to-head
         // item grey.
         r.load_tape();
         tape_set_lock(r.t.m, 1);
       },
       1, cmd::kTapeRewindToHead, -1, 1},
      {"speaker", [&](RefreshRig& r, MenuFacts&) { ctx(r).tape.tapespeaker = 1; }, 1, cmd::kTapeSpeaker, 1, -1},
      {"counter MZ-2500", [&](RefreshRig& r, MenuFacts&) { ctx(r).tape.tapecounter_mode = 1; }, 1,
       cmd::kCounter2500, 1, -1},
      {"counter bytes", [&](RefreshRig& r, MenuFacts&) { ctx(r).tape.tapecounter_mode = 3; }, 1,
       cmd::kCounterBytes, 1, -1},
      {"counter MZ-2000 off", [&](RefreshRig& r, MenuFacts&) { ctx(r).tape.tapecounter_mode = 2; }, 1,
       cmd::kCounter2000, 0, -1},
      {"tape drop auto IPL", [](RefreshRig&, MenuFacts&) {}, 1, cmd::kTapeDropAutoIpl, 1, -1},
      {"tape sounds off", [&](RefreshRig& r, MenuFacts&) { ctx(r).sound.enable_soundtape = 0; }, 1,
       cmd::kTapeSounds, 0, -1},

      {"drive 1 empty: eject greyed", [](RefreshRig&, MenuFacts&) {}, 2, cmd::kDiskEject1, -1, 1},
      {"drive 3 loaded: eject", [](RefreshRig& r, MenuFacts&) { r.load_disk(2); }, 2, cmd::kDiskEject3, -1,
       0},
      {"drive 3 loaded: writeback greyed", [](RefreshRig& r, MenuFacts&) { r.load_disk(2); }, 2,
       cmd::kDiskWriteback3, -1, 1},
      {"drive 4 modified: writeback",
       [](RefreshRig& r, MenuFacts&) {
         // Drive index 3 is Drive 4. Setting modified directly makes Writeback available, whereas
         // a freshly loaded drive (the drive 3 case) keeps it greyed.
         r.load_disk(3);
         r.t.m.disk.drive[3].modified = 1;
       },
       2, cmd::kDiskWriteback4, -1, 0},
      {"floppy interface", [&](RefreshRig& r, MenuFacts&) { ctx(r).disk.enable_fddif = 1; }, 2, cmd::kFdInterface,
       1, -1},
      {"fast", [&](RefreshRig& r, MenuFacts&) { ctx(r).disk.fd_exec_fast = 1; }, 2, cmd::kFdFast, 1, -1},
      {"ignore CRC", [&](RefreshRig& r, MenuFacts&) { ctx(r).disk.fd_ignore_crc = 1; }, 2, cmd::kFdIgnoreCrc, 1,
       -1},
      {"erase 17", [&](RefreshRig& r, MenuFacts&) { ctx(r).disk.fd_erase_sct17crc = 1; }, 2, cmd::kFdErase17, 1,
       -1},
      {"drop to FD2", [&](RefreshRig& r, MenuFacts&) { ctx(r).disk.droptofd2 = 1; }, 2, cmd::kDropToFd2, 1, -1},
      {"drop auto IPL", [](RefreshRig&, MenuFacts&) {}, 2, cmd::kFdDropAutoIpl, 1, 0},
      {"drop auto IPL greyed by FD2", [&](RefreshRig& r, MenuFacts&) { ctx(r).disk.droptofd2 = 1; }, 2,
       cmd::kFdDropAutoIpl, 1, 1},
      {"floppy sounds", [](RefreshRig&, MenuFacts&) {}, 2, cmd::kFdSounds, 1, -1},

      {"no Quick Disk board: change", [](RefreshRig&, MenuFacts&) {}, 3, cmd::kQdChange, -1, 1},
      {"no Quick Disk board: eject", [](RefreshRig&, MenuFacts&) {}, 3, cmd::kQdEject, -1, 1},

      {"plug-in dialog", [](RefreshRig&, MenuFacts& f) { f.plugins = true; }, 4, cmd::kPlugins, -1, 0},
      {"key bit 0", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.keyboard_mode = 1; }, 4, cmd::kKeyCursor2468, 1, -1},
      {"key bit 1", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.keyboard_mode = 2; }, 4, cmd::kKeyCursor00135, 1, -1},
      {"key bit 2", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.keyboard_mode = 4; }, 4, cmd::kKeyTen0Is00, 1, -1},
      {"key bit 3", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.keyboard_mode = 8; }, 4, cmd::kKeyZxTabSpace, 1, -1},
      {"key bit 4", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.keyboard_mode = 16; }, 4, cmd::kKeyGrphTab, 1,
       -1},
      {"key bit 5", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.keyboard_mode = 32; }, 4, cmd::kKeyTen123, 1,
       -1},
      {"key bit 5 off", [&](RefreshRig& r, MenuFacts&) { ctx(r).ui.keyboard_mode = 31; }, 4, cmd::kKeyTen123,
       0, -1},
      {"green monitor", [](RefreshRig&, MenuFacts&) {}, 4, cmd::kGreen, 1, -1},
      {"colour monitor", [&](RefreshRig& r, MenuFacts&) { ctx(r).display.displaymode = 1; }, 4, cmd::kColor, 1,
       -1},
      {"24 kHz", [](RefreshRig&, MenuFacts&) {}, 4, cmd::k24KHz, 1, -1},
      {"15 kHz", [&](RefreshRig& r, MenuFacts&) { ctx(r).display.screen_highreso = 0; }, 4, cmd::k15KHz, 1, -1},
      {"8x16 font", [&](RefreshRig& r, MenuFacts&) { ctx(r).display.font_select = 1; }, 4, cmd::kFont8x16, 1, -1},
      {"English font", [&](RefreshRig& r, MenuFacts&) { ctx(r).display.font_english = 1; }, 4, cmd::kEnglishFont, 1,
       -1},
      {"4 MHz", [](RefreshRig&, MenuFacts&) {}, 4, cmd::kClock4, 1, -1},
      {"6 MHz", [&](RefreshRig& r, MenuFacts&) { ctx(r).clock.nowZ80Clock = 6000; }, 4, cmd::kClock6, 1, -1},
      {"8 MHz", [&](RefreshRig& r, MenuFacts&) { ctx(r).clock.nowZ80Clock = 8000; }, 4, cmd::kClock8, 1, -1},
      {"400 MHz", [&](RefreshRig& r, MenuFacts&) { ctx(r).clock.nowZ80Clock = 400000; }, 4, cmd::kClock400, 1,
       -1},
      {"a custom clock checks the speed settings",
       [&](RefreshRig& r, MenuFacts&) { ctx(r).clock.nowZ80Clock = 5000; }, 4, cmd::kHardwareSpeed, 1, -1},
      {"a custom clock checks no clock item",
       [&](RefreshRig& r, MenuFacts&) { ctx(r).clock.nowZ80Clock = 5000; }, 4, cmd::kClock4, 0, -1},
      {"speed settings unchecked at 4 MHz", [](RefreshRig&, MenuFacts&) {}, 4, cmd::kHardwareSpeed, 0, -1},
      {"reverse blank", [&](RefreshRig& r, MenuFacts&) { ctx(r).display.consoler_cblank = 1; }, 4, cmd::kReverseBlank,
       1, -1},
      {"V-blank special", [&](RefreshRig& r, MenuFacts&) { ctx(r).display.vblankspecial = 1; }, 4, cmd::kVBlankSpecial,
       1, -1},
      {"force read-only", [&](RefreshRig& r, MenuFacts&) { ctx(r).disk.forcereadonly = 1; }, 4, cmd::kForceReadOnly,
       1, -1},
      {"auto init I/O", [](RefreshRig&, MenuFacts&) {}, 4, cmd::kAutoInitIo, 1, -1},
      {"IPL memory init", [](RefreshRig&, MenuFacts&) {}, 4, cmd::kIplMemoryInit, 1, -1},
      {"zero clear", [](RefreshRig&, MenuFacts&) {}, 4, cmd::kIplMemoryZero, 0, -1},
      {"sound", [&](RefreshRig& r, MenuFacts&) { ctx(r).sound.soundmode = 0; }, 4, cmd::kSound, 0, -1},
      {"interpolation", [](RefreshRig&, MenuFacts&) {}, 4, cmd::kSoundInterpolation, 1, -1},

      {"x1 window", [](RefreshRig&, MenuFacts&) {}, 5, cmd::kWindowX1, 1, 0},
      {"x1.5 window",
       [](RefreshRig&, MenuFacts& f) {
         // A 960x600 picture checks x1.5 and leaves it enabled.
         f.picture_w = 960;
         f.picture_h = 600;
       },
       5, cmd::kWindowX15, 1, 0},
      {"a size between is none of them",
       [](RefreshRig&, MenuFacts& f) {
         // 1280x801 sits between the preset sizes, and the case expects x2 unchecked. The check
         // therefore needs the size to match, not just come close.
         f.picture_w = 1280;
         f.picture_h = 801;
       },
       5, cmd::kWindowX2, 0, 0},
      {"full screen greys the sizes", [](RefreshRig&, MenuFacts& f) { f.fullscreen = true; }, 5,
       cmd::kWindowX2, 0, 1},
      {"full screen checked", [](RefreshRig&, MenuFacts& f) { f.fullscreen = true; }, 5, cmd::kFullScreen, 1,
       -1},
  };
  // Each case gets its own rig and facts, so a setting or loaded file from one case cannot carry
  // into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefreshRig r;
    MenuFacts f;
    // The setter runs after construction and before the refresh, so it overrides the fresh
    // machine's defaults.
    c.set(r, f);
    // -1 in the expected pair means the refresh must leave that field alone for this item.
    EXPECT_EQ(item_state(r, f, c.position, c.id), std::make_pair(c.checked, c.greyed));
  }
}

// For positions 0 to 5, the refresh must return at least one state, and every id it names must sit
// somewhere under that position's top-level pop-up. Help, at position 6, must return nothing.
TEST(MenuModel, EachPositionRefreshesOnlyItsOwnItems) {
  RefreshRig r;
  MenuFacts f;
  // Every refreshed item belongs to the top-level pop-up at that position.
  const auto& bar = menu_bar();
  // Collects item ids through every nesting level, so Drive 1's items count as part of the FD
  // pop-up.
  std::function<void(const MenuNode&, std::set<int>&)> ids = [&](const MenuNode& n,
                                                                 std::set<int>& out) {
    if (n.kind == MenuKind::Item) out.insert(n.id);
    for (const MenuNode& c : n.children) ids(c, out);
  };
  // The bar has seven pop-ups, as PopUpsInTheirPlaces asserts. Position 6 is checked separately
  // after the loop because it is expected to be empty.
  for (int pos = 0; pos < 6; ++pos) {
    std::set<int> own;
    ids(bar[static_cast<size_t>(pos)], own);
    const auto states = menu_refresh(r.t.m, f, pos);
    EXPECT_FALSE(states.empty());
    // set::count is 0 or 1, so this fails on any id that belongs to a different pop-up and prints
    // the position and id.
    for (const MenuItemState& s : states) EXPECT_TRUE(own.count(s.id)) << pos << " " << s.id;
  }
  EXPECT_TRUE(menu_refresh(r.t.m, f, 6).empty()) << "help has nothing to refresh";
}

} // namespace
} // namespace kite::test
