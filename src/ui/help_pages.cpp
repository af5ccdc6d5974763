/*
 * Keeps the two Help pages as rich-text literals in English and Japanese and hands them out by
 * page and language. Each page is one raw string literal holding a small HTML subset: headings,
 * paragraphs, lists, code spans and bordered tables. help_page_title and help_page_text make the
 * same two choices, so a title always belongs to the text returned for the same arguments.
 * Language 1 selects Japanese and every other value English. The keyboard map answers for every
 * page other than GettingStarted. The returned pointers name static literals, so they stay valid
 * for the whole run and the caller must not free them.
 */
#include "ui/help_pages.h"

namespace kite {
namespace {

// The English start page covers several topics: how the emulator runs without the machines' ROMs,
// and the optional files of the program directory. It also covers the ways to boot a tape, disk,
// S-RAM or command-line file, the keyboard's special keys, a table of Alt shortcuts and where
// settings are kept. Being a raw literal, it opens with a newline and may hold anything except a
// right parenthesis followed by a double quote, which would end it early. A literal ">" is written
// as &gt; so the HTML reader does not take it for a tag.
constexpr const char* kGettingStartedEn = R"(
<h2>Getting started</h2>
<p>Kite-2000 emulates the Sharp MZ-2000/2200 and MZ-80B/80B2. No ROM of the original machines
comes with it: without one the emulator plays the IPL's part itself. The first screen,
<b>Make ready CMT</b>, is that IPL waiting for something to boot.</p>

<h3>Files the program can use</h3>
<p>All are optional and go into the <b>program directory</b>, the folder of the program
itself (<code>build/release/bin</code> after a build):</p>
<ul>
<li><code>mz20_ipl.rom</code>, <code>mz80bipl.rom</code>: the IPL ROM of each model (2048 bytes)</li>
<li><code>mzfont.rom</code>, <code>mzfonte.rom</code> or the BMP fonts: the character generator
(default fonts come with the program)</li>
<li>the floppy and cassette effect sounds (<code>fddmotor.wav</code>, <code>cmtplay2000.wav</code>
and others)</li>
<li>board libraries such as <code>sramboard.so</code>, named in section [Plugin] of the settings
file</li>
</ul>

<h3>Booting a program</h3>
<ul>
<li><b>Tape</b>: CasTape &gt; Change or Exec..., or drop the file on the window. A memory image
(.mzt, .mzf, .mtw, .dat, .hex) runs at once; a wave tape (.wav, .mti) is read by the IPL.</li>
<li><b>Floppy disk</b>: FD &gt; Enable IF, then FD &gt; Drive 1 &gt; Change... and File &gt; IPL
Reset (Alt+F12). A disk dropped on the window goes into drive 1 and boots.</li>
<li><b>S-RAM</b>: put <code>sramboard.so</code> into a slot, then hold <b>/</b> during the first
second after an IPL reset.</li>
<li>A file named on the command line (<code>Kite2000QR game.mzt</code>) or opened from a file
manager is taken as a dropped file: tape, disk, Quick Disk (.q20) or machine state (.mze).</li>
</ul>

<h3>Keyboard</h3>
<p>Keys go by their place on a Japanese keyboard. <b>BREAK</b> is Backspace or Pause,
<b>GRPH</b> is Tab, <b>TAB</b> is Non-convert (無変換) or End, <b>KANA</b> is Esc or F12,
<b>CTRL</b> is Ctrl or Caps Lock, <b>INST/DEL</b> Insert or Delete, <b>HOME</b> Home. The
keypad is the MZ keypad; keypad * or / is [00]. Help &gt; Keyboard map shows every key;
Tools &gt; Keydef. Selects (Alt+1 to Alt+6) changes some of them.</p>

<h3>Alt keys</h3>
<table border="1" cellpadding="3" cellspacing="0">
<tr><td>Alt+P, Alt+F1</td><td>pause</td><td>Alt+F2</td><td>information screen</td></tr>
<tr><td>Alt+S, Alt+F3</td><td>sound on/off</td><td>Alt+F4</td><td>green / colour monitor</td></tr>
<tr><td>Alt+F8</td><td>save the machine state</td><td>Alt+F9, Alt+F10</td><td>clock 1 MHz down, up</td></tr>
<tr><td>Alt+F11</td><td>reset</td><td>Alt+F12</td><td>IPL reset</td></tr>
<tr><td>Alt+Enter</td><td>full screen</td><td>Alt+G, Alt+C</td><td>green, colour</td></tr>
<tr><td>Alt+N, Alt+B</td><td>15 kHz, 24 kHz</td><td>Alt+1 .. Alt+6</td><td>key options</td></tr>
<tr><td>Alt+, Alt+. Alt+/ Alt+\</td><td>tape rewind, fast forward, stop, eject</td>
<td>Alt+] Alt+; Alt+:</td><td>4 MHz, clock down, up</td></tr>
</table>
<p>The View menu has the information screen, the monitor, the clock steps and the window
sizes as items too, since most desktops take Alt+F4 to close a window. The information screen
(Alt+F2) shows the machine's settings, the sound and the processor's registers.</p>

<h3>Settings</h3>
<p>The settings are kept in <code>Kite2000QR.ini</code> in the program directory, written when
the program ends: the window's size and place, the menus' choices, the last files.</p>
)";

