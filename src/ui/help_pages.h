// The Help menu's pages, "Getting started" and "Keyboard map", in English and Japanese: rich
// text (a small subset of HTML) that the front end shows in a scrolling page.
#pragma once

namespace kite {

enum class HelpPage { GettingStarted, KeyboardMap };

// The page's title and its text in a language (0 English, 1 Japanese), UTF-8.
const char* help_page_title(HelpPage page, int language);
const char* help_page_text(HelpPage page, int language);

} // namespace kite
