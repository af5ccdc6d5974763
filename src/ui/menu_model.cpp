// The menus' texts and structure, and the refresh of their check marks and greyed items.
#include "ui/menu_model.h"

#include "disk/disk.h"
#include "host/board_storage.h"
#include "input/paste.h"
#include "machine/machine.h"
#include "tape/tape.h"

namespace kite {

namespace {

// The English label goes in slot 0 and the Japanese in slot 1, matching menu_label's index. An
// item has no children.
MenuNode item(int id, const char* en, const char* ja) {
  return MenuNode{MenuKind::Item, id, {en, ja}, {}};
}
// A pop-up carries id 0, so menu_find never returns it, and collect descends into its children.
MenuNode popup(const char* en, const char* ja, std::vector<MenuNode> children) {
  return MenuNode{MenuKind::Popup, 0, {en, ja}, std::move(children)};
}
// The default node is a Separator with id 0 and empty labels, which collect skips.
MenuNode separator() { return MenuNode{}; }

// The order of the top-level pop-ups fixes the positions menu_refresh switches on (0 File through
// 5 View). Reordering them sends each pop-up another pop-up's refresh. Text after a tab is only
// displayed, and nothing here binds the key it names.
std::vector<MenuNode> build_menus() {
  return {
      popup("&File", "ﾌｧｲﾙ(&F)",
            {
                item(cmd::kPause, "&Pause\tAlt+P or Alt+F1", "一時停止(&P)\tAlt+P or Alt+F1"),
                item(cmd::kReset, "&Reset\tAlt+F11", "ﾘｾｯﾄ(&R)\tAlt+F11"),
                item(cmd::kIplReset, "&IPL Reset\tAlt+F12", "IPLﾘｾｯﾄ(&I)\tAlt+F12"),
                separator(),
                item(cmd::kModel2000, "MZ-&2000/2200", "MZ-&2000/2200"),
                item(cmd::kModel80B, "MZ-&80B/80B2", "MZ-&80B/80B2"),
                separator(),
                item(cmd::kStatesLoad, "States &Load...", "状態ﾌｧｲﾙ読込(&L)..."),
                item(cmd::kStatesSave, "States &Save\tAlt+F8", "状態ﾌｧｲﾙ保存(&S)\tAlt+F8"),
                item(cmd::kStatesSaveAs, "States Save &As...", "名前をつけて状態保存(&A)..."),
                separator(),
                item(cmd::kCopy, "&Copy to Clipboard", "ｺﾋﾟｰ(&C) (ｸﾘｯﾌﾟﾎﾞｰﾄﾞ)"),
                item(cmd::kPaste, "Pas&te", "貼り付け(&T)"),
                item(cmd::kPasteStop, "Paste St&op", "貼り付け中断(&O)"),
                item(cmd::kPasteSettings, "Paste S&ettings...", "貼り付け設定(&E)..."),
                separator(),
                popup("&UI Languages", "UI Lang/言語(&U)",
                      {
                          item(cmd::kLanguageAuto, "&Automatics", "自動(&Automatics)"),
                          item(cmd::kLanguageEnglish, "&English", "英語(&English)"),
                          item(cmd::kLanguageJapanese, "&Japanese", "日本語(&Japanese)"),
                      }),
                separator(),
                item(cmd::kExit, "E&xit", "終了(&X)"),
            }),
      popup("Cas&Tape", "ｶｾｯﾄﾃｰﾌﾟ(&T)",
            {
                item(cmd::kTapeChange, "&Change or Exec...", "ﾃｰﾌﾟ挿入/実行(&C)..."),
                separator(),
                item(cmd::kTapeEject, "&Eject\tAlt+\\", "取り出し(&E)\tAlt+\\"),
                item(cmd::kTapeStop, "&Stop([])\tAlt+/", "停止(&S) []\tAlt+/"),
                item(cmd::kTapeRewind, "&Rew(<<)\tAlt+<", "巻き戻し(&R) <<\tAlt+<"),
                item(cmd::kTapeFastForward, "&FF(>>)\tAlt+>", "早送り(&F) >>\tAlt+>"),
                item(cmd::kTapeRewindToHead, "Rew to &Head(|<<)", "先頭(&H) |<<"),
                separator(),
                item(cmd::kTapeSettings, "Se&ttings...", "設定(&T)..."),
                item(cmd::kTapeSpeaker, "En. Spea&ker and Slow", "1倍速/ｽﾋﾟｰｶｰ(&K)"),
                popup("Co&unter Types", "ｶｳﾝﾀ選択(&U)",
                      {
                          item(cmd::kCounter2000, "MZ-&2000/2200/80B", "MZ-&2000/2200/80B"),
                          item(cmd::kCounter2500, "MZ-2&500", "MZ-2&500"),
                          item(cmd::kCounterKbytes, "&Kbytes", "&Kbytes"),
                          item(cmd::kCounterBytes, "&bytes", "&bytes"),
                      }),
                item(cmd::kTapeDropAutoIpl, "Drop &Auto IPL mode", "ﾄﾞﾛｯﾌﾟ自動IPL(&A)"),
                item(cmd::kTapeSounds, "Enable S&ounds mode", "効果音(&O)"),
            }),
      popup("F&D", "ﾌﾛｯﾋﾟｰﾃﾞｨｽｸ(&D)",
            {
                popup("Drive &1", "ﾄﾞﾗｲﾌﾞ&1",
                      {
                          item(cmd::kDiskChange1, "&Change...", "挿入/交換(&C)..."),
                          item(cmd::kDiskEject1, "&Eject", "取り出し(&E)"),
                          item(cmd::kDiskWriteback1, "&Writeback", "ﾃﾞｰﾀ更新(&W)"),
                      }),
                popup("Drive &2", "ﾄﾞﾗｲﾌﾞ&2",
                      {
                          item(cmd::kDiskChange2, "&Change...", "挿入/交換(&C)..."),
                          item(cmd::kDiskEject2, "&Eject", "取り出し(&E)"),
                          item(cmd::kDiskWriteback2, "&Writeback", "ﾃﾞｰﾀ更新(&W)"),
                      }),
                popup("Drive &3", "ﾄﾞﾗｲﾌﾞ&3",
                      {
                          item(cmd::kDiskChange3, "&Change...", "挿入/交換(&C)..."),
                          item(cmd::kDiskEject3, "&Eject", "取り出し(&E)"),
                          item(cmd::kDiskWriteback3, "&Writeback", "ﾃﾞｰﾀ更新(&W)"),
                      }),
                popup("Drive &4", "ﾄﾞﾗｲﾌﾞ&4",
                      {
                          item(cmd::kDiskChange4, "&Change...", "挿入/交換(&C)..."),
                          item(cmd::kDiskEject4, "&Eject", "取り出し(&E)"),
                          item(cmd::kDiskWriteback4, "&Writeback", "ﾃﾞｰﾀ更新(&W)"),
                      }),
                separator(),
                item(cmd::kFdInterface, "Enable &IF", "ｲﾝﾀｰﾌｪｰｽ有効(&I)"),
                item(cmd::kFdFast, "Fast &Running mode", "高速ｱｸｾｽﾓｰﾄﾞ(&R)"),
                item(cmd::kFdIgnoreCrc, "I&gnore Read CRC Checks", "読込時CRCﾁｪｯｸ無視(&G)"),
                item(cmd::kFdErase17, "In format, &erase 17sct/CRC", "ﾌｫｰﾏｯﾄ時17ｾｸﾀCRC消去(&E)"),
                separator(),
                item(cmd::kDropToFd2, "Drop to &FD2 mode", "ﾄﾞﾛｯﾌﾟ先はFD2(&F)"),
                item(cmd::kFdDropAutoIpl, "Drop &Auto IPL mode", "ﾄﾞﾛｯﾌﾟ自動IPL(&A)"),
                item(cmd::kFdSounds, "Enable &Sounds mode", "効果音(&S)"),
            }),
      popup("&QD", "ｸｲｯｸﾃﾞｨｽｸ(&Q)",
            {
                item(cmd::kQdChange, "&Change...", "挿入/交換(&C)..."),
                item(cmd::kQdEject, "&Eject", "取り出し(&E)"),
            }),
      popup(
          "Too&ls", "ﾂｰﾙ(&L)",
          {
              item(cmd::kPlugins, "&Plugins Supports Settings...", "ﾌﾟﾗｸﾞｲﾝ設定(&P)..."),
              item(cmd::kDebugger, "De&bugger\tAlt+D", "ﾃﾞﾊﾞｯｶﾞ(&B)\tAlt+D"),
              separator(),
              popup("&Keydef. Selects", "ｷｰ割り当て(&K)",
                    {
                        item(cmd::kKeyCursor2468, "Cursor Keys = &2468\tAlt+1",
                             "ｶｰｿﾙｷｰを&2468\tAlt+1"),
                        item(cmd::kKeyCursor00135, "Cursor Keys = [00]&135\tAlt+2",
                             "ｶｰｿﾙｷｰを[00]&135\tAlt+2"),
                        item(cmd::kKeyTen0Is00, "Ten Keys &0 = [00]\tAlt+3", "ﾃﾝｷｰ&0を[00]\tAlt+3"),
                        item(cmd::kKeyZxTabSpace, "&ZX <-> TAB/SPACE\tAlt+4",
                             "&ZXとTAB/SPACEを入替\tAlt+4"),
                        item(cmd::kKeyGrphTab, "&GRPH <-> TAB\tAlt+5", "&GRPHとTABを入替\tAlt+5"),
                        item(cmd::kKeyTen123, "Ten Keys 1 2 &3 = 0 [00] .\tAlt+6",
                             "ﾃﾝｷｰ1 2 &3を0 [00] .\tAlt+6"),
                    }),
              popup("&Display Colors", "ﾃﾞｨｽﾌﾟﾚｲ色ﾓｰﾄﾞ(&D)",
                    {
                        item(cmd::kGreen, "&Green\tAlt+G", "ｸﾞﾘｰﾝ(&G)\tAlt+G"),
                        item(cmd::kColor, "&Color\tAlt+C", "ｶﾗｰ(&C)\tAlt+C"),
                    }),
              popup("Display &Resolutions", "ﾃﾞｨｽﾌﾟﾚｲ解像度(&R)",
                    {
                        item(cmd::k15KHz, "&15KHz\tAlt+N", "&15KHz\tAlt+N"),
                        item(cmd::k24KHz, "&24KHz\tAlt+B", "&24KHz\tAlt+B"),
                    }),
              popup("Select &Fonts", "ﾌｫﾝﾄ選択(&F)",
                    {
                        item(cmd::kEnglishFont, "Use &English Font", "英語ﾌｫﾝﾄ(&E)"),
                        item(cmd::kFont8x16, "Use &8x16 24KHz Font", "8x16 24KHzﾌｫﾝﾄ(&8)"),
                    }),
              popup("System &Clock", "ｼｽﾃﾑｸﾛｯｸ(&C)",
                    {
                        item(cmd::kClock4, "&4MHz\tAlt+]", "&4MHz\tAlt+]"),
                        item(cmd::kClock6, "&6MHz", "&6MHz"),
                        item(cmd::kClock8, "&8MHz", "&8MHz"),
                        item(cmd::kClock400, "4&00MHz", "4&00MHz"),
                        separator(),
                        item(cmd::kHardwareSpeed, "&Hardware Speed Settings...",
                             "ﾊｰﾄﾞｳｴｱ速度設定(&H)..."),
                    }),
              separator(),
              item(cmd::kReverseBlank, "Co&ns. Rev. Blank on Color", "ｶﾗｰ画面反転時ﾌﾞﾗﾝｸ(&N)"),
              item(cmd::kVBlankSpecial, "&V-Blank Special mode", "特殊Vﾌﾞﾗﾝｸﾓｰﾄﾞ(&V)"),
              item(cmd::kForceReadOnly, "Force Read &Only mode", "読み込み専用強制(&O)"),
              item(cmd::kAutoInitIo, "&Auto Init. I/O on Reset", "ﾘｾｯﾄ時I/O自動初期化(&A)"),
              item(cmd::kIplMemoryInit, "&IPL Memory Initialize", "IPL時ﾒﾓﾘ初期化(&I)"),
              item(cmd::kIplMemoryZero, "Memory Init. is &Zero clear", "ﾒﾓﾘ初期化時はｾﾞﾛｸﾘｱ(&Z)"),
              separator(),
              item(cmd::kDeviceConfig, "Devic&e Configurations...", "ﾃﾊﾞｲｽ設定(&E)..."),
              item(cmd::kSound, "Enable &Sounds mode\tAlt+S or Alt+F3",
                   "ｻｳﾝﾄﾞ有効(&S)\tAlt+S or Alt+F3"),
              item(cmd::kSoundInterpolation, "Sound Time Interpolations(&0)",
                   "ｻｳﾝﾄﾞ時間軸補完(&0)"),
          }),
      popup("&View", "表示(&V)",
            {
                item(cmd::kWindowX1, "Window Size x &1", "ｳｲﾝﾄﾞｳｻｲｽﾞ 等倍(&1)"),
                item(cmd::kWindowX15, "Window Size x 1.&5", "ｳｲﾝﾄﾞｳｻｲｽﾞ 1.5倍(&5)"),
                item(cmd::kWindowX2, "Window Size x &2", "ｳｲﾝﾄﾞｳｻｲｽﾞ 2倍(&2)"),
                separator(),
                item(cmd::kFullScreen, "&Full Screen mode\tAlt+Enter", "全画面(&F)\tAlt+Enter"),
                separator(),
                item(cmd::kInfoScreen, "System &Information\tAlt+F2", "ｼｽﾃﾑ情報(&I)\tAlt+F2"),
                item(cmd::kMonitorToggle, "Green/Color &Monitor\tAlt+F4",
                     "ｸﾞﾘｰﾝ/ｶﾗｰ切替(&M)\tAlt+F4"),
                item(cmd::kClockDown, "Clock &Down 1MHz\tAlt+F9", "ｸﾛｯｸ1MHz減(&D)\tAlt+F9"),
                item(cmd::kClockUp, "Clock &Up 1MHz\tAlt+F10", "ｸﾛｯｸ1MHz増(&U)\tAlt+F10"),
            }),
      popup("&Help", "ﾍﾙﾌﾟ(&H)",
            {
                item(cmd::kGettingStarted, "&Getting started", "はじめに(&G)"),
                item(cmd::kKeyboardMap, "&Keyboard map", "ｷｰﾎﾞｰﾄﾞ配置(&K)"),
                separator(),
                item(cmd::kAbout, "&About", "ﾊﾞｰｼﾞｮﾝ情報(&A)"),
            }),
  };
}

// Walks the tree depth first, keeping only items, so pop-ups and separators are dropped. The
// pointers refer into menu_bar's static vector and stay valid as long as it lives.
void collect(const std::vector<MenuNode>& nodes, std::vector<const MenuNode*>& out) {
  for (const MenuNode& n : nodes) {
    if (n.kind == MenuKind::Item) out.push_back(&n);
    if (n.kind == MenuKind::Popup) collect(n.children, out);
  }
}

// Gives 0 or 1. MenuItemState keeps -1 for "leave as it was", so a bool cannot be stored there
// directly.
int8_t flag(bool b) { return b ? 1 : 0; }

// The drives' items: Change, Eject and Writeback.
constexpr int kDriveWriteback[kDriveCount] = {cmd::kDiskWriteback1, cmd::kDiskWriteback2,
                                              cmd::kDiskWriteback3, cmd::kDiskWriteback4};

} // namespace

// Built once on the first call; C++ makes the initialisation of a function-local static happen
// once even with concurrent callers.
const std::vector<MenuNode>& menu_bar() {
  static const std::vector<MenuNode> menus = build_menus();
  return menus;
}

// Builds a new vector on every call by walking the whole tree.
std::vector<const MenuNode*> menu_items() {
  std::vector<const MenuNode*> out;
  collect(menu_bar(), out);
  return out;
}

// Searches all items again on each call and returns the first with this id. Only items are
// collected, and none uses id 0, so menu_find(0) gives null.
const MenuNode* menu_find(int id) {
  for (const MenuNode* n : menu_items())
    if (n->id == id) return n;
  return nullptr;
}

// Returns one entry per touched item, in the order pushed; the caller applies them. Positions 0 to
// 5 follow the top-level order of build_menus. Help (6) and any other position fall to the default
// case and return an empty list.
std::vector<MenuItemState> menu_refresh(Machine& m, const MenuFacts& facts, int position) {
  const MachineContext& c = m.ctx;
  std::vector<MenuItemState> s;
  // check sets only the checked part and grey only the greyed part, leaving the other at -1.
  auto check = [&s](int id, bool on) { s.push_back({id, flag(on), -1}); };
  auto grey = [&s](int id, bool off) { s.push_back({id, -1, flag(off)}); };
  switch (position) {
  case 0: {
    // Any nonzero mzmode checks the 80B item, and exactly one of the two model items is checked.
    check(cmd::kPause, c.run.paused != 0);
    check(cmd::kModel80B, c.run.mzmode != 0);
    check(cmd::kModel2000, c.run.mzmode == 0);
    // State saving is greyed whenever run_state is positive.
    const bool ipl_runs = c.run.run_state > 0;
    grey(cmd::kStatesSave, ipl_runs);
    grey(cmd::kStatesSaveAs, ipl_runs);
    // Queried once so that Paste and Paste Stop judge the same moment.
    const bool pasting = paste_running(m);
    grey(cmd::kCopy, !facts.paste);
    // At most one of Paste and Paste Stop is enabled. Paste is greyed while pasting and Stop while
    // not, and both are greyed without paste support.
    grey(cmd::kPaste, !facts.paste || !facts.clipboard_text || pasting);
    grey(cmd::kPasteStop, !facts.paste || !pasting);
    grey(cmd::kPasteSettings, !facts.paste);
    // 0 is English and 1 is Japanese. Any other value checks Automatics, so exactly one language
    // item is checked.
    check(cmd::kLanguageJapanese, c.ui.UI_Language == 1);
    check(cmd::kLanguageEnglish, c.ui.UI_Language == 0);
    check(cmd::kLanguageAuto, c.ui.UI_Language != 0 && c.ui.UI_Language != 1);
    break;
  }
  case 1: {
    const bool locked = tape_is_locked(m) != 0;
    const bool no_tape = tape_is_loaded(m) == 0;
    // Eject is greyed only by the lock, so it stays enabled with no tape loaded.
    grey(cmd::kTapeEject, locked);
    // The transport items need a loaded tape and no lock.
    for (int id : {cmd::kTapeStop, cmd::kTapeRewind, cmd::kTapeFastForward, cmd::kTapeRewindToHead})
      grey(id, no_tape || locked);
    check(cmd::kTapeSpeaker, c.tape.tapespeaker != 0);
    // Counter modes 0..3 each check one item. A value outside that range checks none of them.
    check(cmd::kCounter2000, c.tape.tapecounter_mode == 0);
    check(cmd::kCounter2500, c.tape.tapecounter_mode == 1);
    check(cmd::kCounterKbytes, c.tape.tapecounter_mode == 2);
    check(cmd::kCounterBytes, c.tape.tapecounter_mode == 3);
    check(cmd::kTapeDropAutoIpl, c.tape.dropautoipltape != 0);
    check(cmd::kTapeSounds, c.sound.enable_soundtape != 0);
    break;
  }
  case 2:
    // Writeback is enabled only when the drive state is 2, and Eject whenever it is not 0. For
    // example, state 1 greys Writeback and leaves Eject enabled.
    for (int d = 0; d < kDriveCount; ++d) {
      const int state = disk_drive_state(m, d);
      grey(kDriveWriteback[d], state != 2);
      // The Eject ids are consecutive, so kDiskEject1 + d reaches drive d. The Writeback ids are
      // not, so kDriveWriteback holds them.
      grey(cmd::kDiskEject1 + d, state == 0);
    }
    check(cmd::kFdInterface, c.disk.enable_fddif != 0);
    check(cmd::kFdFast, c.disk.fd_exec_fast != 0);
    check(cmd::kFdIgnoreCrc, c.disk.fd_ignore_crc != 0);
    check(cmd::kFdErase17, c.disk.fd_erase_sct17crc != 0);
    check(cmd::kDropToFd2, c.disk.droptofd2 != 0);
    // Sets both parts at once: checked by dropautoipl, and greyed while droptofd2 is on.
    s.push_back({cmd::kFdDropAutoIpl, flag(c.disk.dropautoipl != 0), flag(c.disk.droptofd2 != 0)});
    check(cmd::kFdSounds, c.sound.enable_soundfdd != 0);
    break;
  case 3: {
    // With no board, Eject is greyed and the short-circuit keeps board_qd_inserted from being
    // called.
    const bool board = board_qd_present(m);
    grey(cmd::kQdChange, !board);
    grey(cmd::kQdEject, !board || !board_qd_inserted(m));
    break;
  }
  case 4: {
    grey(cmd::kPlugins, !facts.plugins);
    const int key_ids[6] = {cmd::kKeyCursor2468, cmd::kKeyCursor00135, cmd::kKeyTen0Is00,
                            cmd::kKeyZxTabSpace, cmd::kKeyGrphTab,     cmd::kKeyTen123};
    // Bit n of keyboard_mode checks key_ids[n]. For example, keyboard_mode 5 (binary 101) checks
    // Cursor Keys = 2468 and Ten Keys 0 = [00].
    for (int bit = 0; bit < 6; ++bit) check(key_ids[bit], (c.ui.keyboard_mode >> bit) & 1);
    check(cmd::kGreen, c.display.displaymode == 0);
    check(cmd::kColor, c.display.displaymode != 0);
    check(cmd::k15KHz, c.display.screen_highreso == 0);
    check(cmd::k24KHz, c.display.screen_highreso != 0);
    check(cmd::kFont8x16, c.display.font_select == 1);
    check(cmd::kEnglishFont, c.display.font_english != 0);
    // Compared with 4000 for the 4MHz item, 6000 for 6MHz and so on. Any other value, such as
    // 5000, checks only Hardware Speed Settings.
    const int clock = c.clock.nowZ80Clock;
    check(cmd::kClock4, clock == 4000);
    check(cmd::kClock6, clock == 6000);
    check(cmd::kClock8, clock == 8000);
    check(cmd::kClock400, clock == 400000);
    check(cmd::kHardwareSpeed, clock != 4000 && clock != 6000 && clock != 8000 && clock != 400000);
    check(cmd::kReverseBlank, c.display.consoler_cblank != 0);
    check(cmd::kVBlankSpecial, c.display.vblankspecial != 0);
    check(cmd::kForceReadOnly, c.disk.forcereadonly != 0);
    check(cmd::kAutoInitIo, c.memory.enable_autoinitio_reset != 0);
    check(cmd::kIplMemoryInit, c.memory.iplmemclr != 0);
    check(cmd::kIplMemoryZero, c.memory.iplmemzclr != 0);
    check(cmd::kSound, c.sound.soundmode != 0);
    check(cmd::kSoundInterpolation, c.sound.enable_soundtminterpolations != 0);
    break;
  }
  case 5: {
    // Each row is an item id with the picture width and height it stands for. An item is checked
    // only on an exact size match: 960x600 checks x 1.5. All three are greyed in full screen.
    const int sizes[3][3] = {
        {cmd::kWindowX1, 640, 400}, {cmd::kWindowX15, 960, 600}, {cmd::kWindowX2, 1280, 800}};
    for (const auto& z : sizes)
      s.push_back(
          {z[0], flag(facts.picture_w == z[1] && facts.picture_h == z[2]), flag(facts.fullscreen)});
    check(cmd::kFullScreen, facts.fullscreen);
    check(cmd::kInfoScreen, m.disp.overlay_shown != 0);
    check(cmd::kMonitorToggle, c.display.displaymode != 0);
    // Clock Down is greyed at 1000 or below, and Clock Up at or above z80MaxClock.
    grey(cmd::kClockDown, c.clock.nowZ80Clock <= 1000);
    grey(cmd::kClockUp, c.clock.nowZ80Clock >= c.clock.z80MaxClock);
    break;
  }
  // Help and unknown positions change nothing.
  default: break;
  }
  return s;
}

} // namespace kite
