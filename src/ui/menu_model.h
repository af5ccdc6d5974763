// The main window's menus as data, in English and Japanese, with the command identifiers, and
// the check marks and greyed items each pop-up shows for the machine's current state.
#pragma once

#include <cstdint>
#include <vector>

namespace kite {

struct Machine;

// Menu command identifiers.
namespace cmd {
constexpr int kAbout = 40031;
constexpr int kColor = 40003;
constexpr int kGreen = 40004;
constexpr int kReset = 40005;
constexpr int kHardwareSpeed = 40006;
constexpr int kPause = 40007;
constexpr int kIplReset = 40008;
constexpr int kTapeSettings = 40009;
constexpr int kModel80B = 40010;
constexpr int kModel2000 = 40011;
constexpr int kKeyCursor2468 = 40015;
constexpr int kKeyCursor00135 = 40016;
constexpr int kKeyTen0Is00 = 40017;
constexpr int kDiskWriteback1 = 40019;
constexpr int kDiskWriteback2 = 40020;
constexpr int kDiskChange1 = 40001;
constexpr int kDiskChange2 = 40002;
constexpr int kDiskChange3 = 40021;
constexpr int kDiskWriteback3 = 40022;
constexpr int kDiskChange4 = 40023;
constexpr int kDiskWriteback4 = 40024;
constexpr int kDiskEject1 = 40026; // the four are consecutive
constexpr int kDiskEject2 = 40027;
constexpr int kDiskEject3 = 40028;
constexpr int kDiskEject4 = 40029;
constexpr int kTapeEject = 40030;
constexpr int kTapeChange = 40032;
constexpr int kExit = 40033;
constexpr int k15KHz = 40034;
constexpr int k24KHz = 40035;
constexpr int kFullScreen = 40036;
constexpr int kVBlankSpecial = 40041;
constexpr int kTapeSpeaker = 40042;
constexpr int kIplMemoryInit = 40043;
constexpr int kTapeRewindToHead = 40044;
constexpr int kSound = 40045;
constexpr int kEnglishFont = 40046;
constexpr int kFdDropAutoIpl = 40047;
constexpr int kTapeStop = 40049;
constexpr int kTapeRewind = 40050;
constexpr int kTapeFastForward = 40051;
constexpr int kPlugins = 40052;
constexpr int kStatesSave = 40053;
constexpr int kStatesLoad = 40054;
constexpr int kStatesSaveAs = 40055;
constexpr int kFdInterface = 40056;
constexpr int kFont8x16 = 40058;
constexpr int kCounter2000 = 40059;
constexpr int kCounterBytes = 40060;
constexpr int kCounterKbytes = 40061;
constexpr int kCounter2500 = 40062;
constexpr int kForceReadOnly = 40063;
constexpr int kQdChange = 40064;
constexpr int kQdEject = 40065;
constexpr int kKeyZxTabSpace = 40067;
constexpr int kKeyGrphTab = 40069;
constexpr int kDropToFd2 = 40070;
constexpr int kTapeDropAutoIpl = 40071;
constexpr int kTapeSounds = 40072;
constexpr int kFdSounds = 40073;
constexpr int kReverseBlank = 40074;
constexpr int kWindowX1 = 40075;
constexpr int kWindowX2 = 40076;
constexpr int kClock4 = 40077;
constexpr int kClock6 = 40078;
constexpr int kClock8 = 40079;
constexpr int kClock400 = 40080;
constexpr int kDeviceConfig = 40082;
constexpr int kLanguageAuto = 40083;
constexpr int kLanguageEnglish = 40084;
constexpr int kLanguageJapanese = 40085;
constexpr int kCopy = 40086;
constexpr int kPaste = 40087;
constexpr int kAutoInitIo = 40088;
constexpr int kPasteSettings = 40091;
constexpr int kPasteStop = 40092;
constexpr int kFdFast = 40093;
constexpr int kFdIgnoreCrc = 40094;
constexpr int kFdErase17 = 40095;
constexpr int kIplMemoryZero = 40096;
constexpr int kWindowX15 = 40097;
constexpr int kKeyTen123 = 40098;
constexpr int kSoundInterpolation = 40100;
constexpr int kDebugger = 40101;
// The View menu's items for commands that are otherwise Alt keys only.
constexpr int kInfoScreen = 40111;    // Alt+F2
constexpr int kMonitorToggle = 40112; // Alt+F4
constexpr int kClockDown = 40113;     // Alt+F9
constexpr int kClockUp = 40114;       // Alt+F10
// The Help menu's pages.
constexpr int kGettingStarted = 40115;
constexpr int kKeyboardMap = 40116;
} // namespace cmd

enum class MenuKind : uint8_t { Item, Popup, Separator };

// One entry of a menu: a command item, a pop-up with its entries, or a separator. Labels are
// UTF-8; "&" marks the access key and a tab separates the shortcut text.
struct MenuNode {
  MenuKind kind = MenuKind::Separator;
  int id = 0; // the command of an item
  const char* label[2] = {"", ""};
  std::vector<MenuNode> children;
};

// The menu bar's pop-ups in order (File, tape, floppy, Quick Disk, tools, view, help); their
// index is the position the refresh goes by.
const std::vector<MenuNode>& menu_bar();

// The label of an entry in a language (0 English, 1 Japanese).
inline const char* menu_label(const MenuNode& node, int language) {
  return node.label[language == 1 ? 1 : 0];
}

// An item of the menus by its command identifier; null for an unknown one.
const MenuNode* menu_find(int id);

// The command items of the menus in menu order.
std::vector<const MenuNode*> menu_items();

// What the refresh needs besides the machine: the window, the clipboard and which of the
// commands the program has.
struct MenuFacts {
  bool fullscreen = false;
  int picture_w = 640, picture_h = 400;
  bool clipboard_text = false;
  bool paste = false;   // clipboard copy and paste
  bool plugins = false; // the plug-in dialog
};

// One item's new state: -1 leaves that part as it was.
struct MenuItemState {
  int id = 0;
  int8_t checked = -1;
  int8_t greyed = -1;
};

// The refresh when the pop-up at `position` of its parent opens (a nested pop-up at the same
// position as a top-level one repeats that one's refresh); positions past 5 change nothing.
std::vector<MenuItemState> menu_refresh(Machine& m, const MenuFacts& facts, int position);

} // namespace kite