// The Japanese start page, in UTF-8, keeps the same sections, list items and Alt-key table rows in
// the same order as the English page, so a change to one page needs the matching change here. The
// shortcut cells keep the English key names.
constexpr const char* kGettingStartedJa = R"(
<h2>はじめに</h2>
<p>Kite-2000 はシャープ MZ-2000/2200 と MZ-80B/80B2 のエミュレータです。実機の ROM は
付属しません。ROM が無いときはエミュレータ自身が IPL の役をします。最初の画面の
<b>Make ready CMT</b> は、その IPL が起動するものを待っている表示です。</p>

<h3>使えるファイル</h3>
<p>どれも無くても動きます。置き場所は<b>プログラムのフォルダ</b>(プログラム本体のある
フォルダ、ビルド後は <code>build/release/bin</code>)です。</p>
<ul>
<li><code>mz20_ipl.rom</code>、<code>mz80bipl.rom</code>: 各機種の IPL ROM (2048 バイト)</li>
<li><code>mzfont.rom</code>、<code>mzfonte.rom</code> または BMP フォント: 文字フォント
(標準のフォントが付属します)</li>
<li>フロッピーとカセットの効果音 (<code>fddmotor.wav</code>、<code>cmtplay2000.wav</code> など)</li>
<li>拡張ボードのライブラリ (<code>sramboard.so</code> など)。設定ファイルの [Plugin] に書きます</li>
</ul>

<h3>プログラムの起動</h3>
<ul>
<li><b>テープ</b>: カセットテープ &gt; テープ挿入/実行...、またはファイルをウインドウに
ドロップします。メモリイメージ (.mzt .mzf .mtw .dat .hex) はすぐ実行され、波形テープ
(.wav .mti) は IPL が読み込みます。</li>
<li><b>フロッピーディスク</b>: フロッピーディスク &gt; インターフェース有効 にしてから
ドライブ1 &gt; 挿入/交換... を選び、ファイル &gt; IPLリセット (Alt+F12)。ドロップした
ディスクはドライブ1に入って起動します。</li>
<li><b>S-RAM</b>: <code>sramboard.so</code> をスロットに入れ、IPL リセット後の最初の1秒間
<b>/</b> を押し続けます。</li>
<li>コマンドラインで指定したファイル (<code>Kite2000QR game.mzt</code>) やファイルマネージャ
から開いたファイルは、ドロップしたファイルと同じく扱われます: テープ、ディスク、
クイックディスク (.q20)、状態ファイル (.mze)。</li>
</ul>

<h3>キーボード</h3>
<p>キーは日本語キーボードの位置で対応します。<b>BREAK</b> は Backspace か Pause、
<b>GRPH</b> は Tab、<b>TAB</b> は無変換か End、<b>カナ</b> は Esc か F12、
<b>CTRL</b> は Ctrl か Caps Lock、<b>INST/DEL</b> は Insert か Delete、<b>HOME</b> は Home
です。テンキーは MZ のテンキーで、テンキーの * と / は [00] です。全部のキーは
ヘルプ &gt; キーボード配置 にあります。ツール &gt; キー割り当て (Alt+1 〜 Alt+6) で一部を
変えられます。</p>

<h3>Alt キー</h3>
<table border="1" cellpadding="3" cellspacing="0">
<tr><td>Alt+P, Alt+F1</td><td>一時停止</td><td>Alt+F2</td><td>システム情報画面</td></tr>
<tr><td>Alt+S, Alt+F3</td><td>サウンド入/切</td><td>Alt+F4</td><td>グリーン/カラー切替</td></tr>
<tr><td>Alt+F8</td><td>状態ファイル保存</td><td>Alt+F9, Alt+F10</td><td>クロック 1MHz 減、増</td></tr>
<tr><td>Alt+F11</td><td>リセット</td><td>Alt+F12</td><td>IPL リセット</td></tr>
<tr><td>Alt+Enter</td><td>全画面</td><td>Alt+G, Alt+C</td><td>グリーン、カラー</td></tr>
<tr><td>Alt+N, Alt+B</td><td>15kHz、24kHz</td><td>Alt+1 〜 Alt+6</td><td>キー割り当て</td></tr>
<tr><td>Alt+, Alt+. Alt+/ Alt+\</td><td>テープ巻き戻し、早送り、停止、取り出し</td>
<td>Alt+] Alt+; Alt+:</td><td>4MHz、クロック減、増</td></tr>
</table>
<p>多くのデスクトップでは Alt+F4 がウインドウを閉じるため、システム情報、グリーン/カラー、
クロックの増減、ウインドウサイズは表示メニューにもあります。システム情報画面 (Alt+F2) には
設定、サウンド、CPU のレジスタが表示されます。</p>

<h3>設定</h3>
<p>設定はプログラムのフォルダの <code>Kite2000QR.ini</code> に、終了時に書き込まれます。
ウインドウの大きさと位置、メニューの選択、最後に使ったファイルなどです。</p>
)";

