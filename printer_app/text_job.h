#pragma once

// A plain text in UTF-8 turned into the bytes of a character printer, as Rivarad prints: the
// start codes on a line of their own first, the text in the printer's code page with CR LF line
// ends, cut into pages of the page length with form feeds, and five line feeds at the end that
// move the paper out.

#include <cstdint>
#include <string>
#include <string_view>

#include "codepage.h"

namespace rivarad::printer_app {

// Fed piece by piece as the job's file is read, so a long text never sits in memory whole; a
// UTF-8 sequence or a CR LF cut between two pieces comes out as if it had been whole.
//
// Lines end at LF, CR LF or a lone CR. A tab moves to the next column of eight; any other
// control character becomes "?", so that no text can send a printer command. A form feed ends
// the page: the next line begins a new one (several in a row make one break). With a page
// length n above 0 a page holds n lines; the line that finds the page full begins a new page.
// A new page's first line starts with a form feed (byte 12). No page begins after the last
// line, so a text never ends with a form feed.
class TextJob {
  public:
    // setup: the bytes of the start codes (SetupBytes of the notation); pageLength 0 prints one
    // endless strip.
    TextJob(const CodePageConverter& converter, std::int32_t pageLength, std::string setup);

    // The printer bytes for the next piece of the text (the start codes' line before the first).
    std::string Feed(std::string_view utf8);
    // The bytes that finish the job: the last line when the text ends without a line end, then
    // the five line feeds.
    std::string Finish();

  private:
    void Start(std::string& out);
    void EndLine(std::string& out);
    void AddCharacter(char32_t c);

    const CodePageConverter& converter_;
    std::int32_t pageLength_;
    std::string setup_;
    bool started_ = false;
    bool afterCr_ = false;       // the last byte ended a line with CR; an LF next belongs to it
    bool breakPending_ = false;  // a form feed was read: the next line begins a page
    std::int32_t linesOnPage_ = 0;
    bool anyLine_ = false;
    std::string line_;  // the current line in UTF-8, controls already replaced
    std::size_t column_ = 0;
    std::string partial_;  // the start of a UTF-8 sequence cut by the end of a piece
};

}  // namespace rivarad::printer_app
