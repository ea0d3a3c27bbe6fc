/*
 * Turns UTF-8 text into printer bytes piece by piece. Feed splits the input into characters and
 * line ends, AddCharacter gathers the current line, and EndLine converts and emits it, with a form
 * feed before it where a page begins. State between calls lives in the members, so Finish must
 * come last, once.
 */
#include "text_job.h"

#include "unicode_text.h"

namespace rivarad::printer_app {
namespace {

constexpr char kFormFeed = '\f';
constexpr int kTabWidth = 8;
constexpr int kFinalLineFeeds = 5;

}  // namespace

TextJob::TextJob(const CodePageConverter& converter, std::int32_t pageLength, std::string setup)
    : converter_(converter), pageLength_(pageLength), setup_(std::move(setup)) {}

void TextJob::Start(std::string& out) {
    if (!started_) {
        out += setup_;
        out += "\r\n";
        started_ = true;
    }
}

void TextJob::EndLine(std::string& out) {
    const bool pageFull = pageLength_ > 0 && linesOnPage_ >= pageLength_;
    if (anyLine_ && (breakPending_ || pageFull)) {
        out += kFormFeed;
        linesOnPage_ = 0;
    }
    breakPending_ = false;
    anyLine_ = true;
    ++linesOnPage_;
    out += converter_.Utf8ToOem(line_);
    out += "\r\n";
    line_.clear();
    column_ = 0;
}

void TextJob::AddCharacter(char32_t c) {
    if (c == '\t') {
        // From column 5 this adds 3 spaces, from column 8 a full 8. The column counts characters,
        // as line_ holds UTF-8 bytes.
        const std::size_t spaces = kTabWidth - column_ % kTabWidth;
        line_.append(spaces, ' ');
        column_ += spaces;
        return;
    }
    if (c < 0x20 || c == 0x7F) {
        c = '?';
    }
    AppendUtf8(line_, c);
    ++column_;
}

std::string TextJob::Feed(std::string_view utf8) {
    std::string out;
    Start(out);
    std::string joined;
    if (!partial_.empty()) {
        // joined owns the bytes that utf8 views from here on, so it has to outlive the loop.
        joined = partial_ + std::string(utf8);
        partial_.clear();
        utf8 = joined;
    }
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x80 && i + Utf8SequenceLength(byte) > utf8.size()) {
            partial_ = std::string(utf8.substr(i));
            break;
        }
        const bool lfAfterCr = afterCr_ && byte == '\n';
        afterCr_ = false;
        if (lfAfterCr) {
            ++i;
        } else if (byte == '\n' || byte == '\r') {
            afterCr_ = byte == '\r';
            EndLine(out);
            ++i;
        } else if (byte == kFormFeed) {
            if (!line_.empty()) {
                EndLine(out);
            }
            // Stays false before the first line, so a leading form feed feeds no blank page.
            breakPending_ = anyLine_;
            ++i;
        } else {
            const long c = NextUtf8(utf8, i);
            AddCharacter(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
        }
    }
    return out;
}

std::string TextJob::Finish() {
    std::string out;
    Start(out);
    if (!partial_.empty()) {
        // A sequence that was never completed prints one replacement character for each of its
        // bytes.
        for (std::size_t k = 0; k < partial_.size(); ++k) {
            AddCharacter(U'\uFFFD');
        }
        partial_.clear();
    }
    if (!line_.empty()) {
        EndLine(out);
    }
    out.append(kFinalLineFeeds, '\n');
    return out;
}

}  // namespace rivarad::printer_app