// The English keyboard map is a bordered table with two MZ-key/host-key pairs per row, its header
// row naming both columns twice. A parenthesised "Alt+n:" note gives the host key that takes over
// when that Keydef option is on; for example, GRPH moves from Tab to Non-convert under Alt+5.
constexpr const char* kKeyboardMapEn = R"(
<h2>Keyboard map</h2>
<p>The MZ keyboard and the host keys that press each key (a Japanese 106/109 keyboard; on
others the keys in the same places). The options of Tools &gt; Keydef. Selects change the
marked keys.</p>
<table border="1" cellpadding="3" cellspacing="0">
<tr><th>MZ key</th><th>host key</th><th>MZ key</th><th>host key</th></tr>
<tr><td>BREAK</td><td>Backspace, Pause</td><td>GRPH</td><td>Tab (Alt+5: Non-convert)</td></tr>
<tr><td>TAB</td><td>Non-convert, End (Alt+5: Tab; Alt+4: Z)</td><td>KANA</td><td>Esc, F12</td></tr>
<tr><td>CTRL</td><td>Ctrl, Caps Lock</td><td>SHIFT</td><td>Shift</td></tr>
<tr><td>SPACE</td><td>Space, Convert (Alt+4: X)</td><td>CR</td><td>Enter</td></tr>
<tr><td>HOME</td><td>Home</td><td>INST/DEL</td><td>Insert, Delete</td></tr>
<tr><td>cursor up, down</td><td>arrow up, down; Page Up, Page Down</td><td>cursor left, right</td><td>arrow left, right (Alt+1, Alt+2: on the keypad)</td></tr>
<tr><td>F1 .. F10</td><td>F1 .. F10 (F11 too for F10)</td><td>A .. Z, 0 .. 9</td><td>the same keys</td></tr>
<tr><td>- ^ \ @ [ ] ; : , . /</td><td>the keys in the same places</td><td>?</td><td>\ _ (Ro, left of the right Shift)</td></tr>
<tr><td>keypad 0 .. 9, . + -</td><td>keypad 0 .. 9, . + -</td><td>keypad [00]</td><td>keypad * or / (Alt+3: keypad 0)</td></tr>
</table>
)";

// The Japanese keyboard map follows the English table row for row with the same Alt+n notes, so
// both pages describe the same key assignments.
constexpr const char* kKeyboardMapJa = R"(
<h2>キーボード配置</h2>
<p>MZ のキーと、それを押すホストのキー (日本語 106/109 キーボード。他のキーボードでは
同じ位置のキー) です。ツール &gt; キー割り当て の設定で印のキーが変わります。</p>
<table border="1" cellpadding="3" cellspacing="0">
<tr><th>MZ のキー</th><th>ホストのキー</th><th>MZ のキー</th><th>ホストのキー</th></tr>
<tr><td>BREAK</td><td>Backspace、Pause</td><td>GRPH</td><td>Tab (Alt+5: 無変換)</td></tr>
<tr><td>TAB</td><td>無変換、End (Alt+5: Tab、Alt+4: Z)</td><td>カナ</td><td>Esc、F12</td></tr>
<tr><td>CTRL</td><td>Ctrl、Caps Lock</td><td>SHIFT</td><td>Shift</td></tr>
<tr><td>SPACE</td><td>スペース、変換 (Alt+4: X)</td><td>CR</td><td>Enter</td></tr>
<tr><td>HOME</td><td>Home</td><td>INST/DEL</td><td>Insert、Delete</td></tr>
<tr><td>カーソル上、下</td><td>矢印上、下、Page Up、Page Down</td><td>カーソル左、右</td><td>矢印左、右 (Alt+1、Alt+2: テンキー上)</td></tr>
<tr><td>F1 〜 F10</td><td>F1 〜 F10 (F10 は F11 も)</td><td>A 〜 Z、0 〜 9</td><td>同じキー</td></tr>
<tr><td>- ^ \ @ [ ] ; : , . /</td><td>同じ位置のキー</td><td>?</td><td>\ _ (ろ、右 Shift の左)</td></tr>
<tr><td>テンキー 0 〜 9 . + -</td><td>テンキー 0 〜 9 . + -</td><td>テンキー [00]</td><td>テンキー * か / (Alt+3: テンキー 0)</td></tr>
</table>
)";

} // namespace

// Only language 1 gives Japanese; 0, 2 or a negative value all give English. Any page value other
// than GettingStarted falls through to the keyboard map's title.
const char* help_page_title(HelpPage page, int language) {
  const bool ja = language == 1;
  if (page == HelpPage::GettingStarted) return ja ? "はじめに" : "Getting started";
  return ja ? "キーボード配置" : "Keyboard map";
}

// Chooses exactly as help_page_title does, so a title and a text fetched with the same page and
// language always match; the result points at a static literal, not a copy.
const char* help_page_text(HelpPage page, int language) {
  const bool ja = language == 1;
  if (page == HelpPage::GettingStarted) return ja ? kGettingStartedJa : kGettingStartedEn;
  return ja ? kKeyboardMapJa : kKeyboardMapEn;
}

} // namespace kite
